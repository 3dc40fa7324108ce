#include "PDF/Render/PageSizeException.h"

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

} // namespace PDF
} // namespace vqz
