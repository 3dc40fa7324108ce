// A whole render on behalf of the rasterizer.
#include "PDF/Render/PDFAGG/PathHinter.h"
#include "PDF/Render/PDFAGG/RenderPage.h"

namespace vqz {
namespace PDF {

void RenderPage::RenderContent(uint8_t* buffer, int width, int height, int stride,
                               int components, int own_components, int mode, int flag,
                               IElementReader* source, const Common::Matrix2D& matrix,
                               const Rect& clip, const uint8_t* cancel, const int* limit,
                               bool use_cached) {
    m_matrix_stack.clear();
    if (m_active_hinter)
        m_active_hinter->BeginPage(width, height);
    m_matrix_stack.push_back(matrix);
    Render(buffer, width, height, stride, components, own_components, mode, flag, source, matrix,
           clip, nullptr, cancel, limit, use_cached);
    if (!m_matrix_stack.empty())
        m_matrix_stack.pop_back();
}

} // namespace PDF
} // namespace vqz
