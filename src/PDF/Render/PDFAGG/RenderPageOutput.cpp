// Output set-up of a render: the buffer drawn into and the device clip.
//
// Draws straight into the caller's buffer (modes 0 and 1). Compositing into
// a buffer of the renderer's own (mode 2) is not built yet and is refused.
#include "PDF/Render/PDFAGG/RenderPage.h"

#include <algorithm>
#include <span>

#include "Common/Exception.h"
#include "PDF/Render/PDFAGG/ClipStack.h"
#include "PDF/Render/PDFAGG/FillThroughClip.h"
#include "PDF/Render/PDFAGG/PathHinter.h"
#include "PDF/Render/PDFAGG/RenderState.h"

namespace vqz {
namespace PDF {

bool RenderPage::PrepareOutput(uint8_t* buffer, int width, int height, int stride, int components,
                               int own_components, int mode, const Common::Matrix2D& matrix,
                               const Rect& clip, const double* margins, const uint8_t* cancel,
                               const int* limit)
{
    (void)own_components;
    (void)margins;
    VQZ_CHECK(mode == 0 || mode == 1, "Output mode %d is not supported yet", mode);
    VQZ_CHECK(buffer != nullptr && width > 0 && height > 0, "Bad output buffer");
    VQZ_CHECK(components == 4 || components == 5, "Output with %d components is not supported yet",
              components);
    m_rbuf.attach(buffer, static_cast<unsigned>(width), static_cast<unsigned>(height), stride);
    m_render_buffer = buffer;
    m_render_width = width;
    m_render_height = height;
    m_render_stride = stride;
    m_render_components = components;

    m_render_state->ResetForRender();
    m_render_state->SetTarget(&m_rbuf, components);
    m_render_state->SetOverprintSimulation(m_overprint_active);
    m_render_state->SetBlendCode(3);
    m_fill->SetAntiAlias(m_anti_aliasing);
    m_fill->SetCancelFlag(cancel);

    m_cancel = cancel;
    m_clip->Reset();
    m_margins_mode = false;

    Rect device = clip;
    TransformBBox(device, matrix);
    device.Normalize();
    if (limit) {
        device.x1 = std::max(device.x1, static_cast<double>(limit[0]) + 1);
        device.y1 = std::max(device.y1, static_cast<double>(limit[1]) + 1);
        device.x2 = std::min(device.x2, static_cast<double>(limit[2]));
        device.y2 = std::min(device.y2, static_cast<double>(limit[3]));
    }
    Rect box(0, 0, width, height);
    if (!Rect::Intersect(box, box, device))
        return false;
    m_clip->ClipToRect(m_ras, box);

    double q[8] = {m_quad[0].x, m_quad[0].y, m_quad[1].x, m_quad[1].y,
                   m_quad[2].x, m_quad[2].y, m_quad[3].x, m_quad[3].y};
    m_active_hinter->HintQuad(std::span<double, 8>(q));
    for (int i = 0; i < 4; ++i)
        m_quad[i] = {q[2 * i], q[2 * i + 1]};
    const QuadPoint* c = m_quad;
    const bool aligned = (c[0].x == c[3].x && c[1].x == c[2].x && c[0].y == c[1].y && c[2].y == c[3].y) ||
                         (c[0].x == c[1].x && c[2].x == c[3].x && c[0].y == c[3].y && c[1].y == c[2].y);
    if (!aligned) {
        AddQuadToRasterizer(m_ras, m_quad);
        m_clip->ClipToPath(m_ras);
    }
    return true;
}

void RenderPage::EndRender(int mode, int flag)
{
    (void)mode;
    (void)flag;
}

bool RenderPage::TryCachedResult(int, bool, int, uint8_t*, int, int, int, int)
{
    return false;
}

} // namespace PDF
} // namespace vqz
