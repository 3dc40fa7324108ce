// The slice renderer for masks of any geometry: a slice of a one-channel mask
// image (soft mask, explicit mask or stencil) is drawn into the mask's own
// one-byte-per-pixel bitmap, whose origin is the mask's device bounding box.
//
// The library's grey image span generators sample the slice (nearest,
// bilinear, or the resampling filter by the renderer flags; two mip levels
// are blended while the level is wider than the slice on the device) and the
// library's grey pixel format blends the spans under the slice's coverage.
#pragma once

#include "PDF/Image/ImageSliceRenderer.h"
#include "PDF/Render/PDFAGG/AGGBitmapAccessor.h"
#include "PDF/Render/PDFAGG/ClippedImageRasterizer.h"
#include "PDF/Render/PDFAGG/QuadGeometry.h"


namespace vqz {
namespace PDF {
namespace ImageSliceRenderers {

class AGGMaskRenderer : public ImageSliceRenderer {
public:
    // `mask` is the bitmap drawn into (one byte per pixel; not owned);
    // `quad` the image's corners relative to the bitmap.
    AGGMaskRenderer(const parallel_pipeline::ImageView& mask, const QuadPoint quad[4], int32_t flags);
    AGGMaskRenderer(const AGGMaskRenderer& other);
    AGGMaskRenderer& operator=(const AGGMaskRenderer& other);
    ~AGGMaskRenderer() override;

    bool Render(const parallel_pipeline::ImageSliceJob& job, const SliceQuad& quad,
                const SliceEdgeCodes& edges) override;

    const AGGBitmapAccessor<>& GetTarget() const { return m_target; }

private:
    void SetUp();
    template <class Gen>
    void RenderSpans(Gen& gen);

    ClippedImageRasterizer m_ras;
    ScanlineAA m_sl;
    AGGBitmapAccessor<> m_target;
    QuadPoint m_quad[4];
};

} // namespace ImageSliceRenderers
} // namespace PDF
} // namespace vqz
