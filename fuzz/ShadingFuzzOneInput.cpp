/*
 * Builds a shading from parsed bytes or from a ready object and runs its getters, colour
 * evaluation and mesh or patch generation. ReadShadingFromBytes turns raw bytes into a stream
 * object of a temporary document and hands it to ExerciseShading, which reads the common
 * properties and then branches on the type. The component count read there goes down to the
 * helpers as the bound for the colours they read. Refusals are caught by Try, so a failing call
 * lets later ones run, while a broken mesh index aborts through Require.
 */
#include "ShadingFuzzOneInput.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <string_view>
#include <vector>

#include "Common/ColorValue.h"
#include "Common/Exception.h"
#include "Filters/MemoryFilter.h"
#include "PDF/Shading/PatchShading.h"
#include "PDF/Shading/Shading.h"
#include "SDF/Indirect.h"
#include "SDF/Obj.h"
#include "SDF/Parser.h"
#include "SDF/SDFDoc.h"

namespace vqz {
namespace fuzz {

namespace {

using PDF::ColorValue;
using PDF::Shd::ShadingImpl;

// Runs `step`; an SDK exception is a clean refusal, whose message goes to
// `error` when that is given and still empty.
template <class Step>
void Try(Step step, std::string* error = nullptr) {
    try {
        step();
    } catch (const Common::Exception& e) {
        // Only the first message is kept; once `error` holds text, later refusals leave it alone.
        if (error != nullptr && error->empty())
            *error = e.GetMessage();
    }
}

// Every component of `color` that the colour space promises, so that a
// short colour shows as a read outside it.
double Touch(const ColorValue& color, int components) {
    double sum = 0;
    for (int i = 0; i < components; ++i)
        sum += color[i];
    return sum;
}

// Aborts instead of throwing, because an SDK exception would be swallowed by the Try around the
// mesh calls.
void Require(bool holds) {
    if (!holds)
        std::abort();
}

void ExerciseMesh(const PDF::Shd::GouraudMesh& mesh, int components) {
    Require(mesh.vertex_count >= 0 && mesh.triangle_count >= 0 && mesh.edge_count >= 0);
    // Converted only after the check above: a count of -1 would become 4294967295 here and let
    // nearly any index pass.
    const uint32_t vertices = static_cast<uint32_t>(mesh.vertex_count);
    // Volatile, so the compiler cannot drop the sums and with them the reads that are being
    // tested.
    volatile double sink = 0;
    for (int32_t i = 0; i < mesh.vertex_count; ++i)
        sink = sink + Touch(mesh.vertices[i].color, components) + mesh.vertices[i].x;
    for (int32_t i = 0; i < mesh.triangle_count; ++i) {
        const auto& t = mesh.triangles[i];
        Require(t.a < vertices && t.b < vertices && t.c < vertices);
    }
    for (int32_t i = 0; i < mesh.edge_count; ++i) {
        const auto& e = mesh.edges[i];
        Require(e.va < vertices && e.vb < vertices);
        // For both triangles and the opposite vertex, -1 is accepted as the one value outside the
        // array. With 4 triangles, -1 to 3 pass and 4 aborts.
        Require(e.tri0 >= -1 && e.tri0 < mesh.triangle_count);
        Require(e.tri1 >= -1 && e.tri1 < mesh.triangle_count);
        Require(e.opposite >= -1 && e.opposite < mesh.vertex_count);
    }
    for (int32_t i = 0; i < mesh.boundary_edge_count; ++i)
        Require(mesh.boundary_edges[i] >= 0 && mesh.boundary_edges[i] < mesh.edge_count);
}

void ExercisePatches(PDF::Shd::PatchShading& shading) {
    // Has to succeed before the patches are asked for. An exception here or further down leaves
    // the whole function and is caught by the Try in ExerciseShading.
    shading.Parse();
    const int components = shading.GetComponentCount();
    volatile double sink = 0;
    for (const auto& patch : shading.GetPatches()) {
        PDF::Rect box;
        patch->GetBBox(box);
        PDF::Shd::PatchPoint point;
        // Nine points a patch: the four corners, one point on each of the four edges, and one
        // inside.
        for (double u : {0.0, 0.5, 1.0}) {
            for (double v : {0.0, 0.25, 1.0}) {
                patch->Evaluate(point, u, v, components, true, true);
                sink = sink + Touch(point.color, components) + point.x + point.y;
            }
        }
    }
    // Meshes for a page of 600 x 800 device units, then moved (the grids
    // are kept), then scaled (the grids are made anew).
    const PDF::Rect clip(0, 0, 600, 800);
    // The same vector goes into all three calls, so the second and third start with the meshes of
    // the call before.
    std::vector<PDF::Shd::GouraudMesh> meshes;
    for (const Common::Matrix2D& device :
         {Common::Matrix2D(2, 0, 0, 2, 10, 10), Common::Matrix2D(2, 0.5, 0, 2, -40, 30),
          Common::Matrix2D(0.01, 0, 0, -0.01, 300, 400)}) {
        shading.GetGouraudMeshes(meshes, device, clip, 2.0, true);
        for (const auto& mesh : meshes)
            ExerciseMesh(mesh, components);
    }
}

// The colours of a parametric shading at t values in and around its domain.
void ExerciseParametric(ShadingImpl& shading, int components, std::string& error) {
    // These defaults stay in place when a getter throws, so colours are still asked for at usable
    // values.
    double t0 = 0, t1 = 1;
    Try([&] { t0 = shading.GetParamStart(); });
    Try([&] { t1 = shading.GetParamEnd(); });
    Try([&] { shading.IsExtendStart(); });
    Try([&] { shading.IsExtendEnd(); });
    double c[6];
    Try([&] {
        // An axial shading is described by two points, four numbers, and a radial one by two
        // circles, six numbers; the type picks the matching overload.
        if (shading.GetType() == ShadingImpl::e_axial_shading)
            shading.GetCoords(c[0], c[1], c[2], c[3]);
        else
            shading.GetCoords(c[0], c[1], c[2], c[3], c[4], c[5]);
    });
    ColorValue color;
    volatile double sink = 0;
    // For a domain of 0 to 1 this gives 0, 1, 0.5, -1 and NaN. Each value has its own Try, so a
    // refused one does not keep the rest from being evaluated.
    for (double t : {t0, t1, (t0 + t1) / 2, t0 - 1, std::numeric_limits<double>::quiet_NaN()}) {
        Try(
            [&] {
                shading.GetColor(t, color);
                sink = sink + Touch(color, components);
            },
            &error);
    }
}

void ExerciseFunctionBased(ShadingImpl& shading, int components, std::string& error) {
    double x0 = 0, x1 = 1, y0 = 0, y1 = 1;
    Try([&] { shading.GetDomain(x0, x1, y0, y1); });
    Try([&] { shading.GetMatrix(); });
    ColorValue color;
    volatile double sink = 0;
    // Three x values by two y values, six colours in all; a refusal at one point does not stop the
    // others.
    for (double x : {x0, (x0 + x1) / 2, x1})
        for (double y : {y0, y1}) {
            Try(
                [&] {
                    shading.GetColor(x, y, color);
                    sink = sink + Touch(color, components);
                },
                &error);
        }
}

} // namespace

ShadingOutcome ExerciseShading(SDF::Obj* obj) {
    ShadingOutcome outcome;
    PDF::Shading handle;
    try {
        handle = PDF::Shading::CreatePrivate(obj);
    } catch (const Common::Exception& e) {
        // The outcome keeps `built` false and `type` -1, which tells a refused building from a
        // refusal in a later read.
        outcome.error = e.GetMessage();
        return outcome;
    }
    outcome.built = true;
    ShadingImpl& shading = *handle.GetImpl();
    outcome.type = shading.GetType();
    // Stays 0 when the colour space cannot be read; Touch then reads no component, but the
    // geometry is still exercised.
    int components = 0;
    Try([&] { components = shading.GetColorSpace().GetComponentNum(); });
    Try([&] { shading.GetBBox(); });
    Try([&] {
        // Called whether or not there is a background; its components are read only when there is
        // one.
        const ColorValue background = shading.GetBackground();
        if (shading.HasBackground())
            Touch(background, components);
    });
    Try([&] { shading.GetAntialias(); });
    switch (shading.GetType()) {
    case ShadingImpl::e_function_shading:
        ExerciseFunctionBased(shading, components, outcome.error);
        break;
    case ShadingImpl::e_axial_shading:
    case ShadingImpl::e_radial_shading:
        ExerciseParametric(shading, components, outcome.error);
        break;
    case ShadingImpl::e_free_gouraud_shading:
    case ShadingImpl::e_lattice_gouraud_shading:
        // Twice: a failed read is repeated from an empty mesh.
        for (int pass = 0; pass < 2; ++pass)
            Try([&] { ExerciseMesh(shading.GetGouraudMesh(), components); }, &outcome.error);
        break;
    // The cast below is unchecked and relies on each type without a case above being a
    // PatchShading. A new type of another class needs its own case.
    default:
        Try([&] { ExercisePatches(static_cast<PDF::Shd::PatchShading&>(shading)); },
            &outcome.error);
        break;
    }
    return outcome;
}

bool ReadShadingFromBytes(const uint8_t* data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    // The first occurrence splits the input, even one inside a name or string of the dictionary.
    // "<</ShadingType 4>>stream", a line feed and "AB" give the dictionary text up to ">>" and the
    // body "AB". Without the keyword the whole input is dictionary text and the body is empty.
    const size_t keyword = bytes.find("stream");
    std::string_view dict_text = bytes.substr(0, keyword);
    std::string_view body;
    if (keyword != std::string_view::npos) {
        body = bytes.substr(keyword + 6);
        // The pair is tested before the single characters; otherwise only the carriage return
        // would go and the data would begin with a stray line feed.
        if (body.substr(0, 2) == "\r\n")
            body.remove_prefix(2);
        else if (!body.empty() && (body[0] == '\n' || body[0] == '\r'))
            body.remove_prefix(1);
    }
    try {
        SDF::SDFDoc doc;
        auto input = std::make_unique<Filters::MemoryFilter>(dict_text.size(), true);
        if (!dict_text.empty())
            std::memcpy(input->Begin(), dict_text.data(), dict_text.size());
        SDF::Parser parser(nullptr, *input);
        if (!parser.GetObj())
            return false;
        std::unique_ptr<SDF::Obj> dict(parser.TakeObj());
        if (!dict->IsDict())
            return false;
        SDF::Indirect* stream = doc.CreateIndirectStream(
            reinterpret_cast<const uint8_t*>(body.data()), body.size());
        // The parsed entries belong to `dict`, so the stream gets clones. They must be in place
        // before ExerciseShading, which finds the shading's type and parameters among them.
        for (auto it = dict->DictBegin(); it != dict->DictEnd(); ++it)
            stream->GetDirectObj()->Put(*it->first, it->second->Clone());
        // `doc` owns the stream's surroundings and lives until the exercise is over; a refusal
        // after building still counts as built.
        return ExerciseShading(stream).built;
    } catch (const Common::Exception&) {
        return false;
    }
}

} // namespace fuzz
} // namespace vqz
