// The identity function: one input, one output, the same value.
#pragma once

#include "PDF/Function/FunctionImpl.h"

namespace vqz {
namespace PDF {
namespace Funct {

class Identity : public FunctionImpl {
public:
    explicit Identity(SDF::Obj* obj) : FunctionImpl(obj, 1, 1) {}
    int GetType() const override { return e_identity; }
    void Eval(const double* in, double* out) const override { out[0] = in[0]; }
};

} // namespace Funct
} // namespace PDF
} // namespace vqz
