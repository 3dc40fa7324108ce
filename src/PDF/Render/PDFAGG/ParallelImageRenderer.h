// The image renderer that draws images: gathers each image element into a
// cached image and draws it in slices on worker threads.
//
// The slice pipeline that draws is not built yet: Render declines every
// image, and the page renderer reports that images are "not supported yet".
// Flags, threads and the reader's sampling hint are in place for the page
// renderer.
#pragma once

#include "PDF/Render/PDFAGG/ImageRenderer.h"

namespace vqz {
namespace PDF {

class ParallelImageRenderer : public ImageRenderer {
public:
    // The reader (when given) receives the sampling hint.
    explicit ParallelImageRenderer(const ImageRendererSetup& setup);

    bool Render(const Common::Matrix2D& device, const Element& element, bool flag) override;
    // Stores the reader and sends it the sampling hint: 2 with high-quality
    // resampling, else 1.
    void SetTarget(IElementReader* reader) override;
    const char* GetName() const override { return "Parallel Image Renderer"; }
    void FreeUnusedBuffers() override {}
    void ReleaseBuffers() override {}
    // High-quality resampling brings smoothing with it; the reader hears the
    // new sampling hint.
    void SetFlag(uint32_t bit, bool on) override;

    // The "threads" option: the page renderer passes 0 as 2; negative values
    // count down from the processor cores (the pipeline reads them).
    void SetThreadCount(int n) { m_threads = n == 0 ? 2 : n; }
    int GetThreadCount() const { return m_threads; }

private:
    void SendSamplingHint();

    int m_threads = 1;
};

} // namespace PDF
} // namespace vqz
