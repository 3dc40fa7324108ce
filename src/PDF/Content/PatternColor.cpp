/*
 * Classifies a pattern object at construction and answers queries about it from that stored kind.
 * The kind gates the rest: the shading is taken only for a shading pattern, and the tiling getters
 * check the kind before they read their keys afresh from the pattern dictionary. The matrix needs
 * no particular kind and is answered even without a pattern object.
 */
#include "PDF/Content/PatternColor.h"

#include "Common/Exception.h"
#include "PDF/ObjReaders.h"
#include "SDF/Obj.h"

namespace vqz {
namespace PDF {

namespace {

// The integer part of a PatternType or PaintType number; out-of-range values
// (and NaN) answer -1, which no kind has.
int TypeNumber(SDF::Obj* value) {
    const double number = value->GetDirectObj()->GetNumber();
    // The range test comes before the cast because converting a double that does not fit an int is
    // undefined; NaN fails both comparisons. The cast cuts toward zero, so 2.7 counts as 2.
    return (number > -16 && number < 16) ? static_cast<int>(number) : -1;
}

} // namespace

// Tiling queries refuse shading and null patterns.
#define VQZ_CHECK_TILING(operation)                                                          \
    VQZ_CHECK(m_type == e_colored_tiling_pattern || m_type == e_uncolored_tiling_pattern, \
              operation "() can't be applied to this type of pattern.")

PatternColor::PatternColor(SDF::Obj* pattern, int level_index)
    : mp_pattern(pattern), m_type(GetPatternType(pattern)), m_level_index(level_index) {
    if (m_type == e_shading)
        m_shading = Shading(pattern->GetDirectObj()->Get("Shading")->second);
}

PatternColor& PatternColor::operator=(const PatternColor& other) {
    if (this == &other)
        return *this;
    m_shading = other.m_shading;
    m_type = other.m_type;
    mp_pattern = other.mp_pattern;
    m_level_index = other.m_level_index;
    return *this;
}

PatternColor::Type PatternColor::GetPatternType(SDF::Obj* pattern) {
    if (pattern == nullptr)
        return e_null;
    SDF::Obj* dict = pattern->GetDirectObj();
    SDF::Obj* pattern_type = dict->FindObj("PatternType");
    if (pattern_type == nullptr)
        return e_null;
    switch (TypeNumber(pattern_type)) {
    case 1:
        // PatternType 1 alone does not settle the kind: with a PaintType of 3 the pattern ends as
        // e_null, and the tiling getters then refuse it.
        switch (TypeNumber(dict->Get("PaintType")->second)) {
        case 1: return e_colored_tiling_pattern;
        case 2: return e_uncolored_tiling_pattern;
        default: return e_null;
        }
    case 2:
        return e_shading;
    default:
        return e_null;
    }
}

Common::Matrix2D PatternColor::GetMatrix() const {
    if (mp_pattern != nullptr)
        if (SDF::Obj* arr = mp_pattern->GetDirectObj()->FindObj("Matrix"))
            return MatrixFromArray(arr);
    return Common::Matrix2D(1, 0, 0, 1, 0, 0);
}

Shading PatternColor::GetShading() const {
    VQZ_CHECK(m_type == e_shading, "GetShading() can't be applied to this type of pattern.");
    return m_shading;
}

int PatternColor::GetTilingType() const {
    VQZ_CHECK_TILING("GetTilingType");
    const double tiling_type = TilingNumber("TilingType");
    // Compares against a range instead of casting, so 3.5 still counts as type 3, while 1, 2 and
    // NaN give 0.
    return (tiling_type >= 3 && tiling_type < 4) ? 2 : 0;
}

Rect PatternColor::GetBBox() const {
    VQZ_CHECK_TILING("GetBBox");
    return RectFromArray(mp_pattern->GetDirectObj()->Get("BBox")->second);
}

double PatternColor::GetXStep() const {
    VQZ_CHECK_TILING("GetXStep");
    return TilingNumber("XStep");
}

double PatternColor::GetYStep() const {
    VQZ_CHECK_TILING("GetYStep");
    return TilingNumber("YStep");
}

double PatternColor::TilingNumber(const char* key) const {
    return mp_pattern->GetDirectObj()->Get(key)->second->GetDirectObj()->GetNumber();
}

#undef VQZ_CHECK_TILING

} // namespace PDF
} // namespace vqz
