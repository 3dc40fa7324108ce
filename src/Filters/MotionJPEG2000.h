// The first frame of a Motion JPEG 2000 file.
//
// Such a file is a tree of ISO base-media boxes: the movie box holds one
// track box per track, each with its header (track number), its handler
// (video tracks are "vide") and its sample tables, which give the place and
// size of every sample in the file. A video sample is a JPEG 2000
// codestream, most often wrapped in a contiguous-codestream box ("jp2c").
// The still image drawn for such a file is the first sample of the video
// track with the lowest track number.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vqz {
namespace Filters {

// True when `data` is a JP2-family file whose file-type box names Motion
// JPEG 2000 as its brand.
bool IsMotionJPEG2000(const uint8_t* data, size_t size);

// Where the codestream of the first frame lies in `data`: its offset and
// length. False when the boxes lead to none (no video track, sample tables
// missing or pointing outside the file).
bool FindFirstMotionFrame(const uint8_t* data, size_t size, size_t& offset, size_t& length);

} // namespace Filters
} // namespace vqz
