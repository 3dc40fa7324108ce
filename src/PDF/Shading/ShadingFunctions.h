// The colour functions of a shading: its Function entry as one handle per
// array element, or one handle, and the evaluation of a colour through them.
#pragma once

#include <vector>

#include "PDF/Function/Function.h"

namespace vqz {
namespace PDF {

class ColorValue;

namespace Shd {

class ShadingFunctions {
public:
    // No functions.
    ShadingFunctions() = default;
    // Reads the required Function entry of `dict`; the functions are shared
    // through the document's resource cache.
    explicit ShadingFunctions(SDF::Obj* dict);
    // The functions of a Function entry's value `entry`.
    static ShadingFunctions FromEntry(SDF::Obj* entry);

    int GetCount() const { return m_count; }
    bool IsEmpty() const { return m_count == 0; }
    const Function& Get(int i) const { return m_functs[i]; }

    // The colour at the input point `in` (`in_count` numbers) into `out`. One
    // function writes all its outputs from component 0; with an array,
    // component j is the first output of function j. `out` gets at least
    // `components` components, and those no function writes are 0. Inputs
    // that a function takes beyond `in_count` are 0, and outputs beyond the
    // first of an array's function are dropped, so a malformed function
    // never reads or writes past the values it is given.
    void Evaluate(const double* in, int in_count, int components, ColorValue& out) const;

private:
    std::vector<Function> m_functs;
    int m_count = 0;
};

} // namespace Shd
} // namespace PDF
} // namespace vqz
