/*
 * Turns a Function entry into a list of function handles and computes colours through them.
 * FromEntry fills the list, and Evaluate then treats a single function as the source of all
 * components and several functions as one component each. Both paths go through a helper that
 * sizes the buffers to the function's own input and output counts.
 */
#include "PDF/Shading/ShadingFunctions.h"

#include <algorithm>

#include <boost/container/small_vector.hpp>

#include "Common/ColorValue.h"
#include "SDF/Obj.h"

namespace vqz {
namespace PDF {
namespace Shd {

namespace {

// Inputs and outputs of common functions stay off the heap.
using Scratch = boost::container::small_vector<double, 8>;

// Runs `f` on the first `in_count` values of `in`, padded with zeros to the
// function's input count; the outputs go to `result`.
void EvalPadded(const Function& f, const double* in, int in_count, Scratch& result) {
    const FunctionImpl& impl = *f.GetImpl();
    const int m = impl.GetInputCardinality();
    result.assign(static_cast<size_t>(std::max(impl.GetOutputCardinality(), 0)), 0.0);
    // A function with no more inputs than given reads `in` directly. One with 3 inputs, given 2
    // numbers, gets a copy with 0 as the third.
    if (m <= in_count) {
        impl.Eval(in, result.data());
        return;
    }
    Scratch args(static_cast<size_t>(m), 0.0);
    std::copy(in, in + in_count, args.begin());
    impl.Eval(args.data(), result.data());
}

} // namespace

ShadingFunctions::ShadingFunctions(SDF::Obj* dict)
    : ShadingFunctions(FromEntry(dict->Get("Function")->second)) {}

ShadingFunctions ShadingFunctions::FromEntry(SDF::Obj* entry) {
    ShadingFunctions functs;
    SDF::Obj* direct = entry->GetDirectObj();
    if (direct->IsArray()) {
        const size_t size = direct->Size();
        for (size_t i = 0; i < size; ++i)
            functs.m_functs.emplace_back(direct->GetAt(i));
    } else {
        functs.m_functs.emplace_back(entry);
    }
    functs.m_count = static_cast<int>(functs.m_functs.size());
    return functs;
}

void ShadingFunctions::Evaluate(const double* in, int in_count, int components,
                                ColorValue& out) const {
    Scratch result;
    if (m_count == 1) {
        EvalPadded(m_functs[0], in, in_count, result);
        const int n = static_cast<int>(result.size());
        // Two outputs with `components` 4 give four values, the last two 0; five outputs keep all
        // five.
        out.Resize(std::max(n, components));
        for (int i = 0; i < std::max(n, components); ++i)
            out[i] = i < n ? result[i] : 0.0;
        return;
    }
    // With no functions at all this path yields `components` zeros.
    out.Resize(std::max(m_count, components));
    for (int j = 0; j < std::max(m_count, components); ++j) {
        out[j] = 0.0;
        if (j < m_count) {
            EvalPadded(m_functs[j], in, in_count, result);
            // A function without outputs leaves its component at 0.
            if (!result.empty())
                out[j] = result[0];
        }
    }
}

} // namespace Shd
} // namespace PDF
} // namespace vqz
