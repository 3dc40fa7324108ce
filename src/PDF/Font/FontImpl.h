// The shared font object of a PDF font dictionary. The font handle
// (PDF/Font.h) forwards its operations to the virtual operations here.
//
// The font programs themselves are read by the fonts subsystem's classes,
// which derive from this one. Until they exist, CreateFromSDFObj makes a
// font that answers what the dictionaries alone tell (type, names,
// descriptor flags and metrics, declared widths) and reports every operation
// that needs a font program as "not supported yet".
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "Common/Matrix2D.h"
#include "Common/Rect.h"
#include "SDF/SharedResource.h"

namespace vqz {
class UString;
namespace SDF {
class SDFDoc;
}
namespace PDF {

class FontImpl : public SDF::SharedResource {
public:
    enum Type {
        e_Type1 = 0,
        e_TrueType = 1,
        e_MMType1 = 2,
        e_Type3 = 3,
        e_Type0 = 4,
        e_CIDType0 = 5,
        e_CIDType2 = 6,
    };

    // Number of standard-14 fonts (0 to 13).
    static constexpr int kStandardFontCount = 14;

    // The font of the dictionary, of the class its Subtype selects; owned by
    // the caller. Throws on a malformed font.
    static FontImpl* CreateFromSDFObj(SDF::Obj* font_dict);
    // Writes a new standard-14 Type1 font dictionary into `doc` and returns
    // its font; "Not a base14 font" for numbers outside 0 to 13.
    static FontImpl* Create(SDF::SDFDoc& doc, int standard_font);
    // The BaseFont name of standard-14 font `standard_font` (0 to 13).
    static const char* StandardFontName(int standard_font);

    ~FontImpl() override;

    SDF::Obj* GetSDFObj() const override = 0;

    virtual int GetType() const = 0;
    virtual bool IsSimple() const = 0;
    virtual SDF::Obj* GetDescriptor() const;
    virtual std::string GetName() const;
    virtual std::string GetFamilyName() const;
    virtual uint16_t GetUnitsPerEm() const;
    virtual bool IsFixedWidth() const;
    virtual bool IsSerif() const;
    virtual bool IsSymbolic() const;
    virtual bool IsItalic() const;
    virtual bool IsAllCap() const;
    virtual bool IsForceBold() const;
    virtual bool IsHorizontalMode() const;
    virtual void SetHMode(bool horizontal);
    virtual double GetWidth(uint32_t char_code) const;
    virtual double GetMaxWidth() const;
    virtual double GetMissingWidth() const;
    virtual void GetVerticalAdvance(uint32_t cid, double& advance, double& pos_x,
                                    double& pos_y) const;
    virtual uint32_t CharCodeBegin() const;
    virtual uint32_t CharCodeEnd() const;
    virtual bool GetGlyphPath(uint32_t char_code, std::vector<uint8_t>& operators,
                              std::vector<double>& points, bool conics_to_cubics) const;
    virtual bool MapToUnicode(uint32_t char_code, UString& out) const;
    virtual bool IsEmbedded() const;
    virtual double GetAscent() const;
    virtual double GetDescent() const;
    virtual Rect GetBBox() const;
    virtual bool IsCFF() const;
    virtual Common::Matrix2D GetType3FontMatrix() const;
    virtual SDF::Obj* GetType3GlyphStream(uint32_t char_code) const;
    // The descendant font dictionary of a Type0 font.
    virtual SDF::Obj* GetDescendant() const;
    virtual uint32_t MapToCID(uint32_t char_code) const;
    // Reads one character code of a composite font from the `size` bytes at
    // `bytes` (size > 0) by the font's CMap: the code (its bytes big-endian)
    // and its CID; returns the number of bytes the code took (1 to 4).
    virtual uint32_t MapToCID(const uint8_t* bytes, uint32_t size, uint32_t& char_code,
                              uint32_t& cid) const;
    virtual int32_t GetGlyphIndex(uint32_t char_code) const;
    virtual double GetBuiltInWidth(uint32_t glyph_index) const;
    virtual double GetGIDHorzAdvance(uint32_t glyph_index) const;
    virtual double GetGIDVertAdvance(uint32_t glyph_index) const;
    virtual double GetGIDDescender(uint32_t glyph_index) const;
    virtual void ReadFontDescriptor();
    // Loads the substitute metrics of a non-embedded font; the descriptor
    // dictionary filled, or null.
    virtual SDF::Obj* InitSubstFontDescriptor();
    virtual double GetSubstGlyphWidth(uint32_t char_code) const;

    // The glyph-index-map pair the composite-font code stores.
    void SetGIDMap(int32_t first, int32_t second) {
        m_gid_map[0] = first;
        m_gid_map[1] = second;
    }
    const int32_t* GetGIDMap() const { return m_gid_map; }
    // Serialises work on this font (glyph outline extraction).
    std::recursive_mutex& GetFontMutex() { return m_mutex; }

protected:
    FontImpl() = default;

private:
    std::recursive_mutex m_mutex;
    int32_t m_gid_map[2] = {0, 0};
};

} // namespace PDF
} // namespace vqz
