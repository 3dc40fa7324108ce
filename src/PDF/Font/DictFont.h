// A font answered from its dictionaries alone: the type from Subtype, the
// names, the descriptor's flags and metrics and the declared widths of a
// simple font. What needs the font program is left to FontImpl, which
// reports it as not supported yet.
#pragma once

#include "PDF/Font/FontImpl.h"

namespace vqz {
namespace PDF {
namespace Fnt {

class DictFont : public FontImpl {
public:
    // Throws "Unknown font type" for a Subtype of no font kind.
    explicit DictFont(SDF::Obj* font_dict);

    SDF::Obj* GetSDFObj() const override { return mp_obj; }
    int GetType() const override { return m_type; }
    bool IsSimple() const override;
    SDF::Obj* GetDescriptor() const override;
    std::string GetName() const override;
    std::string GetFamilyName() const override;
    uint16_t GetUnitsPerEm() const override;
    bool IsFixedWidth() const override { return HasFlag(1); }
    bool IsSerif() const override { return HasFlag(2); }
    bool IsSymbolic() const override { return HasFlag(3); }
    bool IsItalic() const override { return HasFlag(7); }
    bool IsAllCap() const override { return HasFlag(17); }
    bool IsForceBold() const override { return HasFlag(19); }
    bool IsHorizontalMode() const override { return m_horizontal; }
    void SetHMode(bool horizontal) override { m_horizontal = horizontal; }
    double GetWidth(uint32_t char_code) const override;
    double GetMissingWidth() const override;
    bool IsEmbedded() const override;
    double GetAscent() const override;
    double GetDescent() const override;
    Rect GetBBox() const override;
    Common::Matrix2D GetType3FontMatrix() const override;
    SDF::Obj* GetDescendant() const override;
    void ReadFontDescriptor() override {}
    SDF::Obj* InitSubstFontDescriptor() override;

private:
    // Descriptor flag `bit` (1-based, as PDF numbers them).
    bool HasFlag(int bit) const;
    // The number of descriptor entry `key`; throws when it is absent.
    double DescriptorNumber(const char* key, const char* operation) const;

    SDF::Obj* mp_obj;
    int m_type;
    bool m_horizontal = true;
};

} // namespace Fnt
} // namespace PDF
} // namespace vqz
