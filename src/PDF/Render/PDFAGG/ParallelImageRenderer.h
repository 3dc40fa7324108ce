// The image renderer that draws images: gathers each image element into a
// cached image and draws it in slices, on worker threads when the "threads"
// option allows.
//
// For one element it draws, in this order: the element's mask (/SMask, or a
// /Mask stream) into a one-byte bitmap that the render state then multiplies
// every following pixel by; then the image itself, or for a stencil mask
// (an image mask) its coverage, filled with the current colour or pattern.
// With the "black images" option every image that is no stencil mask is a
// black box.
//
// With a decoded-image cache, an image or mask stream drawn again at the
// same mip levels is drawn from the pixels kept from its last draw. The
// pixels of a stream decoded whole are kept when it is drawn for the second
// time, or when other bands of the page draw it too.
//
// Errors while the image's pixels are drawn (undecodable data, no memory)
// are reported through the error procedure and the page goes on; errors
// while the image is gathered, while its mask is drawn or while a stencil is
// filled leave Render as exceptions.
#pragma once

#include <memory>
#include <utility>

#include "Common/LargeBufferPool.h"
#include "PDF/Image/DecodedImageCache.h"
#include "PDF/Image/ImageGeometry.h"
#include "PDF/Render/PDFAGG/ImageRenderer.h"
#include "PDF/Render/PDFAGG/ImageSliceRendererFactory.h"

namespace vqz {
namespace PDF {

class CachedImage;
class CachedImageHolder;
class GState;

namespace parallel_pipeline {
struct ImagePipelineConfig;
}

class ParallelImageRenderer : public ImageRenderer {
public:
    // The reader (when given) receives the sampling hint.
    explicit ParallelImageRenderer(const ImageRendererSetup& setup);
    ~ParallelImageRenderer() override;

    // True always: an image that turns out to draw nothing is handled too.
    bool Render(const Common::Matrix2D& device, const Element& element, bool flag) override;
    // Stores the reader and sends it the sampling hint: 2 with high-quality
    // resampling, else 1.
    void SetTarget(IElementReader* reader) override;
    const char* GetName() const override { return "Parallel Image Renderer"; }
    // Frees the memory of the idle pool buffers.
    void FreeUnusedBuffers() override;
    // Returns every pool buffer and frees them all.
    void ReleaseBuffers() override;
    // High-quality resampling brings smoothing with it; the reader hears the
    // new sampling hint.
    void SetFlag(uint32_t bit, bool on) override;

    // The "threads" option: the page renderer passes 0 as 2; negative values
    // count down from the processor cores (the pipeline reads them).
    void SetThreadCount(int n) { m_threads = n == 0 ? 2 : n; }
    int GetThreadCount() const { return m_threads; }
    void SetPipelineOptions(int options) { m_pipeline_options = options; }

    const ImageSliceRendererFactory& GetFactory() const { return m_factory; }
    const Common::LargeBufferPool& GetPool() const { return m_pool; }

    // The image matrix: the element's CTM, then the device matrix, with a
    // near-quarter turn (or near-upright matrix) made exact.
    static Common::Matrix2D ImageMatrix(const Common::Matrix2D& device, const Common::Matrix2D& ctm);

private:
    // A cached image of one pass of an element, ready to draw.
    struct Prepared {
        std::unique_ptr<CachedImageHolder> holder;
        // Served from the decoded-image cache: drawn as kept, never released.
        bool hit = false;
        // Decoded into a buffer of its own, to be kept when drawn whole.
        bool keep = false;
        DecodedImageCache::Key key;
    };

    void SendSamplingHint();
    // A cached image of the element for the pass: the one kept in the
    // decoded-image cache when it has the levels the draw needs; otherwise a
    // new one with its mip levels chosen and, when they fit, a pixel buffer
    // (its own when the cache may keep it, else from the pool).
    Prepared PrepareCachedImage(const Element& element, const Common::Matrix2D& device, int pass);
    // The mip levels (finest, coarsest) to store of `image` for a draw under
    // the image matrix M.
    std::pair<int, int> ChooseLevels(const CachedImage& image, const Common::Matrix2D& m) const;
    // Whether a new image is worth keeping once decoded: it was drawn
    // before at these levels, or another band of the page draws it too. An
    // image drawn once is left to the pool, whose memory serves the next
    // image.
    bool WorthKeeping(const DecodedImageCache::Key& key, std::pair<int, int> levels, const Common::Matrix2D& m);
    // After a draw that ran (or not) through the whole pipeline: keeps a
    // new image decoded whole in the cache, else releases its data; a kept
    // image stays as it is.
    void Finish(Prepared& prepared, bool ran);
    // These return true when the pipeline ran over the whole image.
    bool RenderBaseImageNoThrow(CachedImage& image, const Common::Matrix2D& m, const ImagePoint quad[4]);
    bool RenderBaseImageImpl(CachedImage& image, const Common::Matrix2D& m, const ImagePoint quad[4]);
    // Draws the image as a mask into a bitmap from the pool and installs it
    // in the render state.
    bool RenderMask(CachedImage& image, const Common::Matrix2D& m, const ImagePoint quad[4]);
    void RunPipeline(CachedImage& image, const Common::Matrix2D& m, const ImagePoint quad[4],
                     const parallel_pipeline::ImagePipelineConfig& config);
    // The "threads" value for an image whose parallel stages share `work`
    // (see ParallelWork): 1 when it is too little to pay for worker threads.
    int ThreadsFor(double work) const;
    ImageSliceRendererFactory::Config FactoryConfig(const parallel_pipeline::ImagePipelineConfig& config) const;
    // Makes sure the factory made renderers: when the chosen render type has
    // none, those of `general_type` are made instead; throws `message` (from
    // `function`) when there are still none.
    void RequireRenderers(int general_type, int tokens, const char* function, const char* message);
    void FillStencilMask(const Element& element, const Common::Matrix2D& device, const ImagePoint quad[4]);
    // Tells the page renderer when the decoders of `image` stopped early.
    void ReportDecodeError(const CachedImage& image) const;
    void SetOpacityFromState();

    Common::LargeBufferPool m_pool;
    DecodedImageCache* mp_cache = nullptr;
    const GState* mp_gs = nullptr;
    int m_threads = 1;
    int m_pipeline_options = 1;
    ImageSliceRendererFactory m_factory;
};

} // namespace PDF
} // namespace vqz
