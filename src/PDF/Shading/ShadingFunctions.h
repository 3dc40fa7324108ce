// The colour functions of the axial, radial and function-based shadings: the
// Function entry as one handle per array element, or one handle.
#pragma once

#include <vector>

#include "PDF/Function/Function.h"

namespace vqz {
namespace PDF {
namespace Shd {

class ShadingFunctions {
public:
    // Reads the required Function entry of `dict`; the functions are shared
    // through the document's resource cache.
    explicit ShadingFunctions(SDF::Obj* dict);

    int GetCount() const { return m_count; }
    const Function& Get(int i) const { return m_functs[i]; }

private:
    std::vector<Function> m_functs;
    int m_count = 0;
};

} // namespace Shd
} // namespace PDF
} // namespace vqz
