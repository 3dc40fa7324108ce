/*
 * Turns a parameter value into a colour and reads the dictionary entries around it. The functions
 * are set up once, in the constructor, and GetColor evaluates them with t as their single input.
 * The interval and the extend flags are looked up anew on each call, with a default when absent.
 */
#include "PDF/Shading/ParametricShading.h"

#include "Common/ColorValue.h"
#include "PDF/Function/FunctionImpl.h"
#include "PDF/ObjReaders.h"
#include "SDF/Obj.h"

namespace vqz {
namespace PDF {
namespace Shd {

namespace {

double DomainValue(SDF::Obj* dict, size_t i, double fallback) {
    SDF::Obj* domain = DirectEntry(dict, "Domain");
    return domain != nullptr ? NumberAt(domain, i) : fallback;
}

bool ExtendValue(SDF::Obj* dict, size_t i) {
    SDF::Obj* extend = DirectEntry(dict, "Extend");
    return extend != nullptr && extend->GetAt(i)->GetDirectObj()->GetBool();
}

} // namespace

// The base class is constructed before m_functs, so Dict() can already be used here.
ParametricShading::ParametricShading(SDF::Obj* obj) : ShadingImpl(obj), m_functs(Dict()) {}

SDF::Obj* ParametricShading::Coords() const { return Funct::RequiredEntry(Dict(), "Coords"); }

double ParametricShading::GetParamStart() const { return DomainValue(Dict(), 0, 0.0); }

double ParametricShading::GetParamEnd() const { return DomainValue(Dict(), 1, 1.0); }

bool ParametricShading::IsExtendStart() const { return ExtendValue(Dict(), 0); }

bool ParametricShading::IsExtendEnd() const { return ExtendValue(Dict(), 1); }

void ParametricShading::GetColor(double t, ColorValue& out) const {
    m_functs.Evaluate(&t, 1, m_base_cs.GetComponentNum(), out);
}

} // namespace Shd
} // namespace PDF
} // namespace vqz
