// A PNG file written by libpng with its own defaults: all five filters tried
// on every row, its default zlib level and strategy. The yardstick the PNG
// writer's file sizes and speed are measured against.
#pragma once

#include <cstdint>
#include <vector>

namespace vqz::test {

// Rows of 8-bit samples, grey (colour type 0) or RGB (2), one after another,
// with a pHYs chunk of `pixels_per_metre` on both axes. False on a libpng
// error (`out` then holds what was written before it).
bool EncodeWithLibpng(const uint8_t* rows, uint32_t width, uint32_t height, int color_type,
                      uint32_t pixels_per_metre, std::vector<uint8_t>* out);

} // namespace vqz::test
