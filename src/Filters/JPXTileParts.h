// The tile-parts of a JPEG 2000 codestream, found by walking their lengths
// (the SOT marker's Psot), and the mending of a codestream whose data end
// inside them.
//
// OpenJPEG reads data cut short differently in a decode area than in the
// whole image: an area fails once it reads past the end of the data, where
// the whole image decodes (with warnings) as far as the data go. A cut
// codestream mended here (the cut tile-part's length set to the bytes there,
// an end-of-codestream marker after them) decodes in every area as in the
// whole image, and the whole image as before. Data that lack nothing but
// their end marker, or whose last tile-part gives its length as 0 ("to the
// end of the codestream", where OpenJPEG fails an area that leaves that
// tile out), are mended the same way with nothing said: no tile loses a
// byte.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace vqz {
namespace Filters {

struct CodestreamTiles {
    // The data end inside a tile-part, inside a tile-part header or before
    // the end-of-codestream marker with a tile-part missing: some of the
    // image is lost.
    bool cut = false;
    // The data are to be mended: cut, or whole but without their end marker,
    // or with a last tile-part of length 0.
    bool mend = false;
    // The walk reached the end of the data or the end marker: what follows
    // holds. False for a main header that cannot be read and for bytes
    // that are no tile-part where one should start.
    bool read = false;
    // Of those, bytes that are no tile-part where one should start, or a
    // tile-part's length too short for one: a tile-part's length is wrong.
    bool broken = false;
    // The bytes of the codestream as read.
    size_t size = 0;
    // Where the mended codestream ends (before the end marker added), and
    // the tile-part whose length the mend sets, if any (cut short, or of
    // length 0): its offset and the length it gets.
    size_t end = 0;
    size_t part = SIZE_MAX;
    uint32_t part_length = 0;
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

// Mends a codestream held in `data` from `offset` to the end (tiles read
// from it by ReadTileParts): the data end after the last whole tile-part
// header (or at the end marker), the tile-part cut short or of length 0
// gets the length of what is there, and an end-of-codestream marker
// follows.
void MendTileParts(std::vector<uint8_t>& data, size_t offset, const CodestreamTiles& tiles);

// Where a cut codestream's data end, for the warning: "the data end in tile
// 7 of 48 tiles", or in a codestream of one tile "the data end in the
// image's only tile, 9000 bytes into the codestream".
std::string DescribeCut(const CodestreamTiles& tiles);

} // namespace Filters
} // namespace vqz
