/*
 * Walks a font program from segment header to segment header, adding up the lengths by kind until
 * the end marker. Each length is checked against the bytes left before the position moves past it.
 * Bytes after the end marker are not examined.
 */
#include "Type1Program.h"

#include "Common/Exception.h"

namespace vqz::ResGen {

namespace {
constexpr size_t kSegmentHeader = 6;  // 0x80, the kind, a 32-bit length
}

Type1Parts ReadType1Parts(const Bytes& program) {
    Type1Parts parts;
    size_t pos = 0;
    bool ended = false;
    while (pos < program.size() && !ended) {
        VQZ_CHECK(program[pos] == 0x80, "Type 1 segment marker missing at offset %zu", pos);
        VQZ_CHECK(pos + 2 <= program.size(), "Truncated Type 1 segment at offset %zu", pos);
        const unsigned kind = program[pos + 1];
        // The end segment is two bytes with no length, so it is handled before the six-byte header
        // is required.
        if (kind == 3) {
            ended = true;
            break;
        }
        VQZ_CHECK(kind == 1 || kind == 2, "Unknown Type 1 segment kind %u", kind);
        VQZ_CHECK(program.size() - pos >= kSegmentHeader, "Truncated Type 1 segment header");
        // Length bytes 00 02 00 00 give 2 << 8 = 512.
        const size_t length = size_t(program[pos + 2]) | size_t(program[pos + 3]) << 8 |
                              size_t(program[pos + 4]) << 16 | size_t(program[pos + 5]) << 24;
        pos += kSegmentHeader;
        VQZ_CHECK(length <= program.size() - pos, "Type 1 segment longer than the data");
        pos += length;
        if (kind == 2)
            parts.encrypted += length;
        else if (parts.encrypted == 0)
            parts.clearText += length;
    }
    VQZ_CHECK(ended, "Type 1 program has no end segment");
    VQZ_CHECK(parts.clearText > 0 && parts.encrypted > 0,
              "Type 1 program lacks its clear-text or encrypted part");
    return parts;
}

} // namespace vqz::ResGen
