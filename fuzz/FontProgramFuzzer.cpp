// libFuzzer entry: any bytes as an embedded font program (the first byte
// picks the font kind).
#include <cstddef>
#include <cstdint>

#include "FontProgramInput.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    vqz::fuzz::LoadFontProgram(data, size);
    return 0;
}
