// The error of a page that is not drawn because of its size: its image has
// more pixels than allowed, it cannot be drawn within the memory budget, the
// output it is drawn for cannot hold it, it is larger than can be drawn at
// all, or the page box drawn has no area.
// Raised before any memory is allocated for the page's pixels.
#pragma once

#include <string>

#include "Common/Exception.h"

namespace vqz {
namespace PDF {

class PageSizeException : public Common::BadAllocException {
public:
    enum Reason : int32_t {
        e_too_many_pixels = 1,     // more pixels than the drawing object's limit
        e_over_memory_budget = 2,  // not even one row, or the whole image a format needs, fits the budget
        e_format_limit = 3,        // the output format, or the library that makes it, cannot hold the size
        e_drawing_limit = 4,       // a side, or a row's bytes, past what can be drawn whatever the settings
        e_no_area = 5,             // the page box drawn has no area
    };

    PageSizeException(Reason reason, const char* function, const std::string& message);
    PageSizeException(const PageSizeException&) = default;

    Reason GetReason() const { return static_cast<Reason>(GetErrorCode()); }
    const char* GetTypeName() const override;

    // e_drawing_limit for a width x height image with a side past max_side
    // (or not a finite number): "The page image of W x H pixels is W pixels
    // wide: at most <max_side> pixels a side can be drawn".
    static PageSizeException SideLimit(double width, double height, uint64_t max_side, const char* function);
    // e_no_area for page box `box` (0 media, 1 crop, 2 bleed, 3 trim, 4 art):
    // "The page's art box has no area".
    static PageSizeException NoArea(int32_t box, const char* function);
};

// A count of pixels or bytes as messages write it: every digit up to 2^53,
// where a double still counts exactly; above, six significant digits
// ("4.21296e+19"); "too many to count" for what is not a finite number.
std::string CountText(double count);

} // namespace PDF
} // namespace vqz
