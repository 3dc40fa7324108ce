#include "PDF/Content/GState.h"

namespace vqz {
namespace PDF {

void GState::SetTransform(const Common::Matrix2D& m) {
    SetTransform(m.m_a, m.m_b, m.m_c, m.m_d, m.m_h, m.m_v);
}

} // namespace PDF
} // namespace vqz
