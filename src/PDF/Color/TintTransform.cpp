#include "PDF/Color/TintTransform.h"

#include <algorithm>
#include <vector>

#include "Common/ColorValue.h"
#include "Common/Exception.h"
#include "SDF/Obj.h"

namespace vqz {
namespace PDF {
namespace Color {

namespace {
// Inputs kept on the stack; functions with more take a heap array.
constexpr int kStackInputs = 32;
} // namespace

TintTransform::TintTransform(SDF::Obj* obj) {
    if (!obj) return;
    SDF::Obj* direct = obj->GetDirectObj();
    if (!direct || direct->IsNull()) return;
    m_function = Function(obj);
}

void TintTransform::Eval(const double* tints, int n, ColorValue& out) const {
    VQZ_CHECK(m_function.IsValid(), "The color space has no tint transform.");
    const int outputs = m_function.GetOutputCardinality();
    out.Resize(std::max(outputs, 4));
    for (int i = 0; i < std::max(outputs, 4); ++i) out[static_cast<size_t>(i)] = 0;
    const int inputs = m_function.GetInputCardinality();
    if (inputs <= n) {
        m_function.Eval(tints, out.Data());
        return;
    }
    double stack_in[kStackInputs];
    std::vector<double> heap_in;
    double* padded = stack_in;
    if (inputs > kStackInputs) {
        heap_in.resize(static_cast<size_t>(inputs));
        padded = heap_in.data();
    }
    for (int i = 0; i < inputs; ++i) padded[i] = i < n ? tints[i] : 0.0;
    m_function.Eval(padded, out.Data());
}

} // namespace Color
} // namespace PDF
} // namespace vqz
