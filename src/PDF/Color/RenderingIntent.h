// Rendering intents, as the graphics state and image dictionaries name them.
#pragma once

namespace vqz {
namespace PDF {

// Rendering-intent code of a name (exact, case-sensitive): 0
// AbsoluteColorimetric, 1 RelativeColorimetric, 2 Saturation, 3 Perceptual,
// 4 any other name (and null).
int GetRenderingIntentFromName(const char* name);

} // namespace PDF
} // namespace vqz
