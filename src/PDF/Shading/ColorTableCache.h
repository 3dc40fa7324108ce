// Colour tables a renderer has derived from one shading (its colours sampled
// over the parameter and converted to device colours), kept with the shading
// so that every later paint of it, on any page and thread, reuses them.
//
// A table depends on more than the shading: the key names the colour space
// the colours were converted from, the colour-management settings, the
// output's channels and the spot plates the colours went to. The cache holds
// a handle on that colour space, so its identity in the key stays unique.
//
// Memory is bounded twice: a few tables per shading (the least recently used
// one makes room), and a process-wide budget of bytes over all shadings;
// past it, tables are not kept (the painter then uses its own, as before).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "PDF/Color/ColorSpace.h"

namespace vqz {
namespace PDF {
namespace Shd {

class ColorTableCache {
public:
    // Everything a table depends on besides its shading.
    struct Key {
        const void* color_space = nullptr;  // the implementation the colours were converted from
        uint64_t color_settings = 0;        // CMS::CMSBase::GetSettingsGeneration()
        int output_channels = 0;            // colorant count of a process colour
        int spot_count = 0;                 // colorants of a spot colour; 0 for a process colour
        int table_size = 0;                 // samples over the parameter

        bool operator==(const Key&) const = default;
    };

    // A table; the renderer defines what it holds.
    class Table {
    public:
        virtual ~Table() = default;
    };

    // Tables kept per shading.
    static constexpr size_t kMaxEntries = 4;
    // Bytes kept over all shadings of the process.
    static constexpr size_t kBudgetBytes = size_t{64} << 20;

    ColorTableCache() = default;
    ColorTableCache(const ColorTableCache&) = delete;
    ColorTableCache& operator=(const ColorTableCache&) = delete;
    ~ColorTableCache();

    // The table stored under `key`, or null.
    std::shared_ptr<const Table> Find(const Key& key);
    // Keeps `table` (of about `bytes` bytes) under `key`, made from the
    // colours of `space` (whose implementation is key.color_space). Does
    // nothing when the cache is off, the key is taken or the process-wide
    // budget has no room.
    void Store(const Key& key, const ColorSpace& space, std::shared_ptr<const Table> table, size_t bytes);

    // Turns every cache of the process on or off (on at start; tests compare
    // the two). Off, Find finds nothing and Store keeps nothing.
    static void SetEnabled(bool enabled);
    static bool IsEnabled();
    // Bytes held by every cache of the process.
    static size_t GetBytesInUse();

private:
    struct Entry {
        Key key;
        ColorSpace space;
        std::shared_ptr<const Table> table;
        size_t bytes = 0;
        uint64_t last_use = 0;
    };

    void Drop(Entry& entry);

    std::mutex m_mutex;
    std::vector<Entry> m_entries;
    uint64_t m_uses = 0;
};

} // namespace Shd
} // namespace PDF
} // namespace vqz
