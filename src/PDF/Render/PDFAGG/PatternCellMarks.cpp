#include "PDF/Render/PDFAGG/PatternCellMarks.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <vector>

#include "PDF/Content/Element.h"
#include "PDF/Content/GState.h"
#include "PDF/Content/IElementReader.h"
#include "PDF/Content/PatternColor.h"
#include "PDF/Content/TextMetrics.h"
#include "PDF/Render/PDFAGG/ScopeExit.h"

namespace vqz {
namespace PDF {

namespace {

bool IsFinite(const Rect& r)
{
    return std::isfinite(r.x1) && std::isfinite(r.y1) && std::isfinite(r.x2) && std::isfinite(r.y2);
}

// What of `r` lies within `s` (both normalised), kept when they only touch:
// a box of no width (a level hairline) still marks. False when they do not
// meet.
bool Within(Rect& r, const Rect& s)
{
    r = Rect(std::max(r.x1, s.x1), std::max(r.y1, s.y1), std::min(r.x2, s.x2), std::min(r.y2, s.y2));
    return r.x1 <= r.x2 && r.y1 <= r.y2;
}

// The box of a path element's points in pattern space; with `stroke`,
// widened by what its stroke can reach beyond them: half the line width,
// times the mitre limit where a mitre join can reach out, times the
// square root of 2 where a square cap ends a slanted segment. False for a
// path without points.
bool PathBox(const Element& e, bool stroke, Rect& out)
{
    double x1, y1, x2, y2;
    const uint8_t* ops = e.GetPathOperators();
    const int op_count = e.GetPathOperatorCount();
    const double* points = e.GetPathPoints();
    const int point_count = e.GetPathPointCount();
    if (!GetPathBBox(points, point_count, x1, y1, x2, y2, ops, op_count))
        return false;
    const GState* gs = e.GetGState();
    if (stroke && gs != nullptr) {
        const double w = std::fabs(gs->GetLineWidth());
        // Along the axes a square cap reaches half the width beyond the end
        // and a right-angled mitre half the width beyond the corner; a turn
        // of 180 degrees passes any mitre limit and is bevelled.
        const bool level = IsAxisAlignedPath(points, point_count, ops, op_count);
        const bool one_segment = op_count == 2 && ops[0] == Element::e_moveto && ops[1] == Element::e_lineto;
        double reach = 1;
        if (gs->GetLineCap() == 2 && !level)
            reach = std::sqrt(2.0);
        if (gs->GetLineJoin() == 0 && !level && !one_segment)
            reach = std::max(reach, std::fabs(gs->GetMiterLimit()));
        const double h = w * reach / 2;
        x1 -= h;
        y1 -= h;
        x2 += h;
        y2 += h;
    }
    out = Rect(x1, y1, x2, y2).Transform(e.GetCTM());
    return true;
}

} // namespace

PatternCellMarks::Marks PatternCellMarks::Measure(IElementReader& source)
{
    Marks marks;
    marks.any = false;
    bool unbounded = false;
    // The box of the clip paths in force (none: `clipped` false), and those
    // of the enclosing q levels.
    struct Clip {
        bool clipped = false;
        Rect box;
    };
    Clip clip;
    std::vector<Clip> saved;
    const auto mark = [&](Rect r) {
        r.Normalize();
        if (clip.clipped && !Within(r, clip.box))
            return;
        if (!IsFinite(r)) {
            unbounded = true;
            return;
        }
        if (!marks.any)
            marks.box = r;
        marks.box = Rect(std::min(marks.box.x1, r.x1), std::min(marks.box.y1, r.y1), std::max(marks.box.x2, r.x2),
                         std::max(marks.box.y2, r.y2));
        marks.any = true;
    };
    // Content that paints whatever the clip leaves.
    const auto mark_clip = [&] {
        if (clip.clipped)
            mark(clip.box);
        else
            unbounded = true;
    };
    while (Element* e = source.Next()) {
        switch (e->GetType()) {
        case Element::e_group_begin:
            saved.push_back(clip);
            break;
        case Element::e_group_end:
            if (!saved.empty()) {
                clip = saved.back();
                saved.pop_back();
            }
            break;
        case Element::e_path: {
            Rect r;
            if ((e->IsFilled() || e->IsStroked()) && PathBox(*e, e->IsStroked(), r))
                mark(r);
            // The clip takes effect after the path is painted.
            if (e->IsClippingPath() && PathBox(*e, false, r)) {
                r.Normalize();
                if (!clip.clipped)
                    clip.box = r;
                else if (!Within(clip.box, r))
                    clip.box = Rect(0, 0, -1, -1);  // nothing shows
                clip.clipped = true;
            }
            break;
        }
        case Element::e_image:
        case Element::e_inline_image:
        case Element::e_form: {
            // A form draws within its /BBox; without one it is unbounded.
            Rect r;
            if (e->GetBBox(r))
                mark(r);
            else
                unbounded = true;
            break;
        }
        case Element::e_shading: {
            // A shading paints the clip, within its own /BBox when it has one.
            Rect r;
            if (e->GetBBox(r))
                mark(r);
            else
                mark_clip();
            break;
        }
        case Element::e_text: {
            // Invisible text and text that only clips mark nothing.
            const GState* gs = e->GetGState();
            const int mode = gs != nullptr ? gs->GetTextRenderMode() : 0;
            if (mode != 3 && mode != 7)
                mark_clip();
            break;
        }
        default:
            break;
        }
    }
    if (unbounded) {
        marks.any = true;
        marks.bounded = false;
        marks.box = Rect();
    } else {
        marks.bounded = marks.any;
    }
    return marks;
}

PatternCellMarks::Marks PatternCellMarks::Find(IElementReader& source, GState* gs, bool fill)
{
    const PatternColor& pattern = fill ? gs->GetFillPattern() : gs->GetStrokePattern();
    const SDF::Obj* key = pattern.GetSDFObj();
    const bool keep = key != nullptr && pattern.GetLevelIndex() <= 0;
    if (keep) {
        const auto found = m_kept.find(key);
        if (found != m_kept.end())
            return found->second;
    }
    Marks marks;
    try {
        source.PatternBegin(gs, fill, true);
        ScopeExit end([&] { source.End(); });
        marks = Measure(source);
    } catch (const std::exception&) {
        // Content that cannot be read through is drawn as it is, within the
        // /BBox; what fails is reported where the cells are drawn.
        marks = Marks();
    }
    if (keep)
        m_kept.emplace(key, marks);
    return marks;
}

bool PatternCellMarks::CutCell(Rect& cell, const Marks& marks, double margin_x, double margin_y)
{
    if (!marks.any)
        return false;
    if (!marks.bounded || !std::isfinite(margin_x) || !std::isfinite(margin_y))
        return true;
    Rect reach(marks.box.x1 - margin_x, marks.box.y1 - margin_y, marks.box.x2 + margin_x, marks.box.y2 + margin_y);
    // Marks outside the /BBox are clipped away.
    if (!Within(reach, cell) || !(reach.x2 > reach.x1) || !(reach.y2 > reach.y1))
        return false;
    cell = reach;
    return true;
}

} // namespace PDF
} // namespace vqz
