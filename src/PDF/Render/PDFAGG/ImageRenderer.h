// Image renderers: draw image and inline-image elements (stencil masks
// included) into the page renderer's output.
//
// The image pipeline (sample conversion, resampling, slices on worker
// threads) is not built yet: Render reports "not supported yet" through the
// error-report procedure and returns false, so an image is never drawn
// silently wrong. The rest of the interface is in place for the page
// renderer.
#pragma once

#include "Common/Matrix2D.h"
#include "PDF/Render/PDFAGG/AggTypes.h"

#include <cstdint>
#include <string>

namespace vqz {
namespace PDF {

class ClipStack;
class RenderState;
class RenderPage;
class ElementBuilderImpl;

// What an image renderer needs of its element source: where to announce
// the channel mode (1 normal, 2 high-quality resampling).
class ImageElementSource {
public:
    virtual ~ImageElementSource() = default;
    virtual void SetChannelMode(int mode) = 0;
};

// Render flags.
enum ImageRenderFlags : uint32_t {
    e_image_smoothing = 0x1,
    e_image_overprint = 0x2,
    e_image_flattening = 0x4,
    e_image_hq_resampling = 0x20
};

// Error-report procedure: message and the caller's data.
using ImageErrorProc = void (*)(const char* message, void* data);

class ImageRenderer {
public:
    virtual ~ImageRenderer() = default;
    // Draws the image with `device` concatenated to the element's CTM; true
    // when it handled the image.
    virtual bool Render(const Common::Matrix2D& device, ElementBuilderImpl* element, bool hidden) = 0;
    virtual void SetTarget(ImageElementSource* source) = 0;
    virtual const char* GetName() const = 0;
    virtual void FreeUnusedBuffers() {}
    virtual void ReleaseBuffers() {}
    virtual void SetFlag(uint32_t bits, bool on) = 0;
};

class ParallelImageRenderer : public ImageRenderer {
public:
    // The cancel flag, error procedure (and its data) and black-images
    // option come from the page renderer.
    ParallelImageRenderer(ImageElementSource* source, RenderState& state, ClipStack& clips, RenderPage* page,
                          agg::rendering_buffer* output, uint32_t flags, CancelFlag cancel = nullptr,
                          ImageErrorProc error_proc = nullptr, void* error_data = nullptr,
                          bool black_images = false);

    bool Render(const Common::Matrix2D& device, ElementBuilderImpl* element, bool hidden) override;
    void SetTarget(ImageElementSource* source) override;
    const char* GetName() const override { return "Parallel Image Renderer"; }
    void FreeUnusedBuffers() override {}
    void ReleaseBuffers() override {}
    void SetFlag(uint32_t bits, bool on) override;

    uint32_t GetFlags() const { return m_flags; }
    // Pipeline threads; 0 (the page renderer's "threads" option unset) means 2.
    void SetThreadCount(int n) { m_threads = n <= 0 ? 2 : n; }
    int GetThreadCount() const { return m_threads; }

private:
    void AnnounceChannelMode();

    ImageElementSource* mp_source;
    RenderState* mp_state;
    ClipStack* mp_clips;
    RenderPage* mp_page;
    agg::rendering_buffer* mp_output;
    uint32_t m_flags;
    CancelFlag m_cancel;
    ImageErrorProc m_error_proc;
    void* mp_error_data;
    bool m_black_images;
    int m_threads = 2;
};

} // namespace PDF
} // namespace vqz
