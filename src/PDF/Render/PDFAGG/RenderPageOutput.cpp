// The page renderer's output: where it draws, the device clip of the page,
// and how the result reaches the caller's buffer.
#include <algorithm>
#include <cstdint>
#include <span>

#include "Common/Exception.h"
#include "PDF/Render/PDFAGG/ClipStack.h"
#include "PDF/Render/PDFAGG/FillThroughClip.h"
#include "PDF/Render/PDFAGG/LayerBudget.h"
#include "PDF/Render/PDFAGG/PathHinter.h"
#include "PDF/Render/PDFAGG/RenderPage.h"
#include "PDF/Render/PDFAGG/RenderState.h"

namespace vqz {
namespace PDF {

namespace {

// Half a pixel of slack: a page drawn at once may map its edge a hair past
// its last row.
constexpr double kBandSlack = 0.5;

// The render state's plates as the composite reads them.
class RenderStatePlates : public PlateSource {
public:
    explicit RenderStatePlates(RenderState& rs) : m_rs(rs) {}
    // A null or empty plate list gives false before the render state is asked, so its tables are
    // built only when there are plates to compose.
    bool PreparePlateTables(int32_t mode) override {
        const PlateList* plates = m_rs.GetPlateList();
        return plates && !plates->empty() && m_rs.PreparePlateTables(mode);
    }
    bool ComposePlatesPixel(uint8_t* out, size_t index, uint8_t alpha) override {
        return m_rs.ComposePlatesPixel(out, index, alpha);
    }

private:
    RenderState& m_rs;
};

// An axis-aligned rectangle, corners in either order around it.
bool IsAxisAligned(const QuadPoint q[4]) {
    // The corners run around the rectangle, so either the side from corner 0 to corner 1 is
    // horizontal, as in (0,0) (10,0) (10,5) (0,5), or it is vertical, as on a page turned by 90
    // degrees. The comparison is exact: a quad off by a rounding error counts as rotated and is
    // clipped as a path.
    const bool unrotated = q[0].y == q[1].y && q[1].x == q[2].x && q[2].y == q[3].y &&
                           q[3].x == q[0].x;
    const bool turned = q[0].x == q[1].x && q[1].y == q[2].y && q[2].x == q[3].x &&
                        q[3].y == q[0].y;
    return unrotated || turned;
}

} // namespace

// The first two limits name the last column and row outside the area, the other two its far edges.
// With limits 9, 9, 50, 50 the box is cut to 10..50 both ways. The box must be normalized first,
// since each edge is cut by its own side. A null limit leaves it alone.
void RenderPage::CutToLimit(Rect& device, const int* limit)
{
    if (!limit)
        return;
    device.x1 = std::max(device.x1, static_cast<double>(limit[0]) + 1);
    device.y1 = std::max(device.y1, static_cast<double>(limit[1]) + 1);
    device.x2 = std::min(device.x2, static_cast<double>(limit[2]));
    device.y2 = std::min(device.y2, static_cast<double>(limit[3]));
}

// Modes 0 and 1 draw straight into the caller's buffer. Mode 2 draws into the output's own buffer,
// which UpdateTarget later brings to the caller's. False means there is nothing to draw, but by
// the last such return the target and render state have already been set up for this call. m_quad
// must hold the page's corners beforehand.
bool RenderPage::PrepareOutput(uint8_t* buffer, int width, int height, int stride, int components,
                               int own_components, int mode, const Common::Matrix2D& matrix,
                               const Rect& clip, const double* margins, const uint8_t* cancel,
                               const int* limit) {
    // Nothing can be drawn without a buffer whose rows hold their pixels.
    if (!buffer || width <= 0 || height <= 0 || components <= 0)
        return false;
    const int64_t row_bytes = static_cast<int64_t>(width) * components;
    // A stride of 0 stands for tightly packed rows: 100 pixels of 4 components give 400. If that
    // does not fit an int, the stride stays 0 and the next test refuses it.
    if (stride == 0 && row_bytes <= INT32_MAX)
        stride = static_cast<int>(row_bytes);
    // Rows may run upwards in memory, so the size of the stride counts and not its sign. It is
    // widened before it is negated because the lowest int has no positive counterpart.
    if ((stride < 0 ? -static_cast<int64_t>(stride) : stride) < row_bytes)
        return false;

    // The caller target is read by progressive updates under the lock.
    m_output.LockSignalled();
    m_output.SetTarget({buffer, width, height, stride, components});
    m_output.Unlock();
    switch (mode) {
    case 0:
    case 1:
        // The own buffer is freed under the lock: a progressive update that
        // began before the last render ended may still read it.
        m_output.LockSignalled();
        m_rbuf.attach(buffer, static_cast<unsigned>(std::max(width, 0)),
                      static_cast<unsigned>(std::max(height, 0)), stride);
        m_output.FreeOwnBuffer();
        m_output.Unlock();
        m_render_state->GetPlateList()->clear();
        m_render_buffer = buffer;
        m_render_width = width;
        m_render_height = height;
        m_render_stride = stride;
        m_render_components = components;
        break;
    case 2: {
        m_render_width = width;
        m_render_height = height;
        m_render_components = own_components;
        // The own buffer is prepared before its address is read, and the output chooses the
        // stride.
        m_render_stride = m_output.PrepareOwnBuffer(width, height, own_components);
        m_render_buffer = m_output.GetOwnBuffer();
        m_render_state->GetPlateList()->clear();
        m_rbuf.attach(m_render_buffer, static_cast<unsigned>(width),
                      static_cast<unsigned>(height), m_render_stride);
        break;
    }
    default:
        break;
    }

    // Kept apart from m_render_components, which changes while a transparency group is drawn;
    // UpdateTarget needs the component count of the page's buffer.
    m_output_components = m_render_components;
    if (m_own_budget) {
        // Bytes of the page's pixels, multiplied in 64 bits: 1000 by 800 pixels of 4 components
        // make 3,200,000. The limit grows with this but does not fall below kMinLimit.
        const uint64_t output = static_cast<uint64_t>(m_render_width) * static_cast<uint64_t>(m_render_height) *
                                static_cast<uint64_t>(m_render_components);
        m_own_budget->limit = std::max<uint64_t>(LayerBudget::kMinLimit, LayerBudget::kOutputs * output);
        m_own_budget->page = output;
    }
    m_render_state->ResetForRender();
    if (m_flattening)
        SetUpFlattening();
    else {
        m_render_state->SetFlattening(RenderState::Flattening{});
        m_fill->SetFlattening(false);
    }

    m_render_state->SetOverprintSimulation(m_overprint_active);
    m_render_state->SetTarget(&m_rbuf, m_render_components);
    m_render_state->SetPlateList(nullptr);
    m_render_state->SetBlendCode(3);

    m_fill->SetAntiAlias(m_anti_aliasing);
    m_fill->SetCancelFlag(cancel);
    m_cancel = cancel;
    RebuildImageRenderers(m_source);
    m_output.SetCancel(cancel);
    m_clip->Reset();

    const int w = static_cast<int>(m_rbuf.width()), h = static_cast<int>(m_rbuf.height());
    m_margins_mode = false;
    if (margins) {
        m_margins_mode = true;
        std::copy(margins, margins + 4, m_margins);
        // Without strips the whole target box is drawn, as if no margins had been given.
        if (!m_output.BuildStrips(w, h, margins))
            m_margins_mode = false;
    } else {
        m_output.ClearStrips(w, h);
    }

    Rect device = clip;
    TransformBBox(device, matrix);
    device.Normalize();
    CutToLimit(device, limit);
    // The page's box before it is cut to the output. The band tests and the flattener's clip check
    // need to know what lies beyond the area drawn.
    const Rect unclipped = device;

    const IntRect& box = m_margins_mode ? m_output.GetStripBox() : m_output.GetTargetBox();
    // The integer boxes include their last pixel, so columns 0 to 99 become the edges 0 and 100.
    const Rect out_box(box.x1, box.y1, static_cast<double>(box.x2) + 1,
                       static_cast<double>(box.y2) + 1);
    m_page_device_box = unclipped;
    m_drawn_box = out_box;
    Rect visible;
    const bool any = Rect::Intersect(visible, device, out_box);
    if (!any) {
        visible = Rect(0, 0, 0, 0);
        // Flattening goes on with an empty clip box instead of stopping here.
        if (!m_flattening)
            return false;
    }

    m_clip->SetTracking(m_flattening);
    m_clip->ClipToRect(m_ras, visible);
    if (m_flattening) {
        m_clip->ClearSecondaryBoxes();
        m_clip->PushSecondaryBox(unclipped);
    }

    // A renderer that shares its parent's hinter (a soft mask's group)
    // draws into a layer whose edges are where the layer was cut, not
    // content: they must not snap, nor move, what the page snaps.
    if (m_active_hinter && m_own_enhanced_hinter) {
        double corners[8];
        for (int i = 0; i < 4; ++i) {
            corners[2 * i] = m_quad[i].x;
            corners[2 * i + 1] = m_quad[i].y;
        }
        m_active_hinter->HintQuad(std::span<double, 8>(corners, 8));
        for (int i = 0; i < 4; ++i)
            m_quad[i] = QuadPoint{corners[2 * i], corners[2 * i + 1]};
    }
    // The rectangle clip above already bounds an upright page. A slanted one fills only part of
    // its bounding box, so its outline is clipped as well, and the rasterizer then takes over the
    // clip box that results.
    if (!IsAxisAligned(m_quad)) {
        AddQuadToRasterizer(m_ras, m_quad);
        m_clip->ClipToPath(m_ras);
        const Rect& b = m_clip->GetClipBox();
        m_ras.clip_box(b.x1, b.y1, b.x2, b.y2);
    }
    return true;
}

// Only the top and bottom edges count, after the box is cut to the page. With rows 100 to 200
// drawn, a box ending at 200.4 stays within the slack and one ending at 200.6 reaches another
// band.
bool RenderPage::ReachesOtherBands(const Rect& box) const
{
    Rect on_page;
    if (!Rect::Intersect(on_page, box, m_page_device_box))
        return false;
    return on_page.y1 < m_drawn_box.y1 - kBandSlack || on_page.y2 > m_drawn_box.y2 + kBandSlack;
}

bool RenderPage::ReachesBandsBelow(const Rect& box) const
{
    // The first test is also true for a box that only reaches upwards, so the lower edge is tested
    // again, cut to the page's bottom.
    return ReachesOtherBands(box) && std::min(box.y2, m_page_device_box.y2) > m_drawn_box.y2 + kBandSlack;
}

// A cancelled render skips the final composition, but mode 2 closes its updates either way.
void RenderPage::EndRender(int mode, int flag) {
    if (!IsCancelled()) {
        if (mode == 2) {
            UpdateTarget(true, flag != 0, true, true);
            m_output.CloseUpdates();
        } else if (mode == 1) {
            if (flag)
                Demultiply();
        } else if (mode == 0) {
            const PlateList* plates = m_render_state->GetPlateList();
            if (plates && !plates->empty())
                m_render_state->ComposePlates(m_rbuf);
        }
    } else if (mode == 2) {
        m_output.CloseUpdates();
    }
}

bool RenderPage::TryCachedResult(int components, bool use_cached, int mode, uint8_t* buffer,
                                 int width, int height, int stride, int flag) {
    if (!use_cached || mode != 2)
        return false;
    // The own buffer can be reused only for the very target it was last prepared for; another
    // address, size, stride or component count means drawing again.
    if (!(m_output.GetTarget() == RenderOutput::Target{buffer, width, height, stride, components}))
        return false;
    // After ClearCaches there is no result to complete from.
    if (!m_output.GetOwnBuffer())
        return false;
    m_output.OpenUpdates();
    m_output.LockSignalled();
    m_output.Unlock();
    UpdateTarget(true, flag != 0, true, true);
    m_output.CloseUpdates();
    return true;
}

bool RenderPage::UpdateTarget(bool composite, bool demultiply, bool forced, bool signal) {
    // The adapter only refers to the render state and lives for this one call.
    RenderStatePlates plates(*m_render_state);
    return m_output.Update(composite, demultiply, forced, signal, m_render_width, m_render_height,
                           m_output_components, &plates);
}

void RenderPage::Demultiply() { m_output.Demultiply(); }

} // namespace PDF
} // namespace vqz
