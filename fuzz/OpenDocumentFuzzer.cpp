// libFuzzer entry: any bytes as a PDF file.
#include <cstddef>
#include <cstdint>

#include "FuzzOneInput.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    vqz::fuzz::OpenLoadAndDecode(data, size);
    return 0;
}
