// The stitching function: one input, split by bounds among k one-input
// sub-functions.
#pragma once

#include "PDF/Function/Function.h"
#include "PDF/Function/FunctionImpl.h"

namespace vqz {
namespace PDF {
namespace Funct {

class Stitching : public FunctionImpl {
public:
    explicit Stitching(SDF::Obj* obj);
    int GetType() const override { return e_stitching; }
    void Eval(const double* in, double* out) const override;

private:
    std::vector<Function> m_functs;
    // Domain[0], the inner bounds, Domain[1].
    std::vector<double> m_bounds;
    std::vector<double> m_encode;
};

} // namespace Funct
} // namespace PDF
} // namespace vqz
