// A colour in a Pattern colour space: the pattern object, its kind, for a
// shading pattern the shading, and the level index of the content stream
// whose resources supplied the pattern.
#pragma once

#include "PDF/Content/IPatternColor.h"
#include "PDF/Shading/Shading.h"

namespace vqz {
namespace PDF {

class PatternColor : public IPatternColor {
public:
    enum Type {
        e_uncolored_tiling_pattern = 0,
        e_colored_tiling_pattern = 1,
        e_shading = 2,
        e_null = 3,
    };

    // `pattern` may be null (the graphics state's initial value, level -1).
    // A shading pattern's shading is found in or added to its document's
    // resource cache.
    PatternColor(SDF::Obj* pattern, int level_index);
    PatternColor(const PatternColor& other) = default;
    PatternColor& operator=(const PatternColor& other);

    // The kind of a pattern object.
    static Type GetPatternType(SDF::Obj* pattern);

    int GetType() const override { return m_type; }
    SDF::Obj* GetSDFObj() const override { return mp_pattern; }
    // The pattern's Matrix, or the identity.
    Common::Matrix2D GetMatrix() const override;
    int GetLevelIndex() const override { return m_level_index; }
    void SetLevelIndex(int level) override { m_level_index = level; }
    // Shading patterns only: a new handle on the shading.
    Shading GetShading() const override;
    // Tiling patterns only, read on every call: 2 for TilingType 3, else 0.
    int GetTilingType() const override;
    Rect GetBBox() const override;
    double GetXStep() const override;
    double GetYStep() const override;
    bool IsValid() const override { return mp_pattern != nullptr; }

private:
    // The number of the tiling pattern's required key `key`.
    double TilingNumber(const char* key) const;

    SDF::Obj* mp_pattern;
    int32_t m_type;
    Shading m_shading;
    int32_t m_level_index;
};

} // namespace PDF
} // namespace vqz
