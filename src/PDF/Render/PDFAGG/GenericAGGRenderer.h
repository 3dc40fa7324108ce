// The slice renderer for images of any geometry (rotated, skewed, clipped by
// any path): the slice's share of the image quad is rasterized, every
// covered span is filled by an image span generator that samples the slice,
// and the spans are composited into the target through a private copy of the
// render state.
//
// Sampling follows the renderer flags: nearest neighbour, the resampling
// filter, or bilinear (blending two mip levels when the job has both). A
// one-channel slice (grey, palette index or tint) goes through an
// IndexedPaletteCache of the renderer's colour space; others are read in the
// device layout.
#pragma once

#include "Common/Rect.h"
#include "PDF/Image/ImageSliceRenderer.h"
#include "PDF/Render/PDFAGG/ClippedImageRasterizer.h"
#include "PDF/Render/PDFAGG/QuadGeometry.h"


#include <memory>

namespace vqz {
namespace PDF {

class ColorSpace;
class RenderState;
class ScanlineStorage;

namespace ImageSliceRenderers {

class GenericAGGRenderer : public ImageSliceRenderer {
public:
    // `state` is copied; `clip_rect` is the image's device box (rounded half
    // away from zero for the rasterizer); `clip` (may be null) the clip's
    // coverage, copied; `cs` (may be null, borrowed) the colour space of
    // one-channel samples; `quad` the image's device corners.
    GenericAGGRenderer(const RenderState& state, const Rect& clip_rect, const ScanlineStorage* clip,
                       const ColorSpace* cs, const QuadPoint quad[4], int32_t flags);
    GenericAGGRenderer(const GenericAGGRenderer& other);
    GenericAGGRenderer& operator=(const GenericAGGRenderer& other);
    ~GenericAGGRenderer() override;

    // Drops the colour space and the stored clip.
    void Reset() override;
    bool Render(const parallel_pipeline::ImageSliceJob& job, const SliceQuad& quad,
                const SliceEdgeCodes& edges) override;

    RenderState& GetRenderState() { return *mp_state; }
    const ScanlineStorage* GetStoredClip() const { return mp_clip.get(); }
    const ColorSpace* GetColorSpace() const { return mp_cs; }

private:
    void SetUpRasterizer();
    template <class Gen>
    void RenderSpans(Gen& gen);

    const ColorSpace* mp_cs = nullptr;
    ClippedImageRasterizer m_ras;
    ScanlineAA m_sl;
    std::unique_ptr<RenderState> mp_state;
    Rect m_clip_rect;
    QuadPoint m_quad[4];
    std::unique_ptr<ScanlineStorage> mp_clip;
};

} // namespace ImageSliceRenderers
} // namespace PDF
} // namespace vqz
