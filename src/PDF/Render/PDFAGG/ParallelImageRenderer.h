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
// An image that is not kept is read, converted and drawn only in the slices
// whose rows reach the area drawn (a strip of the page, the clip), and its
// pixel buffer holds only their rows. Its stream is brought to the first of
// them by the decoder where it can (JPEG, JPEG 2000); when the image goes on
// into the bands below, the stream is left in the cache for the next band's
// draw, which goes on from there (within the cache's limit).
//
// Errors while the image's pixels are drawn (undecodable data, no memory)
// are reported through the error procedure and the page goes on; errors
// while the image is gathered, while its mask is drawn or while a stencil is
// filled leave Render as exceptions.
#pragma once

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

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
        // Given a pixel buffer from the pool for the rows the draw needs,
        // once they are known.
        bool pool_pixels = false;
        // Its key in the cache; no source when it cannot be kept there.
        DecodedImageCache::Key key;
    };

    void SendSamplingHint();
    // A cached image of the element for the pass: the one kept in the
    // decoded-image cache when it has the levels the draw needs; otherwise a
    // new one with its mip levels chosen and, when they fit, a pixel buffer
    // of its own when the cache may keep it, else one from the pool to come.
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
    // These return true when the pipeline ran.
    bool RenderBaseImageNoThrow(Prepared& prepared, const Common::Matrix2D& m, const ImagePoint quad[4]);
    bool RenderBaseImageImpl(Prepared& prepared, const Common::Matrix2D& m, const ImagePoint quad[4]);
    // Draws the image as a mask into a bitmap from the pool and installs it
    // in the render state.
    bool RenderMask(Prepared& prepared, const Common::Matrix2D& m, const ImagePoint quad[4]);
    // The pipeline of a draw of the prepared image under M into the device
    // area `box` (of the bitmap drawn into): for an image neither kept nor
    // drawn from the cache, the slices that reach the box, its pixel buffer
    // from the pool for their rows, and the stream the cache kept for it
    // when there is one that has not passed them. When the image goes on
    // into the bands below (GoesOnBelow) the slices the band below reads
    // again are kept as they are read, for KeepStream.
    parallel_pipeline::ImagePipelineConfig Configure(Prepared& prepared, const Common::Matrix2D& m, const Rect& box,
                                                     bool goes_on_below, int threads);
    // Whether the image's rows, under M (page device space) and with that
    // quad, go on down the page into a band drawn after this one.
    bool GoesOnBelow(const CachedImage& image, const Common::Matrix2D& m, const ImagePoint quad[4]) const;
    // After a draw that kept rows (Configure): leaves its stream, with the
    // kept rows in front, in the cache for the band below.
    void KeepStream(Prepared& prepared, const parallel_pipeline::ImagePipelineConfig& config);
    void RunPipeline(CachedImage& image, const Common::Matrix2D& m, const ImagePoint quad[4],
                     const parallel_pipeline::ImagePipelineConfig& config);
    // The "threads" value for an image whose parallel stages share `work`
    // (see ParallelWork): 1 when it is too little to pay for worker threads.
    int ThreadsFor(double work) const;
    // The factory's configuration for a pipeline; the grid placement of a
    // target whose pixel (0, 0) is this render's (x, y).
    ImageSliceRendererFactory::Config FactoryConfig(const parallel_pipeline::ImagePipelineConfig& config,
                                                    double x = 0, double y = 0) const;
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
    // Rows of samples a draw keeps for the stream it leaves (Configure).
    std::vector<uint8_t> m_kept_rows;
    // The image being drawn on the page's pixel grid, when this render's
    // target lies on it (Render).
    bool m_on_grid = false;
    ImageOnGrid m_grid;
};

} // namespace PDF
} // namespace vqz
