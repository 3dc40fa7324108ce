// Soft masks: the /SMask of a graphics state, drawn before the element that
// carries it.
//
// The mask's group form is rendered by a nested renderer into an off-screen
// layer over the region of the page where the element can show (element bounds,
// the group's /BBox and the clip); the layer is then turned in place into one
// byte per pixel (the group's luminosity over its backdrop, or its alpha),
// passed through the transfer function, and installed in the render state,
// whose compositor multiplies every pixel it writes by it. Pixels outside the
// layer take one value: the backdrop's luminosity, or 0 for alpha masks
// (both through the transfer function).
#include "PDF/Render/PDFAGG/RenderPage.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <exception>
#include <optional>

#include "Common/CheckedMath.h"
#include "PDF/Color/ColorSpace.h"
#include "PDF/Content/Element.h"
#include "PDF/Content/GState.h"
#include "PDF/Content/IElementReader.h"
#include "PDF/Content/ISoftMask.h"
#include "PDF/Function/Function.h"
#include "PDF/Render/PDFAGG/ClipStack.h"
#include "PDF/Render/PDFAGG/LayerBudget.h"
#include "PDF/Render/PDFAGG/MaskGroupColors.h"
#include "PDF/Render/PDFAGG/PathHinter.h"
#include "PDF/Render/PDFAGG/RenderState.h"
#include "PDF/Render/PDFAGG/ScopeExit.h"

