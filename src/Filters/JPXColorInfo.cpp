#include "Filters/JPXColorInfo.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <exception>
#include <vector>

#include "Filters/DecodedImageLimit.h"
#include "Filters/FilterReader.h"
#include "Filters/MotionJPEG2000.h"

namespace vqz {
namespace Filters {

namespace {

// Enough of a JP2 file for the header boxes in front of its codestream.
constexpr size_t kHeaderPrefix = 64 * 1024;
// Steps in which the rest is gathered when the header lies further in.
constexpr size_t kReadChunk = 32 * 1024;
// The enumerated colour space of a CMYK colour box.
constexpr uint32_t kEnumeratedCMYK = 12;
// SIZ: the marker and its length, the capabilities, eight 32-bit sizes and
// offsets, then the component count.
constexpr size_t kSizComponents = 40;
constexpr uint32_t kMaxComponents = 16384;

uint32_t Be16(const uint8_t* p) { return uint32_t(p[0]) << 8 | p[1]; }
uint32_t Be32(const uint8_t* p) { return Be16(p) << 16 | Be16(p + 2); }

// The component count of the codestream that starts at `p` (`n` bytes of
// it at hand), or 0.
int32_t SizComponents(const uint8_t* p, size_t n) {
    if (n < kSizComponents + 2 || Be16(p) != 0xFF4F || Be16(p + 2) != 0xFF51) return 0;
    const uint32_t count = Be16(p + kSizComponents);
    return count >= 1 && count <= kMaxComponents ? static_cast<int32_t>(count) : 0;
}

// A box between `pos` and `end`: its type and payload. A box that runs
// past `end` (data cut short) is taken up to `end`.
struct Box {
    const uint8_t* type = nullptr;
    size_t begin = 0;
    size_t end = 0;
};

bool NextBox(const uint8_t* data, size_t& pos, size_t end, Box& box) {
    if (end - pos < 8) return false;
    const uint8_t* p = data + pos;
    uint64_t size = Be32(p);
    size_t header = 8;
    if (size == 1) {
        if (end - pos < 16) return false;
        size = uint64_t(Be32(p + 8)) << 32 | Be32(p + 12);
        header = 16;
    } else if (size == 0) {
        size = end - pos;  // to the end of the data
    }
    if (size < header) return false;
    box.type = p + 4;
    box.begin = pos + header;
    box.end = size > end - pos ? end : pos + static_cast<size_t>(size);
    pos = box.end;
    return true;
}

bool IsType(const Box& box, const char* type) { return std::memcmp(box.type, type, 4) == 0; }

// Whether the first colour box among the JP2 header's boxes names CMYK.
bool HeaderSaysCMYK(const uint8_t* data, size_t begin, size_t end) {
    Box box;
    for (size_t pos = begin; NextBox(data, pos, end, box);) {
        if (!IsType(box, "colr")) continue;
        // Method 1 (enumerated) is followed by the precedence, the
        // approximation and the colour space.
        const size_t n = box.end - box.begin;
        return n >= 7 && data[box.begin] == 1 && Be32(data + box.begin + 3) == kEnumeratedCMYK;
    }
    return false;
}

} // namespace

bool ReadJPXColorInfo(const uint8_t* data, size_t size, JPXColorInfo& info) {
    if (!data) return false;
    if (const int32_t components = SizComponents(data, size)) {
        info = JPXColorInfo{components, false, false};
        return true;
    }
    if (size < 8 || std::memcmp(data + 4, "jP  ", 4) != 0 || IsMotionJPEG2000(data, size)) return false;
    bool cmyk = false;
    Box box;
    for (size_t pos = 0; NextBox(data, pos, size, box);) {
        if (IsType(box, "jp2h")) {
            cmyk = HeaderSaysCMYK(data, box.begin, box.end);
        } else if (IsType(box, "jp2c")) {
            const int32_t components = SizComponents(data + box.begin, box.end - box.begin);
            if (components == 0) return false;
            info = JPXColorInfo{components, true, cmyk};
            return true;
        }
    }
    return false;
}

bool JPXReadColorInfo(Filter& filter, JPXColorInfo& info) noexcept {
    try {
        std::vector<uint8_t> data(kHeaderPrefix);
        FilterReader reader(filter);
        data.resize(reader.Read(data.data(), data.size()));
        bool ok = ReadJPXColorInfo(data.data(), data.size(), info);
        if (!ok && data.size() == kHeaderPrefix) {
            // Header boxes beyond the first bytes: look at the whole file.
            ReadBoundedInto(reader, data, SIZE_MAX, kReadChunk, "JPXDecode");
            ok = ReadJPXColorInfo(data.data(), data.size(), info);
        }
        reader.ReleaseWindow();
        return ok;
    } catch (const std::exception&) {
        // An unreadable source has no header.
        return false;
    }
}

} // namespace Filters
} // namespace vqz
