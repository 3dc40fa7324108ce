// Boolean operations on anti-aliased scanline shapes, and rendering of a
// rasterized shape, with the caller's cancel byte.
//
// The row combination (span combiners and coverage formulas) is the
// anti-aliasing library's; the shape loops are ours: they test the cancel
// byte once per row step (after the first), and intersection seeks a stored
// operand (ScanlineStorage) to the needed row instead of sweeping every row.
//
// Outputs follow the library's renderer interface: prepare() once, then
// render(scanline) per row. A ScanlineStorage is such an output (then pass no
// cancel flag, so that a stored shape is never left half-built), and so are
// the renderers of ScanlineRenderers.h.
#pragma once

#include "PDF/Render/PDFAGG/AggTypes.h"
#include "PDF/Render/PDFAGG/ScanlineStorage.h"

#include <agg_basics.h>
#include <agg_scanline_boolean_algebra.h>

#include <cstdint>
#include <cstdlib>

namespace vqz {
namespace PDF {

// Operation codes, numbered as the library's sbool_op_e.
enum ShapeOp : int {
    e_shape_or = 0,
    e_shape_and = 1,
    e_shape_xor = 2,
    e_shape_xor_saddle = 3,
    e_shape_xor_abs_diff = 4,
    e_shape_a_minus_b = 5,
    e_shape_b_minus_a = 6
};

namespace ShapeDetail {

template <class Gen>
inline void Seek(Gen&, int)
{
}
inline void Seek(ScanlineStorage& s, int y)
{
    s.SeekScanline(y);
}

template <class Gen>
agg::rect_i Bounds(const Gen& g)
{
    return agg::rect_i(g.min_x(), g.min_y(), g.max_x(), g.max_y());
}

} // namespace ShapeDetail

// Intersection of two shapes; rows are rendered through `combine`.
template <class Gen1, class Gen2, class SL1, class SL2, class SL, class Ren, class Combine>
void IntersectShapes(Gen1& sg1, Gen2& sg2, SL1& sl1, SL2& sl2, SL& sl, Ren& ren, Combine combine, CancelFlag cancel)
{
    if (!sg1.rewind_scanlines())
        return;
    if (!sg2.rewind_scanlines())
        return;
    const agg::rect_i ir = agg::intersect_rectangles(ShapeDetail::Bounds(sg1), ShapeDetail::Bounds(sg2));
    if (!ir.is_valid())
        return;
    sl.reset(ir.x1, ir.x2);
    sl1.reset(sg1.min_x(), sg1.max_x());
    sl2.reset(sg2.min_x(), sg2.max_x());
    if (!sg1.sweep_scanline(sl1))
        return;
    if (!sg2.sweep_scanline(sl2))
        return;
    ren.prepare();
    do {
        while (sl1.y() < sl2.y()) {
            ShapeDetail::Seek(sg1, sl2.y());
            if (!sg1.sweep_scanline(sl1))
                return;
        }
        while (sl2.y() < sl1.y()) {
            ShapeDetail::Seek(sg2, sl1.y());
            if (!sg2.sweep_scanline(sl2))
                return;
        }
        if (sl1.y() == sl2.y()) {
            agg::sbool_intersect_scanlines(sl1, sl2, sl, combine);
            if (sl.num_spans()) {
                sl.finalize(sl1.y());
                ren.render(sl);
            }
            if (!sg1.sweep_scanline(sl1))
                return;
            if (!sg2.sweep_scanline(sl2))
                return;
        }
    } while (!IsCancelled(cancel));
}

// Union-like operations (union and the exclusive-or variants): rows of one
// operand alone are rendered alone.
template <class Gen1, class Gen2, class SL1, class SL2, class SL, class Ren, class Add1, class Add2, class Combine>
void UniteShapes(Gen1& sg1, Gen2& sg2, SL1& sl1, SL2& sl2, SL& sl, Ren& ren, Add1 add1, Add2 add2, Combine combine,
                 CancelFlag cancel)
{
    bool flag1 = sg1.rewind_scanlines();
    bool flag2 = sg2.rewind_scanlines();
    if (!flag1 && !flag2)
        return;
    agg::rect_i ur(1, 1, 0, 0);
    if (flag1)
        ur = ShapeDetail::Bounds(sg1);
    if (flag2)
        ur = flag1 ? agg::unite_rectangles(ur, ShapeDetail::Bounds(sg2)) : ShapeDetail::Bounds(sg2);
    if (!ur.is_valid())
        return;
    ren.prepare();
    sl.reset(ur.x1, ur.x2);
    if (flag1) {
        sl1.reset(sg1.min_x(), sg1.max_x());
        flag1 = sg1.sweep_scanline(sl1);
    }
    if (flag2) {
        sl2.reset(sg2.min_x(), sg2.max_x());
        flag2 = sg2.sweep_scanline(sl2);
    }
    while (flag1 || flag2) {
        if (flag1 && flag2) {
            if (sl1.y() == sl2.y()) {
                agg::sbool_unite_scanlines(sl1, sl2, sl, add1, add2, combine);
                if (sl.num_spans()) {
                    sl.finalize(sl1.y());
                    ren.render(sl);
                }
                flag1 = sg1.sweep_scanline(sl1);
                flag2 = sg2.sweep_scanline(sl2);
            } else if (sl1.y() < sl2.y()) {
                agg::sbool_add_spans_and_render(sl1, sl, ren, add1);
                flag1 = sg1.sweep_scanline(sl1);
            } else {
                agg::sbool_add_spans_and_render(sl2, sl, ren, add2);
                flag2 = sg2.sweep_scanline(sl2);
            }
        } else {
            if (flag1) {
                agg::sbool_add_spans_and_render(sl1, sl, ren, add1);
                flag1 = sg1.sweep_scanline(sl1);
            }
            if (flag2) {
                agg::sbool_add_spans_and_render(sl2, sl, ren, add2);
                flag2 = sg2.sweep_scanline(sl2);
            }
        }
        if (IsCancelled(cancel))
            return;
    }
}

// Subtraction: sg1 (the minuend) without sg2.
template <class Gen1, class Gen2, class SL1, class SL2, class SL, class Ren, class Add1, class Combine>
void SubtractShapes(Gen1& sg1, Gen2& sg2, SL1& sl1, SL2& sl2, SL& sl, Ren& ren, Add1 add1, Combine combine,
                    CancelFlag cancel)
{
    if (!sg1.rewind_scanlines())
        return;
    bool flag2 = sg2.rewind_scanlines();
    sl.reset(sg1.min_x(), sg1.max_x());
    sl1.reset(sg1.min_x(), sg1.max_x());
    if (flag2)
        sl2.reset(sg2.min_x(), sg2.max_x());
    if (!sg1.sweep_scanline(sl1))
        return;
    if (flag2)
        flag2 = sg2.sweep_scanline(sl2);
    ren.prepare();
    agg::sbool_add_span_empty<SL2, SL> add2;
    bool flag1 = true;
    do {
        while (flag2 && sl2.y() < sl1.y()) {
            flag2 = sg2.sweep_scanline(sl2);
            if (IsCancelled(cancel))
                return;
        }
        if (flag2 && sl2.y() == sl1.y()) {
            agg::sbool_unite_scanlines(sl1, sl2, sl, add1, add2, combine);
            if (sl.num_spans()) {
                sl.finalize(sl1.y());
                ren.render(sl);
            }
        } else {
            agg::sbool_add_spans_and_render(sl1, sl, ren, add1);
        }
        flag1 = sg1.sweep_scanline(sl1);
    } while (flag1 && !IsCancelled(cancel));
}

// The seven operations by code, anti-aliased coverage. An unknown code does
// nothing.
template <class Gen1, class Gen2, class SL1, class SL2, class SL, class Ren>
void CombineShapes(int op, Gen1& sg1, Gen2& sg2, SL1& sl1, SL2& sl2, SL& sl, Ren& ren, CancelFlag cancel)
{
    switch (op) {
    case e_shape_or:
        UniteShapes(sg1, sg2, sl1, sl2, sl, ren, agg::sbool_add_span_aa<SL1, SL>(),
                    agg::sbool_add_span_aa<SL2, SL>(), agg::sbool_unite_spans_aa<SL1, SL2, SL>(), cancel);
        break;
    case e_shape_and:
        IntersectShapes(sg1, sg2, sl1, sl2, sl, ren, agg::sbool_intersect_spans_aa<SL1, SL2, SL>(), cancel);
        break;
    case e_shape_xor:
        UniteShapes(sg1, sg2, sl1, sl2, sl, ren, agg::sbool_add_span_aa<SL1, SL>(),
                    agg::sbool_add_span_aa<SL2, SL>(),
                    agg::sbool_xor_spans_aa<SL1, SL2, SL, agg::sbool_xor_formula_linear<>>(), cancel);
        break;
    case e_shape_xor_saddle:
        UniteShapes(sg1, sg2, sl1, sl2, sl, ren, agg::sbool_add_span_aa<SL1, SL>(),
                    agg::sbool_add_span_aa<SL2, SL>(),
                    agg::sbool_xor_spans_aa<SL1, SL2, SL, agg::sbool_xor_formula_saddle<>>(), cancel);
        break;
    case e_shape_xor_abs_diff:
        UniteShapes(sg1, sg2, sl1, sl2, sl, ren, agg::sbool_add_span_aa<SL1, SL>(),
                    agg::sbool_add_span_aa<SL2, SL>(),
                    agg::sbool_xor_spans_aa<SL1, SL2, SL, agg::sbool_xor_formula_abs_diff>(), cancel);
        break;
    case e_shape_a_minus_b:
        SubtractShapes(sg1, sg2, sl1, sl2, sl, ren, agg::sbool_add_span_aa<SL1, SL>(),
                       agg::sbool_subtract_spans_aa<SL1, SL2, SL>(), cancel);
        break;
    case e_shape_b_minus_a:
        SubtractShapes(sg2, sg1, sl2, sl1, sl, ren, agg::sbool_add_span_aa<SL2, SL>(),
                       agg::sbool_subtract_spans_aa<SL2, SL1, SL>(), cancel);
        break;
    default:
        break;
    }
}

// Renders every row of a rasterizer; after each row the cancel byte is
// tested, so the first row is drawn even when it is already set.
template <class Ras, class SL, class Ren>
void RenderScanlines(Ras& ras, SL& sl, Ren& ren, CancelFlag cancel)
{
    if (!ras.rewind_scanlines())
        return;
    if constexpr (requires { ren.PrefetchRows(0, 0, 0, 0); })
        ren.PrefetchRows(ras.min_x(), ras.min_y(), ras.max_x(), ras.max_y());
    // A rectangle's rows go to a renderer that takes runs without being put
    // into the scanline first (the same covers on the same pixels).
    if constexpr (requires {
                      ras.IsDirectRectangle();
                      ren.RenderRun(0, 0, 0u, 0u);
                  }) {
        if (ras.IsDirectRectangle()) {
            ren.prepare();
            ras.ForEachRectangleRow([&](int y, const auto* runs, int count) {
                for (int i = 0; i < count; ++i)
                    ren.RenderRun(y, runs[i].x, runs[i].len, runs[i].alpha);
                return !IsCancelled(cancel);
            });
            return;
        }
    }
    // A shape that holds its rows as cover arrays (a text run's coverage)
    // hands each row whole to a renderer that takes them: zero covers paint
    // nothing, so the pixels are those of its swept spans.
    if constexpr (requires {
                      ras.ForEachCoverRow([](int, int, unsigned, const uint8_t*) { return true; });
                      ren.RenderCovers(0, 0, 0u, static_cast<const uint8_t*>(nullptr));
                  }) {
        ren.prepare();
        ras.ForEachCoverRow([&](int y, int x, unsigned len, const uint8_t* covers) {
            ren.RenderCovers(y, x, len, covers);
            return !IsCancelled(cancel);
        });
        return;
    }
    sl.reset(ras.min_x(), ras.max_x());
    ren.prepare();
    while (ras.sweep_scanline(sl)) {
        ren.render(sl);
        if (IsCancelled(cancel))
            return;
    }
}

// Copies every row of src into dst (emptied first).
template <class SL>
void CopyShape(ScanlineStorage& src, ScanlineStorage& dst, SL& sl)
{
    dst.prepare();
    if (!src.rewind_scanlines())
        return;
    sl.reset(src.min_x(), src.max_x());
    while (src.sweep_scanline(sl))
        dst.render(sl);
}

} // namespace PDF
} // namespace vqz
