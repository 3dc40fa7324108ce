// Loads bytes as an embedded font program and draws and measures its glyphs;
// SDK exceptions are expected and swallowed. Shared by the fuzz target and
// the test that replays damaged programs.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vqz {
namespace fuzz {

// The first byte picks the kind of font and program entry; the rest is the
// program. Returns the number of glyph outlines delivered.
size_t LoadFontProgram(const uint8_t* data, size_t size);

} // namespace fuzz
} // namespace vqz
