#include "Filters/JPXTileParts.h"

#include <algorithm>

namespace vqz {
namespace Filters {

namespace {

constexpr uint8_t kSOC = 0x4F, kSIZ = 0x51, kSOT = 0x90, kSOD = 0x93, kEOC = 0xD9;
// SOT's segment: marker, Lsot, Isot, Psot, TPsot, TNsot.
constexpr size_t kSOTBytes = 12;
// Most tiles looked after one by one; a codestream of more is walked
// without telling its tiles apart.
constexpr uint64_t kMaxTiles = 65535;

uint32_t Be16(const uint8_t* p) { return (uint32_t(p[0]) << 8) | p[1]; }
uint32_t Be32(const uint8_t* p) { return (Be16(p) << 16) | Be16(p + 2); }

bool Marker(const uint8_t* data, size_t size, size_t pos, uint8_t code) {
    return pos + 2 <= size && data[pos] == 0xFF && data[pos + 1] == code;
}

// The tile grid from SIZ's segment at `p` (after its length): Xsiz, Ysiz,
// XOsiz, YOsiz, XTsiz, YTsiz, XTOsiz, YTOsiz.
void ReadGrid(const uint8_t* p, CodestreamTiles& t) {
    const uint32_t x1 = Be32(p + 2), y1 = Be32(p + 6), x0 = Be32(p + 10), y0 = Be32(p + 14);
    const uint32_t tw = Be32(p + 18), th = Be32(p + 22), tx0 = Be32(p + 26), ty0 = Be32(p + 30);
    if (tw == 0 || th == 0 || x1 <= x0 || y1 <= y0 || tx0 > x0 || ty0 > y0) return;
    const uint64_t across = (uint64_t(x1) - tx0 + tw - 1) / tw, down = (uint64_t(y1) - ty0 + th - 1) / th;
    if (across * down > kMaxTiles) return;
    t.y0 = y0;
    t.y1 = y1;
    t.tile_y0 = ty0;
    t.tile_h = th;
    t.across = static_cast<uint32_t>(across);
    t.down = static_cast<uint32_t>(down);
    t.present.assign(size_t(across * down), 0);
}

// Whether a tile-part header from `pos` (its SOT) reaches its SOD marker
// before `end`.
bool HeaderEnds(const uint8_t* data, size_t end, size_t pos) {
    pos += kSOTBytes;
    while (pos + 4 <= end && data[pos] == 0xFF) {
        if (data[pos + 1] == kSOD) return true;
        pos += 2 + Be16(data + pos + 2);
    }
    return Marker(data, end, pos, kSOD);
}

// The last end-of-codestream marker in data[from, size), or SIZE_MAX. The
// packet data before it hold no marker: it is the codestream's own, and
// what follows it is not the codestream's (an end of line).
size_t LastEndMarker(const uint8_t* data, size_t size, size_t from) {
    for (size_t i = size; i >= from + 2; --i)
        if (data[i - 2] == 0xFF && data[i - 1] == kEOC) return i - 2;
    return SIZE_MAX;
}

// The data end at `pos`, inside the tile-part of tile `tile` that starts at
// `part`: its length becomes what is there.
void CutInPart(CodestreamTiles& t, size_t part, uint32_t tile, size_t size) {
    t.cut = t.mend = true;
    t.cut_tile = tile;
    t.part = part;
    t.part_length = static_cast<uint32_t>(std::min<size_t>(size - part, UINT32_MAX));
    t.end = size;
}

} // namespace

CodestreamTiles ReadTileParts(const uint8_t* data, size_t size) noexcept {
    CodestreamTiles t;
    t.size = size;
    if (!Marker(data, size, 0, kSOC)) return t;
    // The main header's segments up to the first tile-part.
    size_t pos = 2;
    while (!Marker(data, size, pos, kSOT)) {
        if (pos + 4 > size || data[pos] != 0xFF) return t;
        const size_t length = Be16(data + pos + 2);
        if (data[pos + 1] == kSIZ && length >= 38 && pos + 2 + length <= size) ReadGrid(data + pos + 4, t);
        pos += 2 + length;
    }
    t.read = true;
    // Per tile: the tile-parts there, and how many it has (the largest
    // TNsot of its tile-parts; 0 where none says).
    std::vector<uint16_t> seen(t.present.size()), parts(t.present.size());
    auto all_parts = [&] {
        for (size_t i = 0; i < seen.size(); ++i)
            if (seen[i] == 0 || seen[i] < parts[i]) return false;
        return !seen.empty();
    };
    for (;;) {
        if (Marker(data, size, pos, kEOC)) break;
        t.end = pos;
        if (pos == size && all_parts()) {
            // Every tile-part is there: only the end marker is not.
            t.mend = true;
            break;
        }
        if (pos + kSOTBytes > size || !HeaderEnds(data, size, pos)) {
            // Cut in a tile-part header (or between tile-parts): the
            // tile-part goes.
            t.cut = t.mend = true;
            if (pos + 6 <= size && Marker(data, size, pos, kSOT)) {
                const uint32_t tile = Be16(data + pos + 4);
                t.cut_tile = tile < t.present.size() && !t.present[tile] ? tile : UINT32_MAX;
            } else if (pos + 2 <= size) {
                t.read = false;  // no tile-part there
                t.broken = true;
            }
            break;
        }
        if (!Marker(data, size, pos, kSOT)) {
            t.read = false;
            t.broken = true;
            break;
        }
        const uint32_t tile = Be16(data + pos + 4);
        const uint64_t length = Be32(data + pos + 6);
        if (tile < t.present.size()) {
            t.present[tile] = 1;
            if (seen[tile] < UINT16_MAX) ++seen[tile];
            parts[tile] = std::max<uint16_t>(parts[tile], data[pos + 11]);
        }
        if (length == 0) {
            // The last tile-part, up to the end marker: its length is set,
            // for OpenJPEG fails an area without this tile otherwise.
            const size_t eoc = LastEndMarker(data, size, pos + kSOTBytes);
            if (eoc == SIZE_MAX) {
                CutInPart(t, pos, tile, size);
            } else {
                t.mend = true;
                t.part = pos;
                t.part_length = static_cast<uint32_t>(std::min<size_t>(eoc - pos, UINT32_MAX));
                t.end = eoc;
            }
            break;
        }
        if (pos + length > size) {
            CutInPart(t, pos, tile, size);
            break;
        }
        if (length < kSOTBytes + 2) {
            t.read = false;
            t.broken = true;
            break;
        }
        pos += length;
        t.end = pos;
    }
    return t;
}

void MendTileParts(std::vector<uint8_t>& data, size_t offset, const CodestreamTiles& tiles) {
    if (!tiles.mend || !tiles.read) return;
    if (tiles.part != SIZE_MAX) {
        uint8_t* p = data.data() + offset + tiles.part + 6;
        p[0] = uint8_t(tiles.part_length >> 24);
        p[1] = uint8_t(tiles.part_length >> 16);
        p[2] = uint8_t(tiles.part_length >> 8);
        p[3] = uint8_t(tiles.part_length);
    }
    data.resize(offset + tiles.end);
    data.push_back(0xFF);
    data.push_back(kEOC);
}

std::string DescribeCut(const CodestreamTiles& tiles) {
    const size_t count = tiles.present.size();
    const std::string into = std::to_string(tiles.size) + " bytes into the codestream";
    if (count == 0) return "the data end " + into;
    if (count == 1) return "the data end in the image's only tile, " + into;
    const std::string of = " of " + std::to_string(count) + " tiles";
    if (tiles.cut_tile < count) return "the data end in tile " + std::to_string(tiles.cut_tile + 1) + of;
    size_t there = 0;
    for (uint8_t p : tiles.present) there += p;
    return "the data end after " + std::to_string(there) + of;
}

} // namespace Filters
} // namespace vqz
