/*
 * Holds one factory pointer for the whole program, null until set; being atomic, it may be
 * exchanged between threads.
 */
#include "SDF/PageWalk.h"

#include <atomic>

namespace vqz {
namespace SDF {

namespace {
std::atomic<PageWalkFactory> g_factory{nullptr};
} // namespace

void SetPageWalkFactory(PageWalkFactory factory) { g_factory.store(factory); }

PageWalkFactory GetPageWalkFactory() { return g_factory.load(); }

} // namespace SDF
} // namespace vqz
