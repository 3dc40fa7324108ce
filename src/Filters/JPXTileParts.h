// The tile-parts of a JPEG 2000 codestream, found by walking their lengths
// (the SOT marker's Psot), and the mending of a codestream whose data end
// inside them.
//
// OpenJPEG reads data cut short differently in a decode area than in the
// whole image: an area fails once it reads past the end of the data, where
// the whole image decodes (with warnings) as far as the data go. A cut
// codestream mended here (the cut tile-part's length set to the bytes there,
// an end-of-codestream marker after them) decodes in every area as in the
// whole image, and the whole image as before.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace vqz {
namespace Filters {

struct CodestreamTiles {
    // The data end inside a tile-part, inside a tile-part header or before
    // the end-of-codestream marker.
    bool cut = false;
    // The walk reached the end of the data or the end marker: what follows
    // holds. False for a main header that cannot be read and for bytes
    // that are no tile-part where one should start.
    bool read = false;
    // Where the mended codestream ends (before the end marker added), and
    // the cut tile-part, if any: its offset and the length it gets.
    size_t end = 0;
    size_t cut_part = SIZE_MAX;
    uint32_t cut_length = 0;
    // The tile grid on the reference grid (SIZ): the image's rows, the
    // tiles' first row and height, and the tiles across and down.
    uint32_t y0 = 0, y1 = 0, tile_y0 = 0, tile_h = 0, across = 0, down = 0;
    // Per tile, row by row: whether a tile-part of it is there.
    std::vector<uint8_t> present;
    // The tile the data end in; UINT32_MAX when they end between tiles.
    uint32_t cut_tile = UINT32_MAX;
};

// Walks the codestream `data[0, size)`. Never throws.
CodestreamTiles ReadTileParts(const uint8_t* data, size_t size) noexcept;

// Mends a cut codestream held in `data` from `offset` to the end (tiles
// read from it by ReadTileParts): the data end after the last whole
// tile-part header, the cut tile-part's length is what is there, and an
// end-of-codestream marker follows.
void MendTileParts(std::vector<uint8_t>& data, size_t offset, const CodestreamTiles& tiles);

// What a cut codestream lacks, for the warning: "the data end in tile 7 of
// 48".
std::string DescribeCut(const CodestreamTiles& tiles);

} // namespace Filters
} // namespace vqz
