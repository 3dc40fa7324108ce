// Whole decodes of damaged images, kept while pages are drawn in strips.
//
// A page drawn in strips makes a decoder of each image for each strip, and
// each decodes only the band of rows its strip needs. Damaged data may allow
// no band: the whole image is decoded instead, or fails to decode. What that
// whole decode gave (the image's rows, or why it failed) is kept here, found
// by a key of the data, so that the decoders of later strips take it instead
// of decoding the image again: a damaged image is decoded once for a page.
//
// Outcomes are kept only while a page is drawn in strips (between BeginPage
// and EndPage; pages drawn at once on other threads each count) and all go
// when the last such page ends. Rows are kept in memory up to a total of
// GetMemoryLimit() bytes; past it they go to a scratch file of the temporary
// folder, unlinked as soon as it is made (it goes with the process, and with
// the last page), and are read back a band at a time. Where the folder cannot
// take them they stay in memory. The whole decode already takes several
// times the image's bytes at its peak, so keeping its rows does not raise
// the page's.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace vqz {
namespace Filters {

class KeptWholeDecodes {
public:
    // Rows kept in memory by default, in all.
    static constexpr uint64_t kDefaultMemoryLimit = uint64_t(64) << 20;

    // A page drawn in strips begins and ends. Calls pair up.
    static void BeginPage();
    static void EndPage();
    // Holds a page open for its lifetime.
    struct PageScope {
        PageScope() { BeginPage(); }
        ~PageScope() { EndPage(); }
        PageScope(const PageScope&) = delete;
        PageScope& operator=(const PageScope&) = delete;
    };

    // Keeps the rows of the image of `key` (each `row_bytes` long): true
    // when they were taken (`rows` is then empty); false while no page is
    // open and when `key` has its outcome already. Never throws but for
    // memory.
    static bool KeepRows(uint64_t key, std::vector<uint8_t>& rows, size_t row_bytes);
    // Keeps the reason the whole decode of the image of `key` failed.
    static void KeepFailure(uint64_t key, const std::string& reason);

    // What is kept for `key`: false for nothing. Otherwise, when the whole
    // decode failed, `failure` is its reason (and `out` untouched); else
    // rows [first, first + count) are copied into `out` (clamped to the
    // image) and `failure` is empty. Throws when the scratch file cannot be
    // read back.
    static bool Find(uint64_t key, uint32_t first, uint32_t count, std::vector<uint8_t>& out, std::string& failure);

    // The memory bound; 0 restores the default.
    static uint64_t GetMemoryLimit();
    static void SetMemoryLimit(uint64_t bytes);

    // What is kept now: the rows' bytes in memory and in the scratch file.
    struct Held {
        uint64_t memory = 0;
        uint64_t file = 0;
    };
    static Held GetHeld();
};

} // namespace Filters
} // namespace vqz
