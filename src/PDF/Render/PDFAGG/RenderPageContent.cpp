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
    // The buffer is a window of the page's grid, or the whole of it. The
    // window moves the device matrix by whole pixels.
    const bool window = m_window[2] > 0 && m_window[3] > 0;
    if (window)
        SetGrid(matrix, m_window[0], m_window[1], m_window[2], m_window[3]);
    else
        SetGrid(matrix, 0, 0, width, height);
    const Common::Matrix2D level =
        m_grid.x != 0 || m_grid.y != 0
            ? Common::Matrix2D::Translation(-static_cast<double>(m_grid.x), -static_cast<double>(m_grid.y))
                  .Multiply(matrix)
            : matrix;
    m_matrix_stack.push_back(level);
    // The hinter works in the grid's units: what it keeps (coordinates
    // snapped, clip bounds) is the same in every window.
    if (m_active_hinter)
        m_active_hinter->PushOffset(m_grid.x, m_grid.y);
    Render(buffer, width, height, stride, components, own_components, mode, flag, source, level,
           clip, nullptr, cancel, limit, use_cached);
    if (m_active_hinter)
        m_active_hinter->PopOffset();
    if (!m_matrix_stack.empty())
        m_matrix_stack.pop_back();
}

void RenderPage::SetOutputWindow(int32_t x, int32_t y, int32_t full_width, int32_t full_height)
{
    m_window[0] = x;
    m_window[1] = y;
    m_window[2] = full_width;
    m_window[3] = full_height;
}

} // namespace PDF
} // namespace vqz
