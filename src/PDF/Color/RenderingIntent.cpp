/*
 * Finds a rendering intent by its position in a fixed table, so the order of the names there
 * defines the returned codes.
 */
#include "PDF/Color/RenderingIntent.h"

#include <cstring>

namespace vqz {
namespace PDF {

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
