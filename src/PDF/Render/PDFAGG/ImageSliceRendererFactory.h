// Chooses how the slices of one image are drawn and makes the slice
// renderers: one per pipeline token.
//
// For every image the parallel image renderer calls CreateBaseImageRenderer
// (an image drawn into the page) or CreateMaskRenderer (a mask drawn into its
// own one-byte bitmap). The factory records the image and its target in a
// render context, picks one of seven render types and fills the list of
// renderers that the render stage hands to its tokens (token i takes
// GetRenderers()[i]). After the pipeline run Reset lets the renderers drop
// their per-image state; the renderer objects themselves stay in the
// factory's stores and are reused for later images.
//
// Used by the page renderer's thread only; during a pipeline run the list
// and the context are only read.
#pragma once

#include "Common/Matrix2D.h"
#include "Common/Rect.h"
#include "PDF/Image/ImageGeometry.h"
#include "PDF/Image/ImageSliceLevel.h"
#include "PDF/Image/ScaleMap.h"

#include <memory>
#include <vector>

namespace vqz {
namespace PDF {

class CachedImage;
class GState;
class ImageSliceRenderContext;
class ImageSliceRenderer;
class RenderState;
class ScanlineStorage;

class ImageSliceRendererFactory {
public:
    enum Flag : int {
        e_scaled_allowed = 2,  // always set: the scaled renderers may be chosen
        e_hq_resampling = 4,   // high-quality resampling
        e_smoothing_off = 8,   // magnified images without /Interpolate stay blocky
    };

    enum RenderType : int {
        e_scaled_4 = 0,             // scaled rows into 4-byte device pixels
        e_scaled_5 = 1,             // scaled rows into 5-byte device pixels
        e_scaled_mask = 2,          // scaled rows into the mask bitmap
        e_agg_mask = 3,             // any geometry into the mask bitmap
        e_agg_generic = 4,          // any geometry, clip and sampling into the page
        e_agg_overprint = 5,        // as 4, with overprint of spot colorants
        e_accumulation = 6,         // summing down-sampler (memory fallback)
        e_invalid = 7               // nothing could be made
    };

    // What the factory needs of the pipeline configuration.
    struct Config {
        int tokens = 1;            // renderers to make (1 to 16)
        bool accumulation = false; // memory fallback: only the accumulation renderer
        bool flattening = false;   // the render state records element ids: always composite
        // The image on the page's pixel grid, when the target is part of
        // it: the scaled renderers place their rows there, so that a strip
        // of the page draws them as the page drawn at once does.
        bool on_grid = false;
        ImageOnGrid grid;
    };

    ImageSliceRendererFactory();
    ~ImageSliceRendererFactory();
    ImageSliceRendererFactory(const ImageSliceRendererFactory&) = delete;
    ImageSliceRendererFactory& operator=(const ImageSliceRendererFactory&) = delete;

    // An image drawn into the render state's target. `m` maps the unit
    // square to the device, `quad` is its device corners (top-left,
    // top-right, bottom-right, bottom-left), `device_box` the quad's bounds
    // within the clip, `clip` the clip's coverage when it is no rectangle.
    // `gs` (may be null) gives the fill overprint settings.
    ImageSliceRendererFactory& CreateBaseImageRenderer(const CachedImage& image, const RenderState& state,
                                                       const Common::Matrix2D& m, const ImagePoint quad[4],
                                                       const Rect& device_box, const ScanlineStorage* clip,
                                                       const GState* gs, const Config& config);
    // A mask drawn into `mask` (one byte per pixel); `m` and `quad` are
    // relative to the mask bitmap's origin.
    ImageSliceRendererFactory& CreateMaskRenderer(const CachedImage& image, const parallel_pipeline::ImageView& mask,
                                                  const Common::Matrix2D& m, const ImagePoint quad[4],
                                                  const Config& config);

    // Picks the render type for the current context and makes the renderers
    // (type e_invalid when none could be made).
    void SelectRenderer(const Config& config);
    int GetRenderType() const { return m_type; }
    // The type for a context and configuration. Throws in the memory fallback
    // for images that the accumulation renderer cannot draw.
    int GetRenderType(const ImageSliceRenderContext& context, const Config& config) const;
    // Makes `count` renderers of the type into the list; returns how many
    // were made (0 for an unknown type).
    int CreateRenderer(int type, int count);
    // The sampling flags (ImageSliceRenderer::Flag) for the current context,
    // added to `base`.
    int GetSamplingFlags(int base) const;

    // Resets every listed renderer and empties the list.
    void Reset();

    const std::vector<ImageSliceRenderer*>& GetRenderers() const { return m_renderers; }
    int GetNextRenderer() const { return m_next; }
    void SetNextRenderer(int next) { m_next = next; }
    const ImageSliceRenderContext* GetContext() const { return mp_context.get(); }

    int GetFlags() const { return m_flags; }
    void SetFlag(int flag, bool on) { m_flags = on ? (m_flags | flag) : (m_flags & ~flag); }

private:
    struct Stores;

    int m_flags = e_scaled_allowed;
    std::vector<ImageSliceRenderer*> m_renderers;
    std::unique_ptr<ImageSliceRenderContext> mp_context;
    int m_type = e_invalid;
    int m_next = 0;
    std::unique_ptr<Stores> mp_stores;
};

} // namespace PDF
} // namespace vqz
