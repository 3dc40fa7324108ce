// Image renderers: the page renderer hands every image and inline-image
// element (stencil masks included) to an image renderer through this
// interface instead of drawing it itself.
//
// Every renderer carries what it needs of the page renderer: the cancel flag,
// the content reader that feeds the page, the error-report procedure, the
// compositing state, the clip stack, the page renderer itself, the "black
// images" option and the render flags. The page renderer calls an
// ImageRendererCollection, which offers each image to its members in turn.
#pragma once

#include <cstdint>

#include "Common/Matrix2D.h"

namespace vqz {
namespace PDF {

class ClipStack;
class DecodedImageCache;
class Element;
class IElementReader;
class RenderPage;
class RenderState;

// Render flags.
enum ImageRenderFlags : uint32_t {
    e_image_smoothing = 0x1,      // image smoothing allowed
    e_image_overprint = 0x2,      // overprint simulation active
    e_image_flattening = 0x4,     // flattening: every element gets a z-id
    e_image_hq_resampling = 0x20  // high-quality resampling
};

// Error-report procedure: message and the caller's data.
using ImageErrorProc = void (*)(const char* message, void* data);

// What a renderer is made with, all from the owning page renderer.
struct ImageRendererSetup {
    const volatile uint8_t* cancel = nullptr;  // non-zero: stop
    IElementReader* reader = nullptr;
    ImageErrorProc error_proc = nullptr;
    void* error_data = nullptr;
    RenderState* render_state = nullptr;
    ClipStack* clips = nullptr;
    RenderPage* page = nullptr;
    bool black_images = false;
    uint32_t flags = 0;
    // Where decoded images are kept between draws; null: nowhere.
    DecodedImageCache* image_cache = nullptr;
};

class ImageRenderer {
public:
    explicit ImageRenderer(const ImageRendererSetup& setup);
    virtual ~ImageRenderer();
    ImageRenderer(const ImageRenderer&) = delete;
    ImageRenderer& operator=(const ImageRenderer&) = delete;

    // Draws the image element with `device` applied after the element's CTM.
    // True when this renderer took the image (also when it draws nothing),
    // false when it declines. `flag` is derived by the page renderer from
    // the element's graphics state; no renderer reads it.
    virtual bool Render(const Common::Matrix2D& device, const Element& element, bool flag) = 0;
    // The content reader now feeding the page renderer.
    virtual void SetTarget(IElementReader* reader) = 0;
    virtual const char* GetName() const = 0;
    virtual void FreeUnusedBuffers() = 0;
    virtual void ReleaseBuffers() = 0;
    // Sets or clears `bit` in the flags.
    virtual void SetFlag(uint32_t bit, bool on);

    uint32_t GetFlags() const { return m_flags; }
    IElementReader* GetReader() const { return mp_reader; }

    // The render flags the page renderer gives its renderers: 4 in
    // flattening mode, 1 with smoothing, 2 with overprint simulation.
    static uint32_t ComposeFlags(bool flattening, bool smoothing, bool overprint);

protected:
    bool IsCancelled() const { return mp_cancel != nullptr && *mp_cancel != 0; }
    void ReportError(const char* message) const;

    const volatile uint8_t* mp_cancel;
    IElementReader* mp_reader;
    ImageErrorProc m_error_proc;
    void* mp_error_data;
    RenderState* mp_render_state;
    ClipStack* mp_clips;
    RenderPage* mp_page;
    bool m_black_images;
    uint32_t m_flags;
};

} // namespace PDF
} // namespace vqz
