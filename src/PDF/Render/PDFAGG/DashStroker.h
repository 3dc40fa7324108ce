// Strokes the dashes of a DashGenerator into the page rasterizer: each dash
// with its caps, as a polyline of its own, its outline taken through a
// transform (to the target's pixels) as it comes.
#pragma once

#include <cstddef>

#include <agg_vcgen_stroke.h>

#include "PDF/Render/PDFAGG/AggTypes.h"
#include "PDF/Render/PDFAGG/DashGenerator.h"

namespace vqz {
namespace PDF {

// Strokes each dash it is handed (in the path's space) with `stroker`, set
// up by the caller, and adds its outline, through `mtx` (anything with the
// library's transform(x, y)), to `ras`. Borrows all three.
template <class Transform>
class DashStroker final : public DashGenerator::Sink {
public:
    DashStroker(agg::vcgen_stroke& stroker, const Transform& mtx, Rasterizer& ras)
        : m_stroker(stroker), m_mtx(mtx), m_ras(ras)
    {
    }
    void Dash(const DashGenerator::Point* points, size_t count) override
    {
        m_stroker.remove_all();
        m_stroker.add_vertex(points[0].x, points[0].y, agg::path_cmd_move_to);
        for (size_t i = 1; i < count; ++i)
            m_stroker.add_vertex(points[i].x, points[i].y, agg::path_cmd_line_to);
        m_stroker.rewind(0);
        double x = 0, y = 0;
        for (unsigned cmd; !agg::is_stop(cmd = m_stroker.vertex(&x, &y));) {
            m_mtx.transform(&x, &y);
            m_ras.add_vertex(x, y, cmd);
        }
    }

private:
    agg::vcgen_stroke& m_stroker;
    const Transform& m_mtx;
    Rasterizer& m_ras;
};

} // namespace PDF
} // namespace vqz