namespace vqz {
namespace PDF {

namespace {

// Stands for the layer of a mask whose extent is empty: present, but every
// pixel takes the outside value.
const uint8_t kEmptyMaskLayer = 0;

uint64_t RoundUp16(uint64_t v)
{
    return (v + 15) & ~uint64_t{15};
}

// A byte from a value of 0 to 1, rounded to nearest.
uint8_t ToByte(double v)
{
    if (!(v > 0))
        return 0;
    return static_cast<uint8_t>(std::floor(std::min(v, 1.0) * 255 + 0.5));
}

// The /TR of a soft mask as a function of one input and one output; none
// when absent, unreadable or of another shape (such a /TR is ignored).
std::optional<Function> TransferFunction(const ISoftMask& mask)
{
    SDF::Obj* tr = mask.GetTransferFunction();
    if (tr == nullptr)
        return std::nullopt;
    try {
        Function f(tr);
        if (f.IsValid() && f.GetInputCardinality() == 1 && f.GetOutputCardinality() == 1)
            return f;
    } catch (const std::exception&) {
    }
    return std::nullopt;
}

double Eval(const Function& f, double x)
{
    double out = 0;
    f.Eval(&x, &out);
    return std::isfinite(out) ? std::clamp(out, 0.0, 1.0) : 0.0;
}

// Bounds of a box mapped by m; false when not finite.
bool DeviceBounds(const Rect& box, const Common::Matrix2D& m, Rect& out)
{
    out = box.Transform(m);
    out.Normalize();
    return std::isfinite(out.x1) && std::isfinite(out.y1) && std::isfinite(out.x2) && std::isfinite(out.y2);
}

} // namespace

void RenderPage::HintSoftMaskGroup(const Common::Matrix2D& group_to_device)
{
    // As the nested renderer draws the group: one level deeper, through a
    // clip level and a matrix of its own, with a set of forms of its own.
    PaintOffScope off(*this, true);
    ++m_nesting_depth;
    ScopeExit leave([&] { --m_nesting_depth; });
    m_clip->Push();
    ScopeExit pop_clip([&] { m_clip->Pop(m_ras); });
    m_matrix_stack.push_back(group_to_device);
    ScopeExit pop_matrix([&] {
        if (!m_matrix_stack.empty())
            m_matrix_stack.pop_back();
    });
    m_source->SoftMaskBegin(true);
    ScopeExit end([&] { m_source->End(); });
    FormSet forms;
    RenderElements(forms, group_to_device, true);
}

void RenderPage::ClearSoftMask()
{
    RenderState& rs = *m_render_state;
    rs.SetMask(nullptr, 0, 0, 0, 0, 0, rs.GetOutsideValue());
}

void RenderPage::CheckNestingDepth(int forms) const
{
    VQZ_CHECK(m_nesting_depth + m_type3_depth + m_group_depth + forms < kMaxNestingDepth,
              "Content nested too deeply; the inner content is skipped");
}

std::unique_ptr<RenderPage> RenderPage::MakeNestedRenderer() const
{
    auto nested = std::make_unique<RenderPage>(*this, NestedTag{});
    nested->SetCaching(false);
    nested->SetOverprintActive(false);
    nested->SetGroupAttributesOff(m_group_attributes_off);
    nested->SetBlendModesOff(m_blend_modes_off);
    // Pattern cells drawn inside a mask group convert colours as the group does.
    nested->m_render_state->SetMaskGroupColors(m_render_state->GetMaskGroupColors());
    return nested;
}

bool RenderPage::RenderSoftMask(Element& e, const Common::Matrix2D& matrix)
{
    RenderState& rs = *m_render_state;
    ClearSoftMask();
    rs.SetSoftMaskRendering(false);
    GState* gs = e.GetGState();
    const ISoftMask* mask = gs != nullptr ? gs->GetSoftMask() : nullptr;
    if (mask == nullptr)
        return true;
    CheckNestingDepth(0);

    // Group space to device pixels.
    const Common::Matrix2D g2d = matrix.Multiply(gs->GetSoftMaskMatrix().Multiply(mask->GetMatrix()));
    if (m_paint_off) {
        HintSoftMaskGroup(g2d);
        return true;
    }
    const Rect& clip = m_clip->GetClipBox();
    Rect area = clip;
    Rect element_box;
    if (e.GetBBox(element_box) && !DeviceBounds(element_box, matrix, area))
        area = clip;
    Rect rect;
    Rect group_box;
    bool any;
    if (mask->GetBBox(group_box)) {
        group_box.Normalize();
        Rect mapped;
        any = DeviceBounds(group_box, g2d, mapped) && Rect::Intersect(rect, mapped, area) &&
              Rect::Intersect(rect, rect, clip);
    } else {
        any = Rect::Intersect(rect, area, clip);
    }
    int x0 = 0, y0 = 0, width = 0, height = 0;
    if (any) {
        // Whole pixels around the rectangle, ties to even.
        x0 = static_cast<int>(std::nearbyint(rect.x1 - 0.5));
        y0 = static_cast<int>(std::nearbyint(rect.y1 - 0.5));
        width = static_cast<int>(std::nearbyint(rect.x2 + 0.5)) - x0;
        height = static_cast<int>(std::nearbyint(rect.y2 + 0.5)) - y0;
    }

    const std::optional<Function> tr = TransferFunction(*mask);
    const ColorSpace cs = mask->GetGroupColorSpace();
    const bool rgb = cs && cs.GetType() == ColorSpace::e_device_rgb;
    const int n = rgb ? 3 : 4;
    const bool alpha = mask->IsAlpha();
    // Colours reach a luminosity group's layer without colour management;
    // an alpha mask reads only coverage and opacity.
    const MaskGroupColors group_colors = alpha ? MaskGroupColors::e_managed : MaskGroupColorsFor(cs);

    // The backdrop (black unless /BC gives one; /BC needs the group's colour
    // space) and the value of every pixel outside the layer.
    double backdrop[4] = {0, 0, 0, 0};
    if (!rgb)
        std::fill(backdrop, backdrop + 4, 1.0);
    bool has_backdrop = false;
    if (cs) {
        ColorValue bc;
        if (mask->GetBackdropColor(bc)) {
            has_backdrop = true;
            ColorValue converted;
            ConvertForMaskGroup(group_colors, cs, bc, n, converted);
            for (int k = 0; k < n; ++k)
                backdrop[k] = std::isfinite(converted[k]) ? std::clamp(converted[k], 0.0, 1.0) : 0.0;
        }
    }
    uint8_t outside;
    if (alpha) {
        outside = tr ? static_cast<uint8_t>(Eval(*tr, 0) * 255) : 0;
    } else {
        const double l = rgb ? 0.3 * backdrop[0] + 0.59 * backdrop[1] + 0.11 * backdrop[2]
                             : (1 - backdrop[0]) * (1 - backdrop[3]) * 0.3 +
                                   (1 - backdrop[1]) * (1 - backdrop[3]) * 0.59 +
                                   (1 - backdrop[2]) * (1 - backdrop[3]) * 0.11;
        outside = ToByte(tr ? Eval(*tr, l) : l);
    }

    if (width <= 0 || height <= 0) {
        // No layer here; the group is walked as a layer would have it drawn.
        if (!m_flattening)
            HintSoftMaskGroup(g2d);
        m_mask_buffer.Free();
        rs.SetMask(&kEmptyMaskLayer, 0, 0, 0, 0, 0, outside);
        return has_backdrop;
    }

    // One buffer takes the rendered group and then, in place, the mask.
    const int bpp = n + 1;
    const uint64_t group_stride = RoundUp16(Common::CheckedMul(static_cast<uint64_t>(bpp), static_cast<uint64_t>(width)));
    const uint64_t size = Common::CheckedMul(group_stride, static_cast<uint64_t>(height));
    VQZ_CHECK(size <= UINT32_MAX && group_stride <= INT32_MAX, "A soft mask of %d x %d pixels is too large", width,
              height);
    LayerReservation hold(*mp_budget, size);
    m_mask_buffer.Resize(static_cast<uint32_t>(size));
    uint8_t* buffer = m_mask_buffer.Data();
    std::memset(buffer, 0, static_cast<size_t>(size));
    const uint64_t mask_stride = RoundUp16(static_cast<uint64_t>(width));
    if (!alpha) {
        uint8_t pixel[5];
        if (rgb) {
            pixel[0] = ToByte(backdrop[2]);
            pixel[1] = ToByte(backdrop[1]);
            pixel[2] = ToByte(backdrop[0]);
        } else {
            for (int k = 0; k < 4; ++k)
                pixel[k] = static_cast<uint8_t>(255 - ToByte(backdrop[k]));
        }
        pixel[n] = 255;
        for (int r = 0; r < height; ++r) {
            uint8_t* p = buffer + r * group_stride;
            for (int c = 0; c < width; ++c, p += bpp)
                std::memcpy(p, pixel, static_cast<size_t>(bpp));
        }
    }

    // The group, drawn by a nested renderer with the whole placement in its
    // matrix; its clip is the layer's rectangle in group space.
    {
        std::unique_ptr<RenderPage> nested = MakeNestedRenderer();
        nested->m_render_state->SetMaskGroupColors(group_colors);
        const Common::Matrix2D to_buffer = Common::Matrix2D::Translation(-x0, -y0).Multiply(g2d);
        // The layer is the window of the grid at (x0, y0) of the target.
        nested->SetGrid(m_grid.matrix.Multiply(gs->GetSoftMaskMatrix().Multiply(mask->GetMatrix())), m_grid.x + x0,
                        m_grid.y + y0, m_grid.width, m_grid.height);
        // The clip in group space holds the layer with two pixels to spare:
        // turned back to the device it is a slanted rectangle around the
        // layer, whose anti-aliased edges must not dim the layer's corners
        // (the layer's bounds cut what lies outside it). Where a strip cuts
        // the layer, its corners are not the whole page's.
        const Rect layer(x0 - 2.0, y0 - 2.0, x0 + width + 2.0, y0 + height + 2.0);
        Rect group_clip;
        DeviceBounds(layer, g2d.Inverse(), group_clip);
        nested->m_matrix_stack.push_back(to_buffer);
        m_active_hinter->PushOffset(x0, y0);
        ScopeExit pop_offset([&] { m_active_hinter->PopOffset(); });
        rs.SetSoftMaskRendering(true);
        m_source->SoftMaskBegin(true);
        ScopeExit end([&] { m_source->End(); });
        nested->Render(buffer, width, height, static_cast<int>(group_stride), bpp, bpp, 0, 0, m_source, to_buffer,
                       group_clip, nullptr, m_cancel, nullptr, false);
    }
    rs.SetSoftMaskRendering(false);

    // In place, left to right: every mask byte lands at or before the pixel
    // it comes from.
    std::array<uint8_t, 256> transfer{};
    if (tr)
        for (int i = 0; i < 256; ++i)
            transfer[static_cast<size_t>(i)] = ToByte(Eval(*tr, i / 255.0));
    for (int r = 0; r < height; ++r) {
        const uint8_t* src = buffer + r * group_stride;
        uint8_t* dst = buffer + r * mask_stride;
        for (int c = 0; c < width; ++c, src += bpp) {
            uint32_t m;
            if (alpha) {
                m = src[n];
            } else if (rgb) {
                m = static_cast<uint32_t>(std::floor(0.3 * src[2] + 0.59 * src[1] + 0.11 * src[0] + 0.5));
            } else {
                const auto d = [](uint32_t v) { return (v + 128 + ((v + 128) >> 8)) >> 8; };
                const uint32_t k = src[3];
                m = static_cast<uint32_t>(
                    std::floor(0.59 * d(src[1] * k) + 0.3 * d(src[0] * k) + 0.11 * d(src[2] * k) + 0.5));
            }
            m = std::min<uint32_t>(m, 255);
            dst[c] = tr ? transfer[m] : static_cast<uint8_t>(m);
        }
    }
    rs.SetMask(buffer, -x0, -y0, width, static_cast<int64_t>(mask_stride), height, outside);
    return true;
}

} // namespace PDF
} // namespace vqz
