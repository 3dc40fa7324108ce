/*
 * Builds the shading subclass that a dictionary's ShadingType asks for and answers the attributes
 * common to the kinds. Attributes such as BBox and Background are looked up in the dictionary on
 * each call, whereas the colour space is built once in the constructor and can be replaced.
 * Kind-specific operations throw here unless a subclass overrides them. A damage note is also
 * kept, to be handed out once.
 */
#include "PDF/Shading/ShadingImpl.h"

#include <utility>

#include "Common/Exception.h"
#include "PDF/ObjReaders.h"
#include "PDF/Shading/AxialShading.h"
#include "PDF/Shading/PatchShading.h"
#include "PDF/Shading/FunctionShading.h"
#include "PDF/Shading/GouraudShading.h"
#include "PDF/Shading/RadialShading.h"
#include "SDF/Obj.h"

namespace vqz {
namespace PDF {
namespace Shd {

ShadingImpl* ShadingImpl::Create(SDF::Obj* obj) {
    const double type_number =
        obj->GetDirectObj()->Get("ShadingType")->second->GetDirectObj()->GetNumber();
    // Out-of-range numbers (and NaN) are unknown types, never converted.
    const int type = (type_number > -16 && type_number < 16) ? static_cast<int>(type_number) : 0;
    // The cast drops fractions, so 3.9 selects case 3. These numbers are one above the Type enum:
    // ShadingType 3 builds the radial shading, whose GetType gives 2.
    switch (type) {
    case 1: return new FunctionShading(obj);
    case 2: return new AxialShading(obj);
    case 3: return new RadialShading(obj);
    case 4: return new GouraudShading(obj, false);
    case 5: return new GouraudShading(obj, true);
    case 6: return new CoonsShading(obj);
    case 7: return new TensorShading(obj);
    default: VQZ_THROW("Unknown shading type.");
    }
}

// The colour space is assigned in the body because Dict() needs mp_obj, and m_base_cs is declared,
// hence initialized, before mp_obj.
ShadingImpl::ShadingImpl(SDF::Obj* obj) : mp_obj(obj) {
    m_base_cs = ColorSpace(Dict()->Get("ColorSpace")->second);
}

ShadingImpl::~ShadingImpl() = default;

SDF::Obj* ShadingImpl::Dict() const { return mp_obj->GetDirectObj(); }

// Takes no lock itself, unlike TakeDamageNote, so the caller has to hold the mutex.
void ShadingImpl::NoteDamage(std::string why) {
    if (m_damage.empty())
        m_damage = std::move(why);
}

std::string ShadingImpl::TakeDamageNote() {
    // The mutex is recursive, so a renderer already holding it for the painting can call this.
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    if (m_damage_taken)
        return {};
    // Set only when there was a note, so that a call made before the data is read does not use up
    // a note recorded later.
    m_damage_taken = !m_damage.empty();
    return m_damage;
}

ColorSpace ShadingImpl::GetColorSpace() const { return m_base_cs; }

void ShadingImpl::SetColorSpace(const ColorSpace& cs) { m_base_cs = cs; }

bool ShadingImpl::HasBBox() const { return Dict()->FindObj("BBox") != nullptr; }

Rect ShadingImpl::GetBBox() const {
    SDF::Obj* arr = Dict()->FindObj("BBox");
    // An absent entry gives a default Rect; HasBBox tells the two cases apart.
    return arr != nullptr ? RectFromArray(arr) : Rect();
}

bool ShadingImpl::HasBackground() const { return Dict()->FindObj("Background") != nullptr; }

ColorValue ShadingImpl::GetBackground() const {
    SDF::Obj* arr = Dict()->FindObj("Background");
    if (arr == nullptr)
        return ColorValue();
    arr = arr->GetDirectObj();
    const int num_components = static_cast<int>(arr->Size());
    // Compares with the current colour space, so after SetColorSpace the replacement must have as
    // many components as the Background array.
    VQZ_CHECK(num_components == m_base_cs.GetComponentNum(),
              "Invalid background color in shading dictionary");
    ColorValue color;
    color.Resize(num_components);
    for (int i = 0; i < num_components; ++i)
        color[i] = arr->GetAt(i)->GetDirectObj()->GetNumber();
    return color;
}

bool ShadingImpl::GetAntialias() const {
    SDF::Obj* value = Dict()->FindObj("AntiAlias");
    return value != nullptr && value->GetDirectObj()->GetBool();
}

// From here on the base throws rather than return a made-up value, so callers must know the kind,
// for example from GetType, before using these operations.
double ShadingImpl::GetParamStart() const {
    VQZ_THROW("GetParamStart() can't be applied to this shading type");
}

double ShadingImpl::GetParamEnd() const {
    VQZ_THROW("GetParamEnd() can't be applied to this shading type");
}

bool ShadingImpl::IsExtendStart() const {
    VQZ_THROW("IsExtendStart() can't be applied to this shading type");
}

bool ShadingImpl::IsExtendEnd() const {
    VQZ_THROW("IsExtendEnd() can't be applied to this shading type");
}

void ShadingImpl::GetColor(double, double, ColorValue&) const {
    VQZ_THROW("GetColor() can't be applied to this shading type");
}

void ShadingImpl::GetColor(double, ColorValue&) const {
    VQZ_THROW("GetColor() can't be applied to this shading type");
}

void ShadingImpl::GetCoords(double&, double&, double&, double&, double&, double&) const {
    VQZ_THROW("GetCoords() can't be applied to this shading type");
}

void ShadingImpl::GetCoords(double&, double&, double&, double&) const {
    VQZ_THROW("GetCoords() can't be applied to this shading type");
}

void ShadingImpl::GetDomain(double&, double&, double&, double&) const {
    VQZ_THROW("GetDomain() can't be applied to this shading type");
}

Common::Matrix2D ShadingImpl::GetMatrix() const {
    VQZ_THROW("GetMatrix() can't be applied to this shading type");
}

GouraudMesh ShadingImpl::GetGouraudMesh() {
    VQZ_THROW("GetGouraudMesh() can't be applied to this shading type");
}

void ShadingImpl::GetGouraudMeshes(std::vector<GouraudMesh>&, const Common::Matrix2D&,
                                   const Rect&, double, bool) {
    VQZ_THROW("GetGouraudMeshes() can't be applied to this shading type");
}

} // namespace Shd
} // namespace PDF
} // namespace vqz
