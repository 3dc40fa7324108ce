// The one place that includes oneTBB's pipeline.
#include "PDF/Image/ImagePipeline.h"

#include <oneapi/tbb/parallel_pipeline.h>

#include "PDF/Image/CachedImage.h"
#include "PDF/Image/ImagePipelineConfig.h"
#include "PDF/Image/ImageSliceInputFilter.h"

namespace vqz {
namespace PDF {
namespace parallel_pipeline {

AbstractImagePipeline::~AbstractImagePipeline() = default;

// Takes over the implementation but only borrows the image. Without an implementation, Run does
// nothing, the token count is 0 and IsParallel is false.
ImagePipeline::ImagePipeline(int options, CachedImage& image, std::unique_ptr<AbstractImagePipeline> impl)
    : m_options(options), mp_impl(std::move(impl)), mp_image(&image) {}

ImagePipeline::~ImagePipeline() = default;

void ImagePipeline::Run() {
    if (mp_impl) mp_impl->Run();
}

int ImagePipeline::GetTokenCount() const { return mp_impl ? mp_impl->GetTokenCount() : 0; }

bool ImagePipeline::IsParallel() const { return mp_impl && mp_impl->IsParallel(); }

// The configuration is kept by address, so it must outlive the pipeline. The input stage is
// created only without the render-only flag; the run methods take an empty mp_input as the sign to
// run rendering alone.
ImagePipelineTBB::ImagePipelineTBB(const ImagePipelineConfig& config, CachedImage& image, int options,
                                   const std::vector<ImageSliceRenderer*>& renderers, const Common::Matrix2D& m,
                                   float scale, const volatile uint8_t* cancel)
    : mp_config(&config), mp_image(&image), m_options(options), m_converter(image, options), m_mip(options, config),
      m_render(image, renderers, m, scale, config, cancel, options) {
    if (!image.HasFlag(CachedImage::e_render_only))
        mp_input = std::make_unique<ImageSliceInputFilter>(image, config, cancel, options);
}

// Defined here because the header only declares ImageSliceInputFilter, and deleting it through the
// unique_ptr needs the full type.
ImagePipelineTBB::~ImagePipelineTBB() = default;

int ImagePipelineTBB::GetTokenCount() const { return mp_config->tokens; }

void ImagePipelineTBB::Run() {
    // Counts of 0 or less also run serially, so the cast to size_t in BuildAndRunTBB receives at
    // least 2 from here.
    if (mp_config->tokens <= 1)
        RunSerial();
    else
        BuildAndRunTBB();
}

void ImagePipelineTBB::RunSerial() {
    if (!mp_input) {
        // Called without a slice, the render stage is repeated until it returns null.
        while (m_render() != nullptr) {
        }
        return;
    }
    for (;;) {
        ImageSlice* slice = (*mp_input)();
        if (slice == nullptr) return;
        slice = m_converter(slice);
        // A null from conversion or mip creation ends the whole serial run; in BuildAndRunTBB it
        // drops just that slice and the input goes on.
        if (slice == nullptr) return;
        slice = m_mip(slice);
        if (slice == nullptr) return;
        m_render(slice);
    }
}

void ImagePipelineTBB::BuildAndRunTBB() {
    namespace tbb = oneapi::tbb;
    const size_t tokens = static_cast<size_t>(mp_config->tokens);
    if (!mp_input) {
        tbb::parallel_pipeline(tokens, tbb::make_filter<void, void>(tbb::filter_mode::parallel,
                                                                    [this](tbb::flow_control& fc) {
                                                                        // The only stage is parallel, so several threads may
                                                                        // call m_render at once; a null stops new calls,
                                                                        // while those already running finish.
                                                                        if (m_render() == nullptr) fc.stop();
                                                                    }));
        return;
    }
    // A stage that gives no slice back ends that slice's way; the slices
    // already in flight finish.
    tbb::parallel_pipeline(
        tokens,
        tbb::make_filter<void, ImageSlice*>(tbb::filter_mode::serial_in_order,
                                            [this](tbb::flow_control& fc) -> ImageSlice* {
                                                ImageSlice* slice = (*mp_input)();
                                                // oneTBB ignores the value returned after stop, so
                                                // this null does not travel on to the next stage.
                                                if (slice == nullptr) fc.stop();
                                                return slice;
                                            }) &
            tbb::make_filter<ImageSlice*, ImageSlice*>(
                tbb::filter_mode::parallel,
                [this](ImageSlice* slice) -> ImageSlice* { return slice != nullptr ? m_converter(slice) : nullptr; }) &
            // In order: a slice draws across the boundary above it from the
            // previous slice's rows, which must be stored before it renders.
            tbb::make_filter<ImageSlice*, ImageSlice*>(
                tbb::filter_mode::serial_in_order,
                [this](ImageSlice* slice) -> ImageSlice* { return slice != nullptr ? m_mip(slice) : nullptr; }) &
            tbb::make_filter<ImageSlice*, void>(tbb::filter_mode::parallel, [this](ImageSlice* slice) {
                // A dropped slice still passes through as a null pointer, because a oneTBB stage
                // hands on one item for each it receives; hence the test in each stage after the
                // input.
                if (slice != nullptr) m_render(slice);
            }));
}

} // namespace parallel_pipeline
} // namespace PDF
} // namespace vqz
