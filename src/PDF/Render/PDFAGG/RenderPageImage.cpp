// Images: the page renderer hands image elements to its image renderers and
// fills the quads of stencil masks for them.
#include "PDF/Render/PDFAGG/RenderPage.h"

#include <span>
#include <string>

#include "Common/Rect.h"
#include "PDF/Content/Element.h"
#include "PDF/Content/GState.h"
#include "PDF/Image/Image.h"
#include "PDF/Image/ImageGeometry.h"
#include "PDF/Render/PDFAGG/ClipStack.h"
#include "PDF/Render/PDFAGG/GuardBand.h"
#include "PDF/Render/PDFAGG/ImageDecodeReports.h"
#include "PDF/Render/PDFAGG/ImageRendererCollection.h"
#include "PDF/Render/PDFAGG/ParallelImageRenderer.h"
#include "PDF/Render/PDFAGG/PathHinter.h"
#include "SDF/Obj.h"

namespace vqz {
namespace PDF {

void RenderPage::RenderImage(const Common::Matrix2D& matrix, Element& e, bool hidden)
{
    // With "legacy" on or "parallel render" off the collection is empty and
    // images are left out on purpose.
    if (!m_image_renderers)
        return;
    const bool drawn = m_image_renderers->Size() > 0;
    // An image that cannot be placed is left out and reported, also when
    // it is not drawn here: culling cannot place it either.
    ImagePoint quad[4];
    if (drawn) {
        const Common::Matrix2D m = ParallelImageRenderer::ImageMatrix(matrix, e.GetCTM());
        if (!AllFinite(m)) {
            ReportNotPlaceable(kImageTransformNotFinite);
            return;
        }
        GetImageQuad(m, quad);
        if (!AllFinite(quad)) {
            ReportNotPlaceable(kImageCornersNotFinite);
            return;
        }
    }
    if (hidden || m_paint_off) {
        // Not drawn: its quad is hinted as drawing would hint it.
        if (!m_flattening && drawn)
            HintImageQuad(quad);
        return;
    }
    ReportUnsupportedImageEntries(e);
    if (!m_margins_mode) {
        m_image_renderers->Render(matrix, e, false);
        return;
    }
    // Margins mode: once per strip, clipped to the strip. The slice
    // renderers draw through the clip alone, so the mode is off meanwhile.
    struct ModeGuard {
        bool& mode;
        ~ModeGuard() { mode = true; }
    } guard{m_margins_mode};
    m_margins_mode = false;
    std::vector<IntRect> strips = m_output.GetStrips();
    if (strips.empty())
        strips.push_back(m_output.GetStripBox());
    for (const IntRect& strip : strips) {
        m_clip->Push();
        m_active_hinter->PushClipBounds();
        struct LevelGuard {
            RenderPage& page;
            ~LevelGuard()
            {
                page.GetClipStack().Pop(page.GetRasterizer());
                page.GetActiveHinter()->PopClipBounds();
            }
        } level{*this};
        if (m_clip->ClipToRect(m_ras, Rect(strip.x1, strip.y1, strip.x2 + 1.0, strip.y2 + 1.0)))
            m_image_renderers->Render(matrix, e, false);
    }
}

void RenderPage::ReportUnsupportedImageEntries(const Element& e) const
{
    if (e.GetType() != Element::e_image)
        return;
    SDF::Obj* image = e.GetXObject();
    SDF::Obj* dict = image != nullptr ? image->GetDirectObj() : nullptr;
    if (dict == nullptr || !dict->IsStream())
        return;
    // The entry serves JPEG 2000 data only, and gives way to /SMask.
    SDF::Obj* in_data = dict->FindObj("SMaskInData");
    if (in_data == nullptr || !in_data->IsNumber() || dict->FindObj("SMask") != nullptr)
        return;
    const double value = in_data->GetNumber();
    if ((value != 1 && value != 2) || Image(dict).GetCompression() != Image::e_jpx)
        return;
    const std::string what = "/SMaskInData " + std::to_string(static_cast<int>(value)) +
                             " is not supported: an alpha channel in the image's data is not used as its soft mask";
    const std::string text = m_image_reports->TakeUnsupported(image, "SMaskInData", what);
    if (!text.empty())
        ReportElementError(text.c_str());
}

void RenderPage::HintImageQuad(ImagePoint quad[4])
{
    if (m_active_hinter == nullptr)
        return;
    double points[8];
    for (int i = 0; i < 4; ++i) {
        points[2 * i] = quad[i].x;
        points[2 * i + 1] = quad[i].y;
    }
    m_active_hinter->HintQuad(std::span<double, 8>(points));
    for (int i = 0; i < 4; ++i) {
        quad[i].x = points[2 * i];
        quad[i].y = points[2 * i + 1];
    }
}

void RenderPage::FillImageStencil(const Element& e, const Common::Matrix2D& device, const ImagePoint quad[4])
{
    const GState* gs = e.GetGState();
    if (gs == nullptr)
        return;
    QuadPoint q[4];
    for (int i = 0; i < 4; ++i)
        q[i] = {quad[i].x, quad[i].y};
    AddQuadToRasterizer(m_ras, q);
    PaintShape(e, *gs, true, device, m_ras);
}

} // namespace PDF
} // namespace vqz
