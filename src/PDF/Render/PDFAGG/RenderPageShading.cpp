// Shadings: the sh operator and shading patterns used as fill or stroke
// colour.
#include "PDF/Render/PDFAGG/RenderPage.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "CMS/CMSBase.h"
#include "PDF/Content/Element.h"
#include "PDF/Content/GState.h"
#include "PDF/Content/IElementReader.h"
#include "PDF/Content/PatternColor.h"
#include "PDF/Render/PDFAGG/BaseRenderer.h"
#include "PDF/Render/PDFAGG/FillThroughClip.h"
#include "PDF/Render/PDFAGG/GouraudSpanGenerator.h"
#include "PDF/Render/PDFAGG/GuardBand.h"
#include "PDF/Render/PDFAGG/PathHinter.h"
#include "PDF/Render/PDFAGG/RenderState.h"
#include "PDF/Render/PDFAGG/ScopeExit.h"
#include "PDF/Render/PDFAGG/ShadingSolver.h"
#include "PDF/Render/PDFAGG/ShadingSpanGenerator.h"
#include "PDF/Shading/Shading.h"

namespace vqz {
namespace PDF {

namespace {

// Colours sampled over the parameter of an axial or radial shading: enough
// that neighbouring entries differ by less than one level of an 8-bit
// channel for any smooth function.
constexpr int kParametricTableSize = 1024;

// The device colours of a parametric shading over its parameter, as the
// shading's colour-table cache keeps them.
struct DeviceColorTable : Shd::ColorTableCache::Table {
    std::vector<DeviceColor> colors;
};

// The colours of `impl` (whose colour space is `cs`) at kParametricTableSize
// even steps of its parameter, converted for `rs`: the shading's cached
// table when one was made for the same conversion, else a new one, kept.
std::shared_ptr<const DeviceColorTable> ParametricTable(Shd::ShadingImpl& impl, const ColorSpace& cs,
                                                        RenderState& rs)
{
    Shd::ColorTableCache::Key key;
    key.color_space = cs.GetImpl();
    key.color_settings = CMS::CMSBase::GetSettingsGeneration();
    key.output_channels = rs.GetAlphaIndex();
    key.spot_count = rs.GetSpotComponentCount(cs);
    key.table_size = kParametricTableSize;
    Shd::ColorTableCache& cache = impl.GetColorTables();
    if (std::shared_ptr<const Shd::ColorTableCache::Table> hit = cache.Find(key))
        return std::static_pointer_cast<const DeviceColorTable>(hit);

    auto table = std::make_shared<DeviceColorTable>();
    table->colors.resize(kParametricTableSize);
    // The colours first, then converted together.
    std::vector<ColorValue> values(kParametricTableSize);
    const double t0 = impl.GetParamStart();
    const double t1 = impl.GetParamEnd();
    for (int i = 0; i < kParametricTableSize; ++i) {
        const double t = t0 + (t1 - t0) * i / (kParametricTableSize - 1);
        impl.GetColor(t, values[static_cast<size_t>(i)]);
    }
    rs.GetBaseColors(cs, values.data(), kParametricTableSize, table->colors.data(), e_paint_shading);
    cache.Store(key, cs, table, sizeof(DeviceColor) * table->colors.size());
    return table;
}

} // namespace

namespace {

// The corners of the shading's BBox in device pixels; false when one of
// them is not finite.
bool DeviceBBox(Shd::ShadingImpl& impl, const Common::Matrix2D& to_device, QuadPoint quad[4])
{
    Rect b = impl.GetBBox();
    b.Normalize();
    const double xs[4] = {b.x1, b.x2, b.x2, b.x1};
    const double ys[4] = {b.y1, b.y1, b.y2, b.y2};
    for (int i = 0; i < 4; ++i) {
        quad[i] = {xs[i], ys[i]};
        to_device.Mult(quad[i].x, quad[i].y);
        if (!std::isfinite(quad[i].x) || !std::isfinite(quad[i].y))
            return false;
    }
    return true;
}

} // namespace

void RenderPage::RenderShading(Element& e, const Common::Matrix2D& matrix)
{
    if (m_paint_off)
        return;  // a shading hints nothing
    Shading shading = e.GetShading();
    if (!shading.IsValid())
        return;
    GState* gs = e.GetGState();
    const Common::Matrix2D to_device = matrix.Multiply(e.GetCTM());
    const Common::Matrix2D to_grid = m_grid.matrix.Multiply(e.GetCTM());
    if (!AllFinite(to_device) || to_device.Determinant() == 0 || !AllFinite(to_grid) || to_grid.Determinant() == 0)
        return;
    // The shading fills the current clip, within its BBox when it has one.
    const double w = m_rbuf.width();
    const double h = m_rbuf.height();
    QuadPoint quad[4] = {{0, 0}, {w, 0}, {w, h}, {0, h}};
    if (shading->HasBBox() && !DeviceBBox(*shading.GetImpl(), to_device, quad))
        return;
    m_ras.filling_rule(agg::fill_non_zero);
    AddQuadToRasterizer(m_ras, quad);
    SetOpacity(gs->GetAlphaIsShape(), gs->GetFillOpacity(), false);
    // The sh operator ignores the Background entry.
    PaintShading(shading, to_grid, *gs, m_ras, gs->GetFillOverprint(), false);
}

void RenderPage::FillWithPattern(const Element& e, bool fill, const Common::Matrix2D& m, Rasterizer& ras)
{
    GState* gs = e.GetGState();
    const PatternColor& pattern = fill ? gs->GetFillPattern() : gs->GetStrokePattern();
    if (!pattern.IsValid())
        return;
    if (pattern.GetType() != PatternColor::e_shading) {
        FillWithTilingPattern(e, fill, m, ras);
        return;
    }
    Shading shading = pattern.GetShading();
    if (!shading.IsValid())
        return;
    // Pattern space is the default space of the content stream that named
    // the pattern, whatever the current transformation.
    const Common::Matrix2D base = m_source ? m_source->GetDefaultMatrixAt(gs, fill) : Common::Matrix2D();
    const Common::Matrix2D to_device = m.Multiply(base.Multiply(pattern.GetMatrix()));
    const Common::Matrix2D to_grid = m_grid.matrix.Multiply(base.Multiply(pattern.GetMatrix()));
    if (!AllFinite(to_device) || to_device.Determinant() == 0 || !AllFinite(to_grid) || to_grid.Determinant() == 0)
        return;
    const bool overprint = fill ? gs->GetFillOverprint() : gs->GetStrokeOverprint();
    if (!shading->HasBBox()) {
        PaintShading(shading, to_grid, *gs, ras, overprint, true);
        return;
    }
    // The BBox cuts the area, whatever the kind: a clip level of its own
    // around the paint, closed on every way out.
    QuadPoint quad[4];
    if (!DeviceBBox(*shading.GetImpl(), to_device, quad))
        return;
    Rasterizer box_ras;
    if (m_clip->GetBoxCount() > 0) {
        const Rect& clip = m_clip->GetClipBox();
        box_ras.clip_box(clip.x1, clip.y1, clip.x2, clip.y2);
    } else {
        box_ras.clip_box(0, 0, m_rbuf.width(), m_rbuf.height());
    }
    box_ras.filling_rule(agg::fill_non_zero);
    AddQuadToRasterizer(box_ras, quad);
    m_clip->Push();
    m_active_hinter->PushClipBounds();
    ScopeExit pop([&] {
        m_clip->Pop(box_ras);
        m_active_hinter->PopClipBounds();
    });
    if (!m_clip->ClipToPath(box_ras))
        return;
    PaintShading(shading, to_grid, *gs, ras, overprint, true);
}

namespace {

// Device pixels of one cell of the grid a function-based shading is sampled
// on, and the most cells along each side of its domain.
constexpr double kFunctionCellPixels = 4.0;
constexpr int kMaxFunctionCells = 128;
// How far, in device pixels, a patch's flat triangles may stray from it.
constexpr double kPatchTolerance = 1.0;
// Pixel writes a mesh may spend on a row, per pixel of the row: room for
// heavy overdraw, but a bound on hostile meshes of huge overlapping
// triangles.
constexpr uint64_t kMeshWorkPerPixel = 64;

// The colour space the colours of a mesh are given in: an Indexed space's
// base space (the stream's indices are looked up when read).
ColorSpace MeshColorSpace(const ColorSpace& cs)
{
    return cs.GetType() == ColorSpace::e_indexed ? cs.GetBaseColorSpace() : cs;
}

// Samples a function-based shading on a grid over its domain, fine enough
// for the device size and never beyond kMaxFunctionCells per side, into
// the triangles of `gen`.
void AddFunctionGrid(Shd::ShadingImpl& impl, const Common::Matrix2D& to_device, RenderState& rs,
                     const ColorSpace& cs, GouraudSpanGenerator& gen)
{
    double x0, x1, y0, y1;
    impl.GetDomain(x0, x1, y0, y1);
    const Common::Matrix2D m = to_device.Multiply(impl.GetMatrix());
    const auto side = [&](double ax, double ay, double bx, double by) {
        m.Mult(ax, ay);
        m.Mult(bx, by);
        return std::hypot(bx - ax, by - ay);
    };
    const auto cells = [](double length) {
        if (!(length > 0))
            return 1;
        return static_cast<int>(std::clamp(std::ceil(length / kFunctionCellPixels), 1.0,
                                           static_cast<double>(kMaxFunctionCells)));
    };
    const int nx = cells(std::max(side(x0, y0, x1, y0), side(x0, y1, x1, y1)));
    const int ny = cells(std::max(side(x0, y0, x0, y1), side(x1, y0, x1, y1)));
    ColorValue value, scratch;
    GouraudSpanGenerator::Vertex v;
    std::vector<uint32_t> ids(static_cast<size_t>((nx + 1) * (ny + 1)));
    for (int j = 0; j <= ny; ++j) {
        for (int i = 0; i <= nx; ++i) {
            const double sx = x0 + (x1 - x0) * i / nx;
            const double sy = y0 + (y1 - y0) * j / ny;
            impl.GetColor(sx, sy, value);
            rs.GetBaseColor(cs, value, scratch, v.color, 1.0, false, e_paint_shading);
            v.x = sx;
            v.y = sy;
            m.Mult(v.x, v.y);
            ids[static_cast<size_t>(j * (nx + 1) + i)] = gen.AddVertex(v);
        }
    }
    for (int j = 0; j < ny; ++j) {
        for (int i = 0; i < nx; ++i) {
            const uint32_t a = ids[static_cast<size_t>(j * (nx + 1) + i)];
            const uint32_t b = ids[static_cast<size_t>(j * (nx + 1) + i + 1)];
            const uint32_t c = ids[static_cast<size_t>((j + 1) * (nx + 1) + i)];
            const uint32_t d = ids[static_cast<size_t>((j + 1) * (nx + 1) + i + 1)];
            gen.AddTriangle(a, b, d);
            gen.AddTriangle(a, d, c);
        }
    }
}

// Adds the visible triangles of `mesh` (shading space) to `gen`.
void AddMesh(const Shd::GouraudMesh& mesh, const Common::Matrix2D& to_device, RenderState& rs,
             const ColorSpace& cs, GouraudSpanGenerator& gen)
{
    if (mesh.vertex_count <= 0 || mesh.vertices == nullptr)
        return;
    ColorValue scratch;
    const uint32_t base = static_cast<uint32_t>(gen.GetVertexCount());
    gen.Reserve(static_cast<size_t>(mesh.vertex_count),
                mesh.triangles != nullptr ? static_cast<size_t>(std::max(mesh.triangle_count, 0)) : 0);
    GouraudSpanGenerator::Vertex v;
    for (int32_t i = 0; i < mesh.vertex_count; ++i) {
        const Shd::MeshVertex& mv = mesh.vertices[i];
        v.x = mv.x;
        v.y = mv.y;
        to_device.Mult(v.x, v.y);
        rs.GetBaseColor(cs, mv.color, scratch, v.color, 1.0, false, e_paint_shading);
        gen.AddVertex(v);
    }
    const uint32_t count = static_cast<uint32_t>(mesh.vertex_count);
    for (int32_t i = 0; i < mesh.triangle_count && mesh.triangles != nullptr; ++i) {
        const Shd::MeshTriangle& t = mesh.triangles[i];
        if (!t.visible || t.a >= count || t.b >= count || t.c >= count)
            continue;
        gen.AddTriangle(base + t.a, base + t.b, base + t.c);
    }
}

} // namespace

void RenderPage::PaintShading(Shading& shading, const Common::Matrix2D& to_grid, const GState& gs,
                              Rasterizer& ras, bool overprint, bool with_background)
{
    Shd::ShadingImpl& impl = *shading.GetImpl();
    std::lock_guard<std::recursive_mutex> lock(impl.GetMutex());
    const int type = impl.GetType();
    const bool parametric = type == Shd::ShadingImpl::e_axial_shading || type == Shd::ShadingImpl::e_radial_shading;

    const ColorSpace cs = impl.GetColorSpace();
    RenderState& rs = *m_render_state;
    ColorValue scratch;
    std::optional<DeviceColor> background;
    if (with_background && impl.HasBackground()) {
        background.emplace();
        rs.GetBaseColor(cs, impl.GetBackground(), scratch, *background, 1.0, false, e_paint_shading);
    }
    const DeviceColor* bg = background ? &*background : nullptr;

    FillThroughClip::ColorRequest req;
    req.gstate = &gs;
    req.space = cs;
    req.alpha = 1.0;
    req.paint_kind = e_paint_shading;
    req.overprint = overprint;
    const std::vector<IntRect>* strips = m_margins_mode ? &m_output.GetStrips() : nullptr;
    auto paint = [&](auto& gen) {
        m_fill->SetElementId(m_flatten.GetZId());
        WithBaseRenderer(m_rbuf, m_render_components, rs, strips,
                         [&](auto& ren) { m_fill->RenderScanlines(ren, gen, ras, req); });
    };

    if (!parametric) {
        // Meshes and function-based shadings: triangles with device colours
        // at their corners. The colour request takes a colour of the mesh's
        // own space for the overprint decision.
        const ColorSpace mesh_cs = type == Shd::ShadingImpl::e_function_shading ? cs : MeshColorSpace(cs);
        DeviceColor probe;
        ColorValue zero;
        zero.Resize(mesh_cs.GetComponentNum());
        const int spots = rs.GetBaseColor(mesh_cs, zero, scratch, probe, 1.0, false, e_paint_shading);
        GouraudSpanGenerator gen((spots > 0 ? spots : rs.GetAlphaIndex()) + 1, bg);
        // The triangles are placed on the grid. Only those that reach the
        // clip box (within the buffer) are kept.
        Rect device(0, 0, m_rbuf.width(), m_rbuf.height());
        if (m_clip->GetBoxCount() > 0 && !Rect::Intersect(device, device, m_clip->GetClipBox()))
            return;
        gen.SetGridOrigin(m_grid.x, m_grid.y);
        gen.SetCullBox(device.x1 + m_grid.x, device.y1 + m_grid.y, device.x2 + m_grid.x, device.y2 + m_grid.y);
        if (type == Shd::ShadingImpl::e_function_shading) {
            AddFunctionGrid(impl, to_grid, rs, cs, gen);
        } else if (type == Shd::ShadingImpl::e_free_gouraud_shading ||
                   type == Shd::ShadingImpl::e_lattice_gouraud_shading) {
            AddMesh(impl.GetGouraudMesh(), to_grid, rs, mesh_cs, gen);
        } else {
            // The patches are cut into triangles for the whole grid, not
            // for the area drawn: how a patch that folds over itself is cut
            // depends on the cells that are kept, and a strip must paint
            // the triangles of the whole page. The shading keeps the meshes
            // while the grid and its matrix stay.
            const Rect grid(0, 0, std::max<double>(m_grid.width, m_grid.x + m_rbuf.width()),
                            std::max<double>(m_grid.height, m_grid.y + m_rbuf.height()));
            std::vector<Shd::GouraudMesh> meshes;
            impl.GetGouraudMeshes(meshes, to_grid, grid, kPatchTolerance, m_fill->GetAntiAlias());
            for (const Shd::GouraudMesh& mesh : meshes)
                AddMesh(mesh, to_grid, rs, mesh_cs, gen);
        }
        // Damaged mesh data is drawn up to the damage, and said once.
        const std::string damage = impl.TakeDamageNote();
        if (!damage.empty())
            ReportElementError((damage + "; the mesh is drawn up to there").c_str());
        req.space = mesh_cs;
        req.color = zero;
        const uint64_t width = static_cast<uint64_t>(std::max<int64_t>(m_grid.width, m_rbuf.width()));
        gen.SetRowWorkBudget(kMeshWorkPerPixel * std::max<uint64_t>(width, 1));
        paint(gen);
        if (gen.Exhausted())
            ReportElementError("A shading mesh needs more work than its area allows; it is drawn in part");
        return;
    }

    const std::shared_ptr<const DeviceColorTable> colors = ParametricTable(impl, cs, rs);
    const std::vector<DeviceColor>& table = colors->colors;
    impl.GetColor(impl.GetParamStart(), req.color);
    const Common::Matrix2D to_shading = to_grid.Inverse();
    const bool extend0 = impl.IsExtendStart();
    const bool extend1 = impl.IsExtendEnd();
    if (type == Shd::ShadingImpl::e_axial_shading) {
        double x0, y0, x1, y1;
        impl.GetCoords(x0, y0, x1, y1);
        ParametricSpanGenerator<AxialSolver> gen(AxialSolver(x0, y0, x1, y1, extend0, extend1), to_shading,
                                                 table, bg, m_grid.x, m_grid.y);
        paint(gen);
    } else {
        double x0, y0, r0, x1, y1, r1;
        impl.GetCoords(x0, y0, r0, x1, y1, r1);
        ParametricSpanGenerator<RadialSolver> gen(RadialSolver(x0, y0, r0, x1, y1, r1, extend0, extend1),
                                                  to_shading, table, bg, m_grid.x, m_grid.y);
        paint(gen);
    }
}

} // namespace PDF
} // namespace vqz
