#include "PDF/Render/PDFAGG/ParallelImageRenderer.h"

#include "PDF/Content/IElementReader.h"

namespace vqz {
namespace PDF {

ParallelImageRenderer::ParallelImageRenderer(const ImageRendererSetup& setup) : ImageRenderer(setup) {
    if (m_flags & e_image_hq_resampling) m_flags |= e_image_smoothing;
    SendSamplingHint();
}

void ParallelImageRenderer::SendSamplingHint() {
    if (mp_reader != nullptr) mp_reader->SetChannelMode((m_flags & e_image_hq_resampling) ? 2 : 1);
}

void ParallelImageRenderer::SetTarget(IElementReader* reader) {
    mp_reader = reader;
    SendSamplingHint();
}

void ParallelImageRenderer::SetFlag(uint32_t bit, bool on) {
    ImageRenderer::SetFlag(bit, on);
    if (on && (bit & e_image_hq_resampling)) ImageRenderer::SetFlag(e_image_smoothing, true);
    SendSamplingHint();
}

bool ParallelImageRenderer::Render(const Common::Matrix2D&, const Element&, bool) {
    // The slice pipeline is a later step: decline instead of drawing
    // something wrong. The page renderer reports, once per page, that
    // images are not supported yet, and goes on with the next element.
    return false;
}

} // namespace PDF
} // namespace vqz
