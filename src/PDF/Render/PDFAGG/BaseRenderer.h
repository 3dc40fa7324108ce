// The base renderer of a fill: over the whole output, or in margins mode
// only over the strips along its edges. Calls f(renderer) with the library's
// renderer_base or renderer_mclip over the renderer's pixel format.
#pragma once

#include "PDF/Render/PDFAGG/IntRect.h"
#include "PDF/Render/PDFAGG/PixFmt.h"
#include "PDF/Render/PDFAGG/RenderState.h"

#include <agg_renderer_base.h>
#include <agg_renderer_mclip.h>

#include <vector>

namespace vqz {
namespace PDF {

template <class F>
void WithBaseRenderer(agg::rendering_buffer& rbuf, int components, RenderState& state,
                      const std::vector<IntRect>* strips, F&& f)
{
    PixFmt pixf(rbuf, components, state);
    if (strips) {
        agg::renderer_mclip<PixFmt> ren(pixf);
        for (const IntRect& r : *strips)
            ren.add_clip_box(r.x1, r.y1, r.x2, r.y2);
        f(ren);
        return;
    }
    agg::renderer_base<PixFmt> ren(pixf);
    f(ren);
}

} // namespace PDF
} // namespace vqz
