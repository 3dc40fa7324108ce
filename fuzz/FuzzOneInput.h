// Opens a document from bytes, loads every object and decodes every stream;
// SDK exceptions are expected and swallowed. Shared by the fuzz target and
// the test that replays the inputs the fuzzer found.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vqz {
namespace fuzz {

// Decoded bytes read from one stream at most; a stream that inflates
// without end is cut there.
constexpr uint64_t kMaxDecodedBytesPerStream = 4 * 1024 * 1024;

// Returns the number of objects that loaded.
size_t OpenLoadAndDecode(const uint8_t* data, size_t size);

} // namespace fuzz
} // namespace vqz
