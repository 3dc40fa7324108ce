#include "PDF/Font/CharCodeIterator.h"

#include "FontSupport/FreeTypeAdapter.h"

namespace vqz {
namespace PDF {

CharCodeIterator::CharCodeIterator(const FT::FaceHandle* face) : mp_face(face) {
    uint32_t code = 0;
    if (mp_face != nullptr && mp_face->GetFirstChar(code, m_glyph))
        m_code = code;
    else
        mp_face = nullptr;
}

CharCodeIterator& CharCodeIterator::operator++() {
    if (mp_face == nullptr)
        return *this;
    uint32_t code = static_cast<uint32_t>(m_code);
    // Codes only grow, so the walk ends even on a damaged charmap.
    if (mp_face->GetNextChar(code, m_glyph) && code > m_code) {
        m_code = code;
    } else {
        mp_face = nullptr;
        m_code = -1;
        m_glyph = 0;
    }
    return *this;
}

} // namespace PDF
} // namespace vqz
