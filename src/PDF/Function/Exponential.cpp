/*
 * Interpolates between two coefficient arrays. The constructor relies on the base having read
 * Domain and Range, settles the output count and gives both arrays that length, which lets Eval
 * index them without checks.
 */
#include "PDF/Function/Exponential.h"

#include <cmath>

#include "Common/Exception.h"
#include "SDF/Obj.h"

namespace vqz {
namespace PDF {
namespace Funct {

Exponential::Exponential(SDF::Obj* obj) : FunctionImpl(obj) {
    VQZ_CHECK(m_input_sz==1, "Exponential function expects a single input.");
    SDF::Obj* dict = obj->GetDirectObj();
    // Without a Range the base leaves the count at 0; one output is the default until C0 sets
    // another.
    if (!m_clip_to_range)
        m_output_sz = 1;
    if (SDF::Obj* arr = OptionalEntry(dict, "C0")) {
        if (m_clip_to_range) {
            const size_t m_output_sz = static_cast<size_t>(this->m_output_sz);
            VQZ_CHECK(m_output_sz == arr->Size(), "Invalid size of function's C0 array.");
        }
        m_c0 = NumberArray(arr);
        m_output_sz = static_cast<int>(m_c0.size());
    } else {
        m_c0.assign(m_output_sz, 0.0);
    }
    if (SDF::Obj* arr = OptionalEntry(dict, "C1")) {
        // Without a Range, C1 must still match the output count C0 set: C0 is
        // never read past its end.
        const size_t m_output_sz = static_cast<size_t>(this->m_output_sz);
        VQZ_CHECK(m_output_sz == arr->Size(), "Invalid size of function's C1 array.");
        m_c1 = NumberArray(arr);
    } else {
        m_c1.assign(m_output_sz, 1.0);
    }
    // Matters for a count taken from C0; a count from Range was already checked by the base.
    VQZ_CHECK(m_output_sz<=1024, "Function has invalid number of outputs.");
    m_n = RequiredEntry(dict, "N")->GetNumber();
}

void Exponential::Eval(const double* in, double* out) const {
    double x = in[0];
    if (x < m_domain[0])
        x = m_domain[0];
    if (x > m_domain[1])
        x = m_domain[1];
    const double p = std::pow(x, m_n);
    // With C0 = 0.2, C1 = 0.8, N = 2 and x = 0.5, p is 0.25 and the result is 0.2 + 0.25 * 0.6 =
    // 0.35.
    for (int j = 0; j < m_output_sz; ++j)
        out[j] = ClipToRange(m_c0[j] + p * (m_c1[j] - m_c0[j]), j);
}

} // namespace Funct
} // namespace PDF
} // namespace vqz
