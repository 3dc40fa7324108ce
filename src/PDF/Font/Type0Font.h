// A composite font (Type0): its encoding CMap turns the bytes of a string
// into character codes and CIDs, and its descendant CIDFont holds the glyphs
// and metrics. Most operations are the descendant's; the Unicode text of a
// code comes from the font's ToUnicode CMap or, for the Adobe CJK character
// collections, from the predefined "<collection>-UCS2" CMap.
#pragma once

#include <memory>
#include <mutex>
#include <string>

#include "PDF/Font/CMap.h"
#include "PDF/Font/Font.h"

namespace vqz {
namespace PDF {
namespace Fnt {

class Type0Font : public FontImpl {
public:
    // Reads the encoding CMap (a predefined CMap the resources lack leaves
    // none: every code is then one byte and CID 0) and the descendant font;
    // a missing Encoding or DescendantFonts throws.
    explicit Type0Font(SDF::Obj* font_dict);
    ~Type0Font() override;

    int GetType() const override { return e_Type0; }
    SDF::Obj* GetDescriptor() const override;
    std::string GetFamilyName() const override;
    uint16_t GetUnitsPerEm() const override;
    bool IsFixedWidth() const override;
    bool IsSerif() const override;
    bool IsSymbolic() const override;
    bool IsItalic() const override;
    bool IsAllCap() const override;
    bool IsForceBold() const override;
    // The encoding CMap's writing mode (horizontal without one).
    bool IsHorizontalMode() const override;
    void SetHMode(bool) override {}
    // Metrics of a code are the descendant's metrics of its CID.
    double GetWidth(uint32_t char_code) const override;
    double GetMaxWidth() const override;
    double GetMissingWidth() const override;
    void GetVerticalAdvance(uint32_t char_code, double& advance, double& pos_x,
                            double& pos_y) const override;
    CharCodeIterator CharCodeBegin() const override;
    CharCodeIterator CharCodeEnd() const override;
    // The descendant's glyph of the code's CID. A descendant without a
    // program is drawn by its substitute, with the code's Unicode value when
    // one is known, else with the CID.
    bool GetGlyphPath(uint32_t char_code, std::vector<uint8_t>& operators,
                      std::vector<double>& points, bool conics_to_cubics,
                      const Common::Matrix2D* matrix = nullptr, bool code_is_glyph_index = false,
                      uint32_t* glyph_index = nullptr) const override;
    using FontImpl::GetGlyphPath;
    // The descendant's: it is the one that draws.
    bool TakeDrawingProblem(std::string& text, std::string& about) const override;
    using FontImpl::TakeDrawingProblem;
    // The Unicode text of a code; false (with U+E000 + code, or U+FFFD for
    // codes from 0x18FF) when none is known.
    bool MapToUnicode(uint32_t char_code, UString& out) const override;
    // Throws: a composite font has no 256-name encoding.
    const char* const* GetEncoding() const override;
    bool IsEmbedded() const override;
    double GetAscent() const override;
    double GetDescent() const override;
    Rect GetBBox() const override;
    bool IsCFF() const override;
    SDF::Obj* GetDescendant() const override;
    uint32_t MapToCID(uint32_t char_code) const override;
    uint32_t MapToCID(const uint8_t* bytes, uint32_t size, uint32_t& char_code,
                      uint32_t& cid) const override;
    // The descendant's glyph of the same number (no CMap mapping).
    bool GetGlyphIndex(uint32_t char_code, uint32_t& glyph_index) const override;
    double GetBuiltInWidth(uint32_t char_code) const override;
    double GetGIDHorzAdvance(uint32_t glyph_index) const override;
    double GetGIDVertAdvance(uint32_t glyph_index) const override;
    double GetGIDDescender(uint32_t glyph_index) const override;
    void ReadFontDescriptor() override;
    SDF::Obj* InitSubstFontDescriptor() override;

    // The units of a code, at most `size` (see MapToUnicode); `count` gets
    // their full number.
    bool MapToUnicodeUnits(uint32_t char_code, char16_t* buffer, int size, int& count) const;
    // "<Registry>-<Ordering>" of the descendant's CIDSystemInfo.
    const std::string& GetCollectionName() const { return m_collection; }

private:
    // Reads ToUnicode, or the collection's UCS2 CMap without one; a UCS2
    // CMap that cannot be had throws and is tried again on the next call.
    void SetUpUnicode() const;

    mutable std::mutex m_unicode_mutex;
    std::unique_ptr<CMap> m_encoding;
    mutable std::unique_ptr<CMap> m_ucs2;
    std::string m_collection;
    Font m_descendant;
};

} // namespace Fnt
} // namespace PDF
} // namespace vqz
