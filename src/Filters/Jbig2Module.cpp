#include "Filters/Jbig2Module.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "Common/Exception.h"
#include "Common/LibraryRoutines.h"

// Last: the header may define away C++ keywords.
#include <jbig2.h>

namespace vqz {
namespace {

// jbig2dec's routines used here, looked up when a JBIG2 image is first
// decoded: most runs never meet one, and need not load the library.
#define FOLIAN_JBIG2DEC_ROUTINES(X) \
    X(jbig2_complete_page) \
    X(jbig2_ctx_free) \
    X(jbig2_ctx_new_imp) \
    X(jbig2_data_in) \
    X(jbig2_page_out) \
    X(jbig2_release_page)

FOLIAN_LIBRARY_ROUTINES(Jbig2Routines, Jbig2, FOLIAN_JBIG2DEC_ROUTINES, FOLIAN_JBIG2DEC_SONAME, "JBIG2 decoding")

} // namespace
} // namespace vqz

#include "Filters/DecodedImageLimit.h"
#include "Filters/JBIG2SegmentHeaders.h"

namespace vqz {
namespace Filters {

namespace {

// Each block carries its size in front of it, so that the total the library
// holds can be tracked through realloc and free; 16 bytes keep the block
// aligned for any type.
constexpr size_t kHeader = 16;

// The memory hooks. jbig2dec calls them from C, so they never throw.
struct MemoryHooks {
    Jbig2Allocator base;  // first member: the library hands this pointer back
    uint64_t limit;
    uint64_t in_use = 0;
    bool refused = false;  // an allocation went beyond the limit

    static MemoryHooks& Of(Jbig2Allocator* a) { return *reinterpret_cast<MemoryHooks*>(a); }

    static void* Alloc(Jbig2Allocator* a, size_t size) noexcept {
        MemoryHooks& h = Of(a);
        if (size > h.limit - h.in_use || size > SIZE_MAX - kHeader) {
            h.refused = true;
            return nullptr;
        }
        auto* block = static_cast<uint8_t*>(std::calloc(1, size + kHeader));
        if (!block) return nullptr;
        std::memcpy(block, &size, sizeof size);
        h.in_use += size;
        return block + kHeader;
    }
    static void Free(Jbig2Allocator* a, void* p) noexcept {
        if (!p) return;
        uint8_t* block = static_cast<uint8_t*>(p) - kHeader;
        size_t size;
        std::memcpy(&size, block, sizeof size);
        Of(a).in_use -= size;
        std::free(block);
    }
    static void* Realloc(Jbig2Allocator* a, void* p, size_t size) noexcept {
        if (!p) return Alloc(a, size);
        MemoryHooks& h = Of(a);
        uint8_t* block = static_cast<uint8_t*>(p) - kHeader;
        size_t old;
        std::memcpy(&old, block, sizeof old);
        if (size > old && (size - old > h.limit - h.in_use || size > SIZE_MAX - kHeader)) {
            h.refused = true;
            return nullptr;
        }
        auto* grown = static_cast<uint8_t*>(std::realloc(block, size + kHeader));
        if (!grown) return nullptr;
        if (size > old) std::memset(grown + kHeader + old, 0, size - old);
        std::memcpy(grown, &size, sizeof size);
        h.in_use = h.in_use - old + size;
        return grown + kHeader;
    }
};

// Records the first fatal message, the first warning and how many there
// were, and the page the library took each segment for; called from C.
struct ErrorSink {
    // Segments whose page is recorded; far more than real pages have.
    static constexpr size_t kMaxPages = 4096;

    bool fatal = false;
    char text[256] = {};
    unsigned warnings = 0;
    char warning[256] = {};
    // (segment number, page) as the library read them.
    std::pair<uint32_t, uint32_t> pages[kMaxPages];
    size_t page_count = 0;

