// The exponential interpolation function: y = C0 + x^N (C1 - C0), one input.
#pragma once

#include "PDF/Function/FunctionImpl.h"

namespace vqz {
namespace PDF {
namespace Funct {

class Exponential : public FunctionImpl {
public:
    explicit Exponential(SDF::Obj* obj);
    int GetType() const override { return e_exponential; }
    void Eval(const double* in, double* out) const override;

private:
    std::vector<double> m_c0;
    std::vector<double> m_c1;
    double m_n = 1;
};

} // namespace Funct
} // namespace PDF
} // namespace vqz
