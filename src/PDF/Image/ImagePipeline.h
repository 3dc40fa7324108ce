// The slice pipeline of one image: input (raw samples), conversion (output
// pixel format), mip creation (stored levels) and rendering (through the
// slice renderers), run serially with one token or on oneTBB's worker threads
// with several (the input and mip stages serial and in order, conversion and
// rendering in parallel, at most `tokens` slices in flight). An exception thrown by a
// stage ends the run and reaches the caller of Run.
#pragma once

#include <memory>
#include <vector>

#include "Common/Matrix2D.h"
#include "PDF/Image/ImageSliceConverterFilter.h"
#include "PDF/Image/ImageSliceMipCreateFilter.h"
#include "PDF/Image/ImageSliceRenderFilter.h"

namespace vqz {
namespace PDF {

class CachedImage;
class ImageSliceRenderer;

namespace parallel_pipeline {

class ImageSliceInputFilter;
struct ImagePipelineConfig;

class AbstractImagePipeline {
public:
    virtual ~AbstractImagePipeline();
    virtual void Run() = 0;
    virtual int GetTokenCount() const = 0;
    virtual bool IsParallel() const = 0;
};

// The pipeline as the renderer holds it: options, the image and the
// implementation that runs.
class ImagePipeline : public AbstractImagePipeline {
public:
    ImagePipeline(int options, CachedImage& image, std::unique_ptr<AbstractImagePipeline> impl);
    ~ImagePipeline() override;
    void Run() override;
    int GetTokenCount() const override;
    bool IsParallel() const override;

private:
    int m_options;
    std::unique_ptr<AbstractImagePipeline> mp_impl;
    CachedImage* mp_image;
};

class ImagePipelineTBB : public AbstractImagePipeline {
public:
    // `renderers` holds the slice renderer of each token. Without the
    // render-only flag the image's data stream is read (throws "Image does
    // not have any source data" when it has none).
    ImagePipelineTBB(const ImagePipelineConfig& config, CachedImage& image, int options,
                     const std::vector<ImageSliceRenderer*>& renderers, const Common::Matrix2D& m, float scale,
                     const volatile uint8_t* cancel);
    ~ImagePipelineTBB() override;

    // Serial with one token, else on worker threads.
    void Run() override;
    int GetTokenCount() const override;
    bool IsParallel() const override { return true; }

    void RunSerial();
    void BuildAndRunTBB();

private:
    const ImagePipelineConfig* mp_config;
    CachedImage* mp_image;
    int m_options;
    ImageSliceConverterFilter m_converter;
    ImageSliceMipCreateFilter m_mip;
    ImageSliceRenderFilter m_render;
    std::unique_ptr<ImageSliceInputFilter> mp_input;
};

} // namespace parallel_pipeline
} // namespace PDF
} // namespace vqz
