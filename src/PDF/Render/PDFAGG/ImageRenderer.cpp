/*
 * Holds the state that image renderers share: borrowed pointers copied from the setup, which must
 * outlive the renderer, and a flag word changed bit by bit.
 */
#include "PDF/Render/PDFAGG/ImageRenderer.h"

namespace vqz {
namespace PDF {

ImageRenderer::ImageRenderer(const ImageRendererSetup& setup)
    : mp_cancel(setup.cancel), mp_reader(setup.reader), m_error_proc(setup.error_proc),
      mp_error_data(setup.error_data), mp_render_state(setup.render_state), mp_clips(setup.clips),
      mp_page(setup.page), m_black_images(setup.black_images), m_flags(setup.flags) {}

ImageRenderer::~ImageRenderer() = default;

void ImageRenderer::SetFlag(uint32_t bit, bool on) {
    if (on)
        m_flags |= bit;
    else
        m_flags &= ~bit;
}

// Flattening with smoothing but no overprint gives 4 | 1 = 5. The high-quality bit, 0x20, is not
// set here.
uint32_t ImageRenderer::ComposeFlags(bool flattening, bool smoothing, bool overprint) {
    uint32_t flags = flattening ? uint32_t(e_image_flattening) : 0u;
    if (smoothing) flags |= e_image_smoothing;
    if (overprint) flags |= e_image_overprint;
    return flags;
}

void ImageRenderer::ReportError(const char* message) const {
    if (m_error_proc != nullptr) m_error_proc(message, mp_error_data);
}

} // namespace PDF
} // namespace vqz
