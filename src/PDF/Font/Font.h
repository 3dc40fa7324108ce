// The public, value-like handle on a font. Made from a font dictionary, it
// finds the font its document has already built for the dictionary or builds
// and enters it; every operation checks that the handle is not empty ("Bad
// font") and forwards to the font (PDF/FontImpl.h).
//
// It also makes standard-14 fonts and substitute fonts (non-embedded
// Identity-H composite fonts cached in the document under the styled font
// name and character set), and normalises font names.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "PDF/Font/FontImpl.h"
#include "SDF/ResourceHandle.h"

namespace vqz {
class UString;
namespace SDF {
class SDFDoc;
}
namespace PDF {

class Font {
public:
    enum StandardType1Font {
        e_times_roman = 0,
        e_times_bold,
        e_times_italic,
        e_times_bolditalic,
        e_helvetica,
        e_helvetica_bold,
        e_helvetica_oblique,
        e_helvetica_boldoblique,
        e_courier,
        e_courier_bold,
        e_courier_oblique,
        e_courier_boldoblique,
        e_symbol,
        e_zapf_dingbats,
        e_null,  // not a standard font
    };

    // An empty handle.
    Font() = default;
    // The shared font of `font_dict`; an empty handle for null.
    explicit Font(SDF::Obj* font_dict);

    // A new standard-14 Type1 font written into `doc`.
    static Font Create(SDF::SDFDoc& doc, int standard_font);
    // The substitute font for the name (normalised in place), style text and
    // flags, and the character set of `sample` (1 without one).
    static void CreateSubstFont(Font& result, SDF::SDFDoc& doc, std::string& name,
                                std::string& style, bool& bold, bool& italic,
                                const UString* sample = nullptr);
    static Font CreateSubstFontByName(SDF::SDFDoc& doc, const char* name,
                                      const UString* sample = nullptr);
    static Font CreateSubstFontLike(SDF::SDFDoc& doc, const Font& font,
                                    const UString* sample = nullptr);
    // Splits a PDF or file font name into a family name (in place) and
    // bold/italic flags, which are only ever set. `style` is the style text
    // after a ',' or '-' separator, or what the caller passed.
    static void ParseFontName(std::string& name, std::string& style, bool& bold, bool& italic);

    bool IsValid() const { return !m_handle.IsEmpty(); }
    FontImpl* GetImpl() const { return static_cast<FontImpl*>(m_handle.GetResource()); }

    int GetType() const;
    bool IsSimple() const;
    SDF::Obj* GetDescriptor() const;
    std::string GetName() const;
    std::string GetFamilyName() const;
    uint16_t GetUnitsPerEm() const;
    bool IsFixedWidth() const;
    bool IsSerif() const;
    bool IsSymbolic() const;
    bool IsItalic() const;
    bool IsAllCap() const;
    bool IsForceBold() const;
    bool IsHorizontalMode() const;
    void SetHMode(bool horizontal) const;
    double GetWidth(uint32_t char_code) const;
    double GetMaxWidth() const;
    double GetMissingWidth() const;
    void GetVerticalAdvance(uint32_t cid, double& advance, double& pos_x, double& pos_y) const;
    CharCodeIterator CharCodeBegin() const;
    CharCodeIterator CharCodeEnd() const;
    bool GetGlyphPath(uint32_t char_code, std::vector<uint8_t>& operators,
                      std::vector<double>& points, bool conics_to_cubics,
                      const Common::Matrix2D* matrix = nullptr, bool code_is_glyph_index = false,
                      uint32_t* glyph_index = nullptr) const;
    bool MapToUnicode(uint32_t char_code, UString& out) const;
    // What kept the font's text from being drawn, told once per font, and
    // what it is about (FontImpl::TakeDrawingProblem).
    bool TakeDrawingProblem(std::string& text) const;
    bool TakeDrawingProblem(std::string& text, std::string& about) const;
    bool IsEmbedded() const;
    double GetAscent() const;
    double GetDescent() const;
    Rect GetBBox() const;
    bool IsCFF() const;
    Common::Matrix2D GetType3FontMatrix() const;
    SDF::Obj* GetType3GlyphStream(uint32_t char_code) const;
    // A new handle on the descendant font of a Type0 font.
    Font GetDescendant() const;
    uint32_t MapToCID(uint32_t char_code) const;
    // One character code of a composite font read from `bytes` (see
    // FontImpl::MapToCID); returns the bytes it took.
    uint32_t MapToCID(const uint8_t* bytes, uint32_t size, uint32_t& char_code, uint32_t& cid) const;
    bool GetGlyphIndex(uint32_t char_code, uint32_t& glyph_index) const;
    double GetBuiltInWidth(uint32_t char_code) const;
    double GetGIDHorzAdvance(uint32_t glyph_index) const;
    double GetGIDVertAdvance(uint32_t glyph_index) const;
    double GetGIDDescender(uint32_t glyph_index) const;
    void ReadFontDescriptor() const;
    SDF::Obj* InitSubstFontDescriptor() const;
    double GetSubstGlyphWidth(uint32_t char_code) const;

    void SetGIDMap(int32_t first, int32_t second) const;
    std::recursive_mutex& GetFontMutex() const;

private:
    SDF::ResourceHandle m_handle;
};

} // namespace PDF
} // namespace vqz
