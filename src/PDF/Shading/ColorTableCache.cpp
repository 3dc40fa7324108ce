/*
 * Looks up and keeps colour tables per cache object, with the memory counted in one atomic total
 * shared by the process. Store makes room by evicting the entry with the smallest use stamp, then
 * takes its bytes through Reserve; Drop gives them back. Each cache's mutex guards its own entries
 * and use counter.
 */
#include "PDF/Shading/ColorTableCache.h"

#include <algorithm>
#include <atomic>

namespace vqz {
namespace PDF {
namespace Shd {

namespace {

std::atomic<bool> g_enabled{true};
std::atomic<size_t> g_bytes{0};

// Takes `bytes` from the process-wide budget; false when it has no room.
bool Reserve(size_t bytes)
{
    size_t used = g_bytes.load(std::memory_order_relaxed);
    do {
        // Subtracting instead of adding `used + bytes` avoids overflow, and the first test keeps
        // the subtraction from wrapping. An exact fit passes: 10 MiB with 54 of 64 in use. A
        // failed exchange reloads `used`, so the test runs again on the fresh total.
        if (bytes > ColorTableCache::kBudgetBytes || used > ColorTableCache::kBudgetBytes - bytes)
            return false;
    } while (!g_bytes.compare_exchange_weak(used, used + bytes, std::memory_order_relaxed));
    return true;
}

} // namespace

ColorTableCache::~ColorTableCache()
{
    for (Entry& e : m_entries)
        Drop(e);
}

std::shared_ptr<const ColorTableCache::Table> ColorTableCache::Find(const Key& key)
{
    if (!IsEnabled())
        return nullptr;
    std::lock_guard<std::mutex> lock(m_mutex);
    for (Entry& e : m_entries) {
        if (e.key == key) {
            e.last_use = ++m_uses;
            return e.table;
        }
    }
    return nullptr;
}

void ColorTableCache::Store(const Key& key, const ColorSpace& space, std::shared_ptr<const Table> table,
                            size_t bytes)
{
    if (!IsEnabled() || table == nullptr)
        return;
    std::lock_guard<std::mutex> lock(m_mutex);
    if (std::any_of(m_entries.begin(), m_entries.end(), [&](const Entry& e) { return e.key == key; }))
        return;
    if (m_entries.size() >= kMaxEntries) {
        auto oldest = std::min_element(m_entries.begin(), m_entries.end(),
                                       [](const Entry& a, const Entry& b) { return a.last_use < b.last_use; });
        // Returns the evicted bytes before Reserve asks for the new ones.
        Drop(*oldest);
        m_entries.erase(oldest);
    }
    if (!Reserve(bytes))
        return;
    Entry e;
    e.key = key;
    e.space = space;
    e.table = std::move(table);
    e.bytes = bytes;
    e.last_use = ++m_uses;
    m_entries.push_back(std::move(e));
}

void ColorTableCache::Drop(Entry& entry)
{
    g_bytes.fetch_sub(entry.bytes, std::memory_order_relaxed);
    // Zeroed so that dropping the entry again would subtract nothing.
    entry.bytes = 0;
}

void ColorTableCache::SetEnabled(bool enabled) { g_enabled.store(enabled, std::memory_order_relaxed); }

bool ColorTableCache::IsEnabled() { return g_enabled.load(std::memory_order_relaxed); }

size_t ColorTableCache::GetBytesInUse() { return g_bytes.load(std::memory_order_relaxed); }

} // namespace Shd
} // namespace PDF
} // namespace vqz
