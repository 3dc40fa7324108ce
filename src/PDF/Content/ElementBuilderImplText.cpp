// Text metrics, the character iterator, Unicode text and bounding boxes of
// the element object (the last two through the shared element functions).
#include "PDF/Content/ElementBuilderImpl.h"
#include "PDF/Content/GStateImpl.h"
#include "PDF/Content/TextMetrics.h"

namespace vqz {
namespace PDF {

void ElementBuilderImpl::UpdateTextMetrics() {
    m_text_length =
        ComputeTextMetrics(*this, m_points, m_code_lengths, m_cur_x, m_cur_y, m_start_x, m_start_y);
}

CharIterator ElementBuilderImpl::GetCharIterator() const {
    const auto count = static_cast<int32_t>(m_points.size() / 2);
    return CharIterator(count, m_points.empty() ? nullptr : m_points.data(),
                        m_code_lengths.empty() ? nullptr : m_code_lengths.data(), GetTextData(),
                        GetTextDataSize());
}

UString ElementBuilderImpl::GetTextString() const { return GetElementTextString(*this); }

void ElementBuilderImpl::SetTextString(const UString& text) { SetElementTextString(*this, text); }

bool ElementBuilderImpl::GetBBox(PDF::Rect& out) const { return GetElementBBox(*this, out); }

} // namespace PDF
} // namespace vqz
