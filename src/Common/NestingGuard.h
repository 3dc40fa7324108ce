// Bounds the recursion of builders whose objects may refer to themselves.
//
// Each kind of builder (functions, colour spaces, ...) names its own tag type,
// so that each has its own per-thread stack of the objects being built. A
// guard pushes its object for its lifetime; meeting an object that is already
// on the stack, or going deeper than the limit, throws.
#pragma once

#include <algorithm>
#include <cstddef>
#include <vector>

#include "Common/Exception.h"

namespace vqz {
namespace Common {

template <class Tag>
class NestingGuard {
public:
    // Throws `self_message` when `key` is being built by this thread already,
    // and `deep_message` when `max_depth` objects are.
    NestingGuard(const void* key, size_t max_depth, const char* self_message,
                 const char* deep_message) {
        std::vector<const void*>& stack = Stack();
        VQZ_CHECK(std::find(stack.begin(), stack.end(), key) == stack.end(), "%s", self_message);
        VQZ_CHECK(stack.size() < max_depth, "%s", deep_message);
        stack.push_back(key);
    }
    ~NestingGuard() { Stack().pop_back(); }
    NestingGuard(const NestingGuard&) = delete;
    NestingGuard& operator=(const NestingGuard&) = delete;

    // How many objects this thread is building.
    static size_t Depth() { return Stack().size(); }

private:
    static std::vector<const void*>& Stack() {
        thread_local std::vector<const void*> stack;
        return stack;
    }
};

} // namespace Common
} // namespace vqz
