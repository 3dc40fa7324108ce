// The private LZMA stream format of the resource document.
#pragma once

#include "Bytes.h"

namespace vqz::ResGen {

// LZMA properties of every stored stream: lc 3, lp 0, pb 2 (as one byte) and a
// 16 MiB dictionary.
inline constexpr unsigned char kLzmaPropsByte = 0x5D;
inline constexpr unsigned kLzmaDictSize = 1u << 24;

// The stored form of a stream: the properties byte, the dictionary size as a
// 32-bit little-endian number, then raw LZMA1 data ending with an end marker
// (the decoder then stops exactly at the end of the data, whatever it knows
// about the decoded size).
Bytes LzmaStore(const Bytes& data);

} // namespace vqz::ResGen
