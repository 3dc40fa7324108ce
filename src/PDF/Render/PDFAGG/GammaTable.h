// The coverage gamma table of the anti-aliasing rasterizer.
#pragma once

#include "PDF/Render/PDFAGG/AggTypes.h"

namespace vqz {
namespace PDF {

// Entry i becomes int((i/255)^g * 255 + 0.5). A g below 1e-8 (or not a
// number) leaves the table as it was.
void BuildGammaTable(Rasterizer& ras, double g);

} // namespace PDF
} // namespace vqz
