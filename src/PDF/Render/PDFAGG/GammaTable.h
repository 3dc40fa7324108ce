// The coverage gamma table of the anti-aliasing rasterizer.
#pragma once

#include <memory>

#include "PDF/Render/PDFAGG/AggTypes.h"

namespace vqz {
namespace PDF {

// Entry i becomes int((i/255)^g * 255 + 0.5). A g below 1e-8 (or not a
// number) leaves the table as it was.
void BuildGammaTable(Rasterizer& ras, double g);

// Scales the coverage that `ras` sweeps by `share` (positive and finite, not
// 1; anything else leaves the table alone) for its lifetime, before the
// table in force maps it: a pixel the shape covers by c gets the alpha the
// table gives for c * share, cut at a whole pixel. A solid stroke standing
// in for dashes too fine to draw one by one then leaves the ink of its
// dashes. Small while it leaves the table alone: a path drawn as it is asked
// pays nothing for it.
class ScaledCoverage {
public:
    ScaledCoverage(Rasterizer& ras, double share) : m_ras(ras)
    {
        if (share != 1)
            Scale(share);
    }
    ~ScaledCoverage()
    {
        if (m_kept)
            m_ras.SetGammaTable(*m_kept);
    }
    ScaledCoverage(const ScaledCoverage&) = delete;
    ScaledCoverage& operator=(const ScaledCoverage&) = delete;

private:
    void Scale(double share);

    Rasterizer& m_ras;
    // The table in force before, while the scaled one is.
    std::unique_ptr<Rasterizer::GammaTable> m_kept;
};

} // namespace PDF
} // namespace vqz
