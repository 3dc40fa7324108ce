/*
 * Builds the errors for page images that cannot be drawn because of their size, either too many
 * pixels on a side or a page box without area. Each static factory words its message and passes it
 * with a reason to the constructor, which hands both to BadAllocException.
 */
#include "PDF/Render/PageSizeException.h"

#include <cmath>
#include <cstdio>

namespace vqz {
namespace PDF {

PageSizeException::PageSizeException(Reason reason, const char* function, const std::string& message)
    : BadAllocException("false", 0, "PDFDraw", function, message.c_str(), reason)
{
}

const char* PageSizeException::GetTypeName() const
{
    return "PageSizeException";
}

std::string CountText(double count)
{
    if (!std::isfinite(count))
        return "too many to count";
    char text[32];
    // Up to 2^53 a double holds whole numbers exactly, so they are printed in full; larger counts
    // get six significant digits, such as 1e+20. Both forms fit the 32 bytes.
    if (std::fabs(count) <= 9007199254740992.0)
        std::snprintf(text, sizeof text, "%.0f", count);
    else
        std::snprintf(text, sizeof text, "%.6g", count);
    return text;
}

PageSizeException PageSizeException::SideLimit(double width, double height, uint64_t max_side,
                                               const char* function)
{
    const std::string limit = ": at most " + CountText(static_cast<double>(max_side)) + " pixels a side can be drawn";
    if (!std::isfinite(width) || !std::isfinite(height))
        return PageSizeException(e_drawing_limit, function, "The page image is too large to count its pixels" + limit);
    // Only the sides over the limit are named: 20000 x 500 with a limit of 10000 gives "is 20000
    // pixels wide".
    const bool wide = !(width <= static_cast<double>(max_side));
    const bool high = !(height <= static_cast<double>(max_side));
    std::string message = "The page image of " + CountText(width) + " x " + CountText(height) + " pixels is ";
    if (wide)
        message += CountText(width) + " pixels wide";
    if (wide && high)
        message += " and ";
    if (high)
        message += CountText(height) + " pixels high";
    return PageSizeException(e_drawing_limit, function, message + limit);
}

PageSizeException PageSizeException::NoArea(int32_t box, const char* function)
{
    static const char* const kNames[] = {"media", "crop", "bleed", "trim", "art"};
    // A box number outside 0 to 4 reads as "chosen" instead of indexing past the table.
    const char* name = box >= 0 && box < 5 ? kNames[box] : "chosen";
    return PageSizeException(e_no_area, function, std::string("The page's ") + name + " box has no area");
}

} // namespace PDF
} // namespace vqz
