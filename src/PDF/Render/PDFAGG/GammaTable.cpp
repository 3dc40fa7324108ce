#include "PDF/Render/PDFAGG/GammaTable.h"

#include <algorithm>
#include <cmath>

namespace vqz {
namespace PDF {

namespace {

// The rasterizer asks its gamma function for a coverage in 0..1 and stores
// the rounded result times 255; this function answers from our table, so the
// stored entry is exactly the table's byte.
struct TableGamma {
    const unsigned char* table;
    double operator()(double x) const
    {
        int i = static_cast<int>(x * 255.0 + 0.5);
        i = i < 0 ? 0 : (i > 255 ? 255 : i);
        return table[i] / 255.0;
    }
};

} // namespace

void BuildGammaTable(Rasterizer& ras, double g)
{
    if (!(g >= 1e-8))
        return;
    unsigned char table[256];
    for (int i = 0; i < 256; ++i)
        table[i] = static_cast<unsigned char>(static_cast<int>(std::pow(i / 255.0, g) * 255.0 + 0.5));
    ras.gamma(TableGamma{table});
}

void ScaledCoverage::Scale(double share)
{
    if (!(share > 0 && std::isfinite(share)))
        return;
    m_kept = std::make_unique<Rasterizer::GammaTable>();
    m_ras.GetGammaTable(*m_kept);
    Rasterizer::GammaTable scaled;
    for (size_t i = 0; i < scaled.size(); ++i)
        scaled[i] = (*m_kept)[static_cast<size_t>(std::min(static_cast<double>(i) * share + 0.5, 255.0))];
    m_ras.SetGammaTable(scaled);
}

} // namespace PDF
} // namespace vqz
