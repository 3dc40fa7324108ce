/*
 * Imitates a start-up count: one mutex guards both the injected result and each change of the
 * count, so choosing a result and counting it are one step.
 */
#include "Platform/ComLayer.h"

#include <atomic>
#include <mutex>

namespace vqz {
namespace Platform {
namespace Com {

namespace {

std::mutex& StateMutex() {
    static std::mutex mutex;
    return mutex;
}

std::optional<int32_t>& InjectedResult() {
    static std::optional<int32_t> result;
    return result;
}

std::atomic<int32_t> g_active{0};

} // namespace

int32_t Initialize(uint32_t /*flags*/) {
    std::lock_guard<std::mutex> lock(StateMutex());
    int32_t result = InjectedResult() ? *InjectedResult()
                                      : (g_active.load() == 0 ? kOk : kAlreadyInitialized);
    // An injected failure leaves the count alone, while an injected success raises it.
    if (!Failed(result))
        ++g_active;
    return result;
}

void Uninitialize() {
    std::lock_guard<std::mutex> lock(StateMutex());
    // An unmatched call leaves the count at 0, so the next Initialize without an injected result
    // still returns kOk.
    if (g_active.load() > 0)
        --g_active;
}

int32_t ActiveCount() { return g_active.load(); }

void SetInitializeResult(std::optional<int32_t> result) {
    std::lock_guard<std::mutex> lock(StateMutex());
    InjectedResult() = result;
}

} // namespace Com
} // namespace Platform
} // namespace vqz
