#include "PDF/Shading/PatchShading.h"

#include <algorithm>
#include <cmath>
#include <queue>
#include <utility>

#include "Common/Exception.h"
#include "Common/NearlyEqual.h"
#include "PDF/Shading/CoonsPatch.h"
#include "PDF/Shading/MeshStreamReader.h"
#include "PDF/Shading/TensorPatch.h"

namespace vqz {
namespace PDF {
namespace Shd {

namespace {

// Coons points that a patch with edge flag 1, 2 or 3 takes from the previous
// patch as its p0 to p3, and the corner colours as its c0 and c1.
constexpr int kCoonsShared[3][4] = {{3, 4, 5, 6}, {6, 7, 8, 9}, {9, 10, 11, 0}};
// The same for tensor patches, as grid elements 4i + j of P[i][j].
constexpr int kTensorShared[3][4] = {{3, 7, 11, 15}, {15, 14, 13, 12}, {12, 8, 4, 0}};
constexpr int kColorsShared[3][2] = {{1, 2}, {2, 3}, {3, 0}};

// Tensor grid elements in stream order; with edge flag 1 to 3 the stream
// holds the last twelve.
constexpr int kTensorOrder[16] = {0, 1, 2, 3, 7, 11, 15, 14, 13, 12, 8, 4, 5, 6, 10, 9};

// A record of the patch kind, with its corner colours zeroed at `comps`
// components, so that what a patch does not read is 0.
std::unique_ptr<ShadingPatch> NewPatch(bool tensor, int comps) {
    std::unique_ptr<ShadingPatch> patch;
    if (tensor)
        patch = std::make_unique<TensorPatch>();
    else
        patch = std::make_unique<CoonsPatch>();
    patch->m_nComps = comps;
    for (ColorValue& color : patch->m_colors) {
        color.Resize(comps);
        for (int i = 0; i < comps; ++i)
            color[i] = 0.0;
    }
    return patch;
}

} // namespace

PatchShading::~PatchShading() = default;

void PatchShading::GetGouraudMeshes(std::vector<GouraudMesh>& out,
                                    const Common::Matrix2D& device, const Rect& clip,
                                    double tolerance, bool anti_alias) {
    std::lock_guard<std::recursive_mutex> lock(GetMutex());
    // Exact comparisons: a NaN counts as a change.
    const bool tol_changed = !(tolerance == m_key_tolerance);
    const bool scale_changed = !(device.m_a == m_key_matrix.m_a && device.m_d == m_key_matrix.m_d);
    const bool place_changed = !(device.m_b == m_key_matrix.m_b &&
                                 device.m_c == m_key_matrix.m_c &&
                                 device.m_h == m_key_matrix.m_h && device.m_v == m_key_matrix.m_v);
    const bool clip_changed = !m_key_clip.ApproxEqual(clip);
    const bool aa_changed = anti_alias != m_key_anti_alias;
    m_key_matrix = device;
    m_key_clip = clip;
    m_key_tolerance = tolerance;
    m_key_anti_alias = anti_alias;
    out.clear();
    try {
        if (!m_built) {
            // Every grid is made for the first key, and again after a
            // build that failed.
            Parse();
            BuildMeshes(true);
        } else if (tol_changed || scale_changed || aa_changed) {
            BuildMeshes(true);
        } else if (place_changed || clip_changed) {
            BuildMeshes(false);
        }
        m_built = true;
    } catch (...) {
        m_built = false;
        throw;
    }
    for (const auto& patch : m_patches)
        if (patch->m_active)
            out.push_back(patch->GetMesh());
}

namespace {

// Most parameter values along u or along v of a patch whose device box is
// `box`: an edge never needs more than about one per device unit, and a
// patch of huge or non-finite size is still cut into a bounded grid.
size_t EdgeValueCap(const Rect& box) {
    const double extent = std::max(box.Width(), box.Height());
    return extent < 504 ? 9 + static_cast<size_t>(extent) : 513;
}

// Most cells of a patch whose device box is `box`: some per device pixel,
// within fixed bounds.
size_t CellBudget(const Rect& box) {
    const double area = box.Width() * box.Height();
    constexpr size_t kMin = 256, kMax = size_t{1} << 18;
    return area < kMax / 4 ? std::max(kMin, 4 * static_cast<size_t>(area)) : kMax;
}

} // namespace

void PatchShading::BuildMeshes(bool full) {
    std::lock_guard<std::recursive_mutex> lock(GetMutex());
    const double threshold = m_key_anti_alias ? 1.0 : -1.0;
    for (const auto& item : m_patches) {
        ShadingPatch& patch = *item;
        patch.m_matrix = m_key_matrix;
        patch.m_clip = m_key_clip;
        patch.m_colourTolerance = kColourTolerance;
        bool tiny = false;
        if (!patch.IsPatchVisible(tiny)) {
            patch.m_active = false;
            if (full)
                patch.ClearMesh();
            continue;
        }
        patch.m_active = true;
        bool reorder = true;
        if (full || patch.m_cells.empty()) {
            Rect box;
            patch.GetBBox(box);
            patch.m_cellBudget = CellBudget(box);
            SubdPatchEdges(patch, tiny);
            patch.BuildCellGrid(true);
            ++m_grid_builds;
            patch.m_allVisible = false;
        } else {
            // Cells already ordered stay so while they were all visible.
            reorder = !patch.m_allVisible;
        }
        patch.m_allVisible = true;
        if (m_key_anti_alias && reorder)
            patch.OrderSelfOverlap(threshold);
        patch.EmitTriangles();
    }
}

void PatchShading::SubdPatchEdges(ShadingPatch& patch, bool tiny) {
    std::lock_guard<std::recursive_mutex> lock(GetMutex());
    patch.ClearMesh();
    if (tiny) {
        patch.m_uValues = {0.0, 1.0};
        patch.m_vValues = {0.0, 1.0};
        return;
    }
    const ColorSpace cs = GetColorSpace();
    const bool indexed = cs.GetType() == ColorSpace::e_indexed;
    const ColorSpace rgb_from = indexed ? cs.GetBaseColorSpace() : cs;
    const Common::Matrix2D& m = m_key_matrix;
    Rect box;
    patch.GetBBox(box);
    const size_t cap = EdgeValueCap(box);
    const int n = patch.m_nComps;

    // Edges 0 and 1 run along u at v = 0 and v = 1, edges 2 and 3 along v
    // at u = 0 and u = 1; the second of each pair refines the values the
    // first one found.
    struct EdgeRun {
        bool along_u;
        bool seed;
        double su, sv, eu, ev;
    };
    static constexpr EdgeRun kEdges[4] = {{true, true, 0, 0, 1, 0},
                                          {true, false, 0, 1, 1, 1},
                                          {false, true, 0, 0, 0, 1},
                                          {false, false, 1, 0, 1, 1}};
    using Interval = std::pair<double, double>;
    const auto longer = [](const Interval& a, const Interval& b) {
        return a.second - a.first < b.second - b.first;
    };
    PatchPoint start, end;
    ColorValue start_rgb, end_rgb;
    for (const EdgeRun& edge : kEdges) {
        std::set<double>& values = edge.along_u ? patch.m_uValues : patch.m_vValues;
        std::priority_queue<Interval, std::vector<Interval>, decltype(longer)> queue(longer);
        if (edge.seed) {
            values = {0.0, 1.0};
            queue.emplace(0.0, 1.0);
        } else {
            for (auto it = values.begin(); it != values.end() && std::next(it) != values.end();
                 ++it)
                queue.emplace(*it, *std::next(it));
        }
        const auto eval = [&](PatchPoint& p, double t) {
            patch.Evaluate(p, edge.su + t * (edge.eu - edge.su), edge.sv + t * (edge.ev - edge.sv),
                           n, true, true);
        };
        const auto pixel = [&](const PatchPoint& p, double& x, double& y) {
            x = p.x, y = p.y;
            m.Mult(x, y);
            x = std::trunc(x), y = std::trunc(y);
        };
        eval(start, 0.0);
        eval(end, 1.0);
        double x0, y0, x1, y1;
        pixel(start, x0, y0);
        pixel(end, x1, y1);
        const bool same_pixel = x0 == x1 && y0 == y1;
        size_t limit = 0;
        if (same_pixel) {
            const double extent = edge.along_u ? box.Width() : box.Height();
            if (!(extent > 0))
                return;  // later edges are neither seeded nor refined
            const double steps = std::floor(extent / m_key_tolerance);
            limit = steps < double(cap) ? static_cast<size_t>(steps) : cap;
        }
        while (!queue.empty()) {
            const auto [t0, t1] = queue.top();
            queue.pop();
            eval(start, t0);
            eval(end, t1);
            bool split = false;
            if (same_pixel) {
                if (values.size() > limit + 1)
                    break;
                rgb_from.Convert2RGB(start.color, start_rgb);
                rgb_from.Convert2RGB(end.color, end_rgb);
                for (int i = 0; i < 3 && !split; ++i) {
                    const double a = start_rgb[i], b = end_rgb[i];
                    if (!(a >= 0 && a <= 1 && b >= 0 && b <= 1))
                        throw Common::Exception::Format(
                            "str_color.c[i]>=0 && str_color.c[i]<=1 && end_color.c[i]>=0 && "
                            "end_color.c[i]<=1",
                            __LINE__, "PatchShading", VQZ_FUNCTION_NAME, "Color value invalid");
                    split = std::fabs(a - b) > kColourTolerance;
                }
            } else {
                double chord = 0, deviation = 0;
                patch.EvalEdgeDistortion(chord, deviation, start, end,
                                         edge.su + t0 * (edge.eu - edge.su),
                                         edge.sv + t0 * (edge.ev - edge.sv),
                                         edge.su + t1 * (edge.eu - edge.su),
                                         edge.sv + t1 * (edge.ev - edge.sv));
                split = deviation >= m_key_tolerance || chord >= 0.5;
            }
            // An edge that never straightens (non-finite points) stops at
            // the cap.
            if (!split || Common::NearlyEqual(t0, t1) || values.size() >= cap)
                continue;
            const double mid = (t0 + t1) * 0.5;
            queue.emplace(t0, mid);
            queue.emplace(mid, t1);
            values.insert(mid);
        }
    }
}

void PatchShading::ParsePatches(bool tensor) {
    std::lock_guard<std::recursive_mutex> lock(GetMutex());
    const int type = tensor ? 7 : 6;
    MeshStreamReader reader(Dict(), m_base_cs, type);
    m_nComps = reader.GetComponentCount();
    m_patches.clear();
    m_patches.reserve(100);

    // What a first patch with a non-zero edge flag shares: all zero.
    const std::unique_ptr<ShadingPatch> blank = NewPatch(tensor, m_nComps);
    // A patch joins the list once it is read whole: damage in the data
    // leaves the patches before it.
    NoteDamage(reader.ReadRecords([&] {
        const ShadingPatch& prev = m_patches.empty() ? *blank : *m_patches.back();
        std::unique_ptr<ShadingPatch> record = NewPatch(tensor, m_nComps);
        ShadingPatch& patch = *record;

        const uint32_t flag = reader.ReadFlag();
        if (flag > 3)
            VQZ_THROW("Invalid edge flag in type %d shading", type);
        int first_point = 0;  // of the stream's points
        int first_color = 0;
        if (flag != 0) {
            const int(&shared)[4] = (tensor ? kTensorShared : kCoonsShared)[flag - 1];
            for (int k = 0; k < 4; ++k) {
                const int to = tensor ? kTensorOrder[k] : k;
                if (tensor) {
                    auto& dst = static_cast<TensorPatch&>(patch);
                    const auto& src = static_cast<const TensorPatch&>(prev);
                    dst.m_px[to] = src.m_px[shared[k]];
                    dst.m_py[to] = src.m_py[shared[k]];
                } else {
                    patch.m_x[to] = prev.m_x[shared[k]];
                    patch.m_y[to] = prev.m_y[shared[k]];
                }
            }
            patch.m_colors[0] = prev.m_colors[kColorsShared[flag - 1][0]];
            patch.m_colors[1] = prev.m_colors[kColorsShared[flag - 1][1]];
            first_point = 4;
            first_color = 2;
        }
        const int points = tensor ? 16 : 12;
        for (int k = first_point; k < points; ++k) {
            if (tensor) {
                auto& dst = static_cast<TensorPatch&>(patch);
                reader.ReadPoint(dst.m_px[kTensorOrder[k]], dst.m_py[kTensorOrder[k]]);
            } else {
                reader.ReadPoint(patch.m_x[k], patch.m_y[k]);
            }
        }
        for (int k = first_color; k < 4; ++k)
            reader.ReadColor(patch.m_colors[k]);
        m_patches.push_back(std::move(record));
    }));
}

} // namespace Shd
} // namespace PDF
} // namespace vqz
