#include "PDF/Content/GState.h"

#include <cstring>

namespace vqz {
namespace PDF {

void GState::SetTransform(const Common::Matrix2D& m) {
    SetTransform(m.m_a, m.m_b, m.m_c, m.m_d, m.m_h, m.m_v);
}

int GetRenderingIntentFromName(const char* name) {
    static const char* const kNames[] = {"AbsoluteColorimetric", "RelativeColorimetric",
                                         "Saturation", "Perceptual"};
    if (!name) return 4;
    for (int i = 0; i < 4; ++i)
        if (std::strcmp(name, kNames[i]) == 0) return i;
    return 4;
}

} // namespace PDF
} // namespace vqz
