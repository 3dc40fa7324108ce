// libFuzzer entry: any bytes as a shading dictionary and its stream data.
#include <cstddef>
#include <cstdint>

#include "ShadingFuzzOneInput.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    vqz::fuzz::ReadShadingFromBytes(data, size);
    return 0;
}
