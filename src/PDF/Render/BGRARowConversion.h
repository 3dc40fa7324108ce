// In-place repacking of BGRA rows into the rows a device bitmap of 8-bit
// grey or 24-bit BGR takes.
//
// The source holds `rows` rows of `width` BGRA pixels, `stride` bytes apart
// (stride = 4 x width). Each output row is padded with zeros to a multiple of
// 4 bytes; the vector is resized to the output's size at the end. Output rows
// are never longer than input rows, so the work is done front to back in the
// same buffer.
#pragma once

#include <cstdint>
#include <vector>

namespace vqz {
namespace PDF {

// One grey byte per pixel: (77 R + 150 G + 29 B + 128) >> 8.
void ConvertBGRAToGray(std::vector<uint8_t>& buffer, uint32_t width, uint32_t rows, uint64_t stride);
// Three bytes B, G, R per pixel; alpha is dropped.
void ConvertBGRAToBGR(std::vector<uint8_t>& buffer, uint32_t width, uint32_t rows, uint64_t stride);

} // namespace PDF
} // namespace vqz
