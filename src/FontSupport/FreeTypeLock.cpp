#include "FontSupport/FreeTypeLock.h"

namespace vqz {
namespace FT {

std::recursive_mutex& GetFreeTypeLock() {
    static std::recursive_mutex lock;
    return lock;
}

} // namespace FT
} // namespace vqz
