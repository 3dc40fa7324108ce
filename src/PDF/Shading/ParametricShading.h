// What the axial and radial shadings share: a colour that depends on one
// parameter t, its interval (Domain) and the two Extend flags. Entries are
// read from the dictionary on each call.
#pragma once

#include "PDF/Shading/ShadingFunctions.h"
#include "PDF/Shading/ShadingImpl.h"

namespace vqz {
namespace PDF {
namespace Shd {

class ParametricShading : public ShadingImpl {
public:
    const ShadingFunctions& GetFunctions() const { return m_functs; }

    // Domain [t0 t1]; 0 and 1 without one.
    double GetParamStart() const override;
    double GetParamEnd() const override;
    // Extend [e0 e1]; false without one.
    bool IsExtendStart() const override;
    bool IsExtendEnd() const override;
    // The colour at t, in the shading's colour space. t is passed on as it
    // is: the functions apply their own Domain and Range.
    void GetColor(double t, ColorValue& out) const override;

protected:
    // Reads the required Function entry.
    explicit ParametricShading(SDF::Obj* obj);

    // The required Coords array.
    SDF::Obj* Coords() const;

private:
    ShadingFunctions m_functs;
};

} // namespace Shd
} // namespace PDF
} // namespace vqz
