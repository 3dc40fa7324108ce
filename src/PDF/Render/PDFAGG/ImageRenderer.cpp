#include "PDF/Render/PDFAGG/ImageRenderer.h"

namespace vqz {
namespace PDF {

ParallelImageRenderer::ParallelImageRenderer(ImageElementSource* source, RenderState& state, ClipStack& clips,
                                             RenderPage* page, agg::rendering_buffer* output, uint32_t flags,
                                             CancelFlag cancel, ImageErrorProc error_proc, void* error_data,
                                             bool black_images)
    : mp_source(source), mp_state(&state), mp_clips(&clips), mp_page(page), mp_output(output), m_flags(flags),
      m_cancel(cancel), m_error_proc(error_proc), mp_error_data(error_data), m_black_images(black_images)
{
    if (m_flags & e_image_hq_resampling)
        m_flags |= e_image_smoothing;
    AnnounceChannelMode();
}

void ParallelImageRenderer::AnnounceChannelMode()
{
    if (mp_source != nullptr)
        mp_source->SetChannelMode((m_flags & e_image_hq_resampling) ? 2 : 1);
}

void ParallelImageRenderer::SetTarget(ImageElementSource* source)
{
    mp_source = source;
    AnnounceChannelMode();
}

void ParallelImageRenderer::SetFlag(uint32_t bits, bool on)
{
    if (on) {
        m_flags |= bits;
        if (bits & e_image_hq_resampling)
            m_flags |= e_image_smoothing;
    } else {
        m_flags &= ~bits;
    }
    AnnounceChannelMode();
}

bool ParallelImageRenderer::Render(const Common::Matrix2D&, ElementBuilderImpl*, bool)
{
    // The image pipeline is a later subsystem: report instead of drawing
    // something wrong. The page renderer goes on with the next element.
    if (m_error_proc != nullptr)
        m_error_proc("Error: Image rendering is not supported yet", mp_error_data);
    return false;
}

} // namespace PDF
} // namespace vqz
