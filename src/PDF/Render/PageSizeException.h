// The error of a page that is not drawn because of its size: its image has
// more pixels than allowed, it cannot be drawn within the memory budget, or
// the output it is drawn for cannot hold it.
// Raised before any memory is allocated for the page's pixels.
#pragma once

#include "Common/Exception.h"

namespace vqz {
namespace PDF {

class PageSizeException : public Common::BadAllocException {
public:
    enum Reason : int32_t {
        e_too_many_pixels = 1,     // more pixels than the drawing object's limit
        e_over_memory_budget = 2,  // not even one row, or the whole image a format needs, fits the budget
        e_format_limit = 3,        // the output format, or the library that makes it, cannot hold the size
    };

    PageSizeException(Reason reason, const char* function, const std::string& message);
    PageSizeException(const PageSizeException&) = default;

    Reason GetReason() const { return static_cast<Reason>(GetErrorCode()); }
    const char* GetTypeName() const override;
};

} // namespace PDF
} // namespace vqz