    static void Report(void* data, const char* msg, Jbig2Severity severity, uint32_t) noexcept {
        auto* self = static_cast<ErrorSink*>(data);
        if (!msg) return;
        if (severity == JBIG2_SEVERITY_FATAL) {
            if (!self->fatal) std::snprintf(self->text, sizeof self->text, "%s", msg);
            self->fatal = true;
        } else if (severity == JBIG2_SEVERITY_WARNING) {
            if (self->warnings++ == 0) std::snprintf(self->warning, sizeof self->warning, "%s", msg);
        } else if (severity == JBIG2_SEVERITY_DEBUG && self->page_count < kMaxPages) {
            // The library's own reading of a segment's page: where it reads
            // a header wrong, a region lands on a page that is not drawn.
            unsigned segment = 0, page = 0;
            if (std::sscanf(msg, "segment %u is associated with page %u", &segment, &page) == 2)
                self->pages[self->page_count++] = {segment, page};
        }
    }
};

// Why the decoder must not be given `segments`: a region wider than its
// page, or higher where the page's height is known (and the region's: a
// region that ends with its end marker gives its real height there), would
// be decoded in full, at a cost that grows with its size, only to be cut to
// the page.
std::string RefusedRegion(const std::vector<JBIG2Segment>& segments) {
    constexpr uint32_t kUnknownHeight = 0xFFFFFFFF;
    for (const JBIG2Segment& region : segments) {
        if (!IsJBIG2Region(region.type) || !region.has_size)
            continue;
        for (const JBIG2Segment& page : segments) {
            if (page.type != kJBIG2PageInformation || !page.has_size || page.page != region.page)
                continue;
            if (region.width > page.width ||
                (page.height != kUnknownHeight && !region.unknown_length && region.height > page.height))
                return "the region of segment " + std::to_string(region.number) + " (" +
                       std::to_string(region.width) + " x " + std::to_string(region.height) +
                       ") is larger than its page (" + std::to_string(page.width) + " x " +
                       (page.height == kUnknownHeight ? std::string("?") : std::to_string(page.height)) + ")";
            break;
        }
    }
    return {};
}

// What the decoder left out of a page it returned: regions it took for
// another page's, else what it warned about; empty when nothing.
std::string LeftOut(const std::vector<JBIG2Segment>& segments, const ErrorSink& sink) {
    uint32_t drawn = 1;
    for (const JBIG2Segment& s : segments) {
        if (s.type == kJBIG2PageInformation) {
            drawn = s.page;
            break;
        }
    }
    std::string regions;
    size_t count = 0;
    for (size_t i = 0; i < sink.page_count; ++i) {
        const auto [number, page] = sink.pages[i];
        if (page == drawn)
            continue;
        for (const JBIG2Segment& s : segments) {
            if (s.number != number || !IsJBIG2Region(s.type) || s.page != drawn)
                continue;
            if (count++ == 0)
                regions = "segment " + std::to_string(number) + ", read as page " + std::to_string(page) + "'s";
            break;
        }
    }
    if (count > 0)
        return "the JBIG2 decoder left out " + std::to_string(count) + (count == 1 ? " region (" : " regions (") +
               regions + (count > 1 ? ", ..." : "") + "); the rest of the image is drawn";
    if (sink.warnings > 0) {
        std::string text = "the JBIG2 decoder warned: " + std::string(sink.warning);
        if (sink.warnings > 1) text += " (and " + std::to_string(sink.warnings - 1) + " more)";
        return text + "; the image is drawn as decoded";
    }
    return {};
}

} // namespace

uint64_t Jbig2Module::MemoryBound(uint64_t page_bytes) {
    // Symbol dictionaries, Huffman tables and coding contexts of real pages
    // stay well within this; regions are at most the page's size, and a
    // refinement holds two of them besides the page.
    constexpr uint64_t kAllowance = uint64_t(32) << 20;
    constexpr uint64_t kPageBitmaps = 16;
    const uint64_t bitmaps = page_bytes > UINT64_MAX / kPageBitmaps ? UINT64_MAX : page_bytes * kPageBitmaps;
    const uint64_t bound = bitmaps > UINT64_MAX - kAllowance ? UINT64_MAX : bitmaps + kAllowance;
    return std::min(bound, GetDecodedImageLimit());
}

bool Jbig2Module::DecodePage(uint32_t width, uint32_t height, const uint8_t* data, size_t size,
                             uint8_t* dest, uint32_t pitch, std::string& error, std::string* left_out) {
    // Cleared to white in the library's convention (0 white); inverted at the end.
    std::memset(dest, 0, size_t(height) * pitch);
    if (left_out) left_out->clear();

    const std::vector<JBIG2Segment> segments = ReadJBIG2Segments(data, size);
    error = RefusedRegion(segments);
    if (!error.empty()) return false;

    MemoryHooks hooks{{&MemoryHooks::Alloc, &MemoryHooks::Free, &MemoryHooks::Realloc},
                      MemoryBound(uint64_t(height) * pitch)};
    auto sink_holder = std::make_unique<ErrorSink>();
    ErrorSink& sink = *sink_holder;
    Jbig2Ctx* ctx = Jbig2().jbig2_ctx_new(&hooks.base, JBIG2_OPTIONS_EMBEDDED, nullptr,
                                          &ErrorSink::Report, &sink);
    if (!ctx) {
        error = "cannot create the JBIG2 decoder";
        return false;
    }
    bool ok = Jbig2().jbig2_data_in(ctx, data, size) >= 0;
    Jbig2Image* page = nullptr;
    if (ok) {
        page = Jbig2().jbig2_page_out(ctx);
        if (!page) {
            // Embedded streams may end without an end-of-page segment.
            Jbig2().jbig2_complete_page(ctx);
            page = Jbig2().jbig2_page_out(ctx);
        }
        ok = page != nullptr;
    }
    if (page) {
        const uint32_t rows = page->height < height ? page->height : height;
        const uint32_t row_bytes = (width + 7) / 8;
        const uint32_t page_bytes = (page->width + 7) / 8;
        uint32_t copy = row_bytes < page_bytes ? row_bytes : page_bytes;
        if (copy > page->stride) copy = page->stride;
        if (copy > pitch) copy = pitch;
        for (uint32_t y = 0; y < rows; ++y)
            std::memcpy(dest + size_t(y) * pitch, page->data + size_t(y) * page->stride, copy);
        // Bits beyond the narrower of the two widths are not part of the
        // image: they become white (padding included).
        const uint32_t valid = page->width < width ? page->width : width;
        if (copy > 0 && valid < copy * 8) {
            const uint32_t last = valid / 8;
            const uint8_t keep = static_cast<uint8_t>(0xFF00u >> (valid % 8));
            for (uint32_t y = 0; y < rows; ++y) {
                uint8_t* row = dest + size_t(y) * pitch;
                if (last < copy) row[last] &= keep;
                for (uint32_t i = last + 1; i < copy; ++i) row[i] = 0;
            }
        }
        Jbig2().jbig2_release_page(ctx, page);
    }
    Jbig2().jbig2_ctx_free(ctx);
    if (!ok) {
        if (hooks.refused)
            error = "its data need more memory than an image of " + std::to_string(width) + " x " +
                    std::to_string(height) + " allows";
        else
            error = sink.fatal ? sink.text : "no page decoded";
        return false;
    }
    // jbig2dec's 1 is black; PDF's JBIG2Decode delivers 0 for black.
    for (size_t i = 0, n = size_t(height) * pitch; i < n; ++i) dest[i] = static_cast<uint8_t>(~dest[i]);
    if (left_out) *left_out = LeftOut(segments, sink);
    return true;
}

} // namespace Filters
} // namespace vqz
