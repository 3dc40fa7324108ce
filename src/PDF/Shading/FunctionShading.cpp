/*
 * Evaluates the shading's functions at a point and reads its domain and matrix from the
 * dictionary. The functions are loaded once, on construction, while domain and matrix are looked
 * up on each call.
 */
#include "PDF/Shading/FunctionShading.h"

#include "Common/ColorValue.h"
#include "PDF/ObjReaders.h"
#include "SDF/Obj.h"

namespace vqz {
namespace PDF {
namespace Shd {

FunctionShading::FunctionShading(SDF::Obj* obj) : ShadingImpl(obj), m_functs(Dict()) {}

void FunctionShading::GetColor(double x, double y, ColorValue& out) const {
    const double point[2] = {x, y};
    // Two inputs, x then y; the colour space sets how many components are asked for.
    m_functs.Evaluate(point, 2, m_base_cs.GetComponentNum(), out);
}

void FunctionShading::GetDomain(double& xmin, double& xmax, double& ymin, double& ymax) const {
    SDF::Obj* domain = DirectEntry(Dict(), "Domain");
    if (domain == nullptr) {
        xmin = 0, xmax = 1, ymin = 0, ymax = 1;
        return;
    }
    xmin = NumberAt(domain, 0);
    xmax = NumberAt(domain, 1);
    ymin = NumberAt(domain, 2);
    ymax = NumberAt(domain, 3);
}

Common::Matrix2D FunctionShading::GetMatrix() const {
    SDF::Obj* matrix = DirectEntry(Dict(), "Matrix");
    return matrix != nullptr ? MatrixFromArray(matrix) : Common::Matrix2D();
}

} // namespace Shd
} // namespace PDF
} // namespace vqz
