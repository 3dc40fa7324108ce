/*
 * Copies a window by its size, so embedded zeros survive.
 */
#include "Common/StringStream.h"

namespace vqz {

std::string BufferToString(const BufferView& view)
{
    if (!view.data)
        return std::string();
    return std::string(view.data, view.size);
}

} // namespace vqz
