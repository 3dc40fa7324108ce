// Entry-wise comparison of matrices that went through rounding.
#pragma once

#include <gtest/gtest.h>

#include "Common/Matrix2D.h"

namespace vqz::PDF {

inline void ExpectNear(const Common::Matrix2D& got, const Common::Matrix2D& want) {
    const double g[] = {got.m_a, got.m_b, got.m_c, got.m_d, got.m_h, got.m_v};
    const double w[] = {want.m_a, want.m_b, want.m_c, want.m_d, want.m_h, want.m_v};
    for (int i = 0; i < 6; ++i) EXPECT_NEAR(g[i], w[i], 1e-9) << "entry " << i;
}

} // namespace vqz::PDF
