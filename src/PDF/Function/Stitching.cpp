/*
 * Evaluates a one-input function by handing the input to one of several sub-functions. The
 * constructor loads them and builds a list of interval edges with one more entry than there are
 * sub-functions. Eval relies on that, finds the interval, rescales the input through its Encode
 * pair and lets the chosen sub-function fill the outputs.
 */
#include "PDF/Function/Stitching.h"

#include "Common/Exception.h"
#include "Common/NearlyEqual.h"
#include "SDF/Obj.h"

namespace vqz {
namespace PDF {
namespace Funct {

Stitching::Stitching(SDF::Obj* obj) : FunctionImpl(obj) {
    VQZ_CHECK(m_input_sz==1, "Stitching function expects a single input value");
    SDF::Obj* dict = obj->GetDirectObj();

    SDF::Obj* functs = RequiredEntry(dict, "Functions");
    const size_t k = functs->Size();
    // Every sub-function must agree with the first; a Range naming another
    // output count would let Eval write past the caller's n outputs.
    const int first_n = m_clip_to_range ? m_output_sz : -1;
    int sub_n = -1;
    for (size_t i = 0; i < k; ++i) {
        Function f(functs->GetAt(i));
        // Without an output count so far, the first sub-function supplies it.
        if (m_output_sz == 0)
            m_output_sz = f.GetOutputCardinality();
        if (sub_n < 0)
            sub_n = f.GetOutputCardinality();
        if (f.GetInputCardinality() != 1 || f.GetOutputCardinality() != sub_n ||
            (first_n >= 0 && sub_n != first_n))
            VQZ_THROW("Stitching functions must have the same cardinality");
        m_functs.push_back(f);
    }
    // Has to come before the Bounds check, where k - 1 would wrap around for k = 0.
    VQZ_CHECK(k > 0, "Stitching function has no functions.");

    SDF::Obj* arr = RequiredEntry(dict, "Bounds");
    VQZ_CHECK(arr->IsArray() && arr->Size() == k-1, "Invalid size of Stitching Bounds array");
    m_bounds.push_back(m_domain[0]);
    for (double bound : NumberArray(arr))
        m_bounds.push_back(bound);
    m_bounds.push_back(m_domain[1]);

    arr = RequiredEntry(dict, "Encode");
    const size_t k2 = 2 * k;
    VQZ_CHECK(arr->IsArray() && arr->Size() == k2, "Invalid size of Stitching Encode array");
    m_encode = NumberArray(arr);
}

void Stitching::Eval(const double* in, double* out) const {
    double x = in[0];
    if (x < m_domain[0])
        x = m_domain[0];
    if (x > m_domain[1])
        x = m_domain[1];
    const size_t k = m_functs.size();
    size_t i = 0;
    // An input equal to an inner bound belongs to the interval above it, and the last interval
    // includes Domain[1].
    while (i + 1 < k && !(x < m_bounds[i + 1]))
        ++i;
    const double b0 = m_bounds[i];
    const double b1 = m_bounds[i + 1];
    double xe = m_encode[2 * i];
    // An interval of almost no width would divide by about zero, so it yields its lower Encode
    // value. Otherwise, with edges 0.5 and 1 and Encode 1 0, an x of 0.75 gives 0.5.
    if (!Common::NearlyEqual(b0, b1))
        xe += (x - b0) / (b1 - b0) * (m_encode[2 * i + 1] - m_encode[2 * i]);
    m_functs[i].Eval(&xe, out);
}

} // namespace Funct
} // namespace PDF
} // namespace vqz
