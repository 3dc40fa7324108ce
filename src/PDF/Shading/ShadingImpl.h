// A PDF shading dictionary (or, for the mesh kinds, stream) in memory: one
// subclass per ShadingType, shared among its users through Shading handles.
// The base answers the attributes every kind has; the operations of a kind
// are overridden by its subclass and refused by the base.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "Common/ColorValue.h"
#include "Common/Matrix2D.h"
#include "Common/Rect.h"
#include "PDF/Color/ColorSpace.h"
#include "PDF/Shading/ColorTableCache.h"
#include "PDF/Shading/ShadingMesh.h"
#include "SDF/SharedResource.h"

namespace vqz {
namespace PDF {
namespace Shd {

class ShadingImpl : public SDF::SharedResource {
public:
    enum Type {
        e_function_shading = 0,
        e_axial_shading = 1,
        e_radial_shading = 2,
        e_free_gouraud_shading = 3,
        e_lattice_gouraud_shading = 4,
        e_coons_shading = 5,
        e_tensor_shading = 6,
    };

    // The shading of `obj` by its ShadingType; owned by the caller.
    static ShadingImpl* Create(SDF::Obj* obj);

    ~ShadingImpl() override;

    SDF::Obj* GetSDFObj() const override { return mp_obj; }
    virtual int GetType() const = 0;

    virtual bool HasBBox() const;
    virtual Rect GetBBox() const;
    virtual bool HasBackground() const;
    virtual ColorValue GetBackground() const;
    virtual bool GetAntialias() const;

    virtual double GetParamStart() const;
    virtual double GetParamEnd() const;
    virtual bool IsExtendStart() const;
    virtual bool IsExtendEnd() const;
    virtual void GetColor(double x, double y, ColorValue& out) const;
    virtual void GetColor(double t, ColorValue& out) const;
    virtual void GetCoords(double& x0, double& y0, double& r0, double& x1, double& y1,
                           double& r1) const;
    virtual void GetCoords(double& x0, double& y0, double& x1, double& y1) const;
    virtual void GetDomain(double& xmin, double& xmax, double& ymin, double& ymax) const;
    virtual Common::Matrix2D GetMatrix() const;
    virtual GouraudMesh GetGouraudMesh();
    virtual void GetGouraudMeshes(std::vector<GouraudMesh>& out, const Common::Matrix2D& device,
                                  const Rect& clip, double tolerance, bool anti_alias);

    // A copy of the colour-space handle, which SetColorSpace may replace
    // (default colour-space substitution); later calls use the replacement.
    ColorSpace GetColorSpace() const;
    void SetColorSpace(const ColorSpace& cs);

    // The shading's own lock. A renderer holds it for the whole painting of
    // the shading; the lazily read meshes and patches take it too, nested.
    std::recursive_mutex& GetMutex() const { return m_mutex; }

    // Device-colour tables renderers made from this shading, reused by its
    // later paints (thread-safe on its own).
    ColorTableCache& GetColorTables() const { return m_color_tables; }

    // Why the data of a mesh shading stopped before its end (a record cut
    // short, a patch with a bad edge flag, data that fails to decode); the
    // mesh keeps what came before. The note is handed out once, so that the
    // shading's damage is reported once however often it is drawn; empty
    // when the data was read whole or the note was taken. Under GetMutex.
    std::string TakeDamageNote();

protected:
    // Remembers `obj` and builds the colour space of its ColorSpace entry.
    explicit ShadingImpl(SDF::Obj* obj);

    // The shading's dictionary (a stream's dictionary for the mesh kinds).
    SDF::Obj* Dict() const;
    // Records why the data stopped early; the first note stands.
    void NoteDamage(std::string why);

    ColorSpace m_base_cs;
    SDF::Obj* mp_obj;
    mutable std::recursive_mutex m_mutex;
    mutable ColorTableCache m_color_tables;

private:
    std::string m_damage;
    bool m_damage_taken = false;
};

} // namespace Shd
} // namespace PDF
} // namespace vqz
