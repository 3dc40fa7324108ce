// Decodes the private "_vqzLZMA" stream filter: a 5-byte header (the LZMA
// properties byte, then the dictionary size as 32-bit little-endian) followed
// by raw LZMA data up to the end of the stream or an end marker.
//
// The stream decodes completely whatever window sizes its source hands out;
// the data ends at the end marker, or when the source is exhausted and the
// decoder has nothing more to give.
#pragma once

#include <memory>

#include "Filters/BufFilter.h"

namespace vqz {
class BasicAllocator;

namespace Filters {

class LZMADecode : public BufFilter {
public:
    static constexpr uint64_t kBufferSize = 16384;
    static constexpr uint32_t kHeaderSize = 5;
    // The dictionary is allocated at the size the header states, up to this
    // bound; a stream that really needs more (none of ours do: they use
    // 16 MiB) fails with a decoding error instead of claiming gigabytes.
    static constexpr uint32_t kMaxDictionarySize = 64u << 20;

    explicit LZMADecode(std::unique_ptr<Filter> source);
    ~LZMADecode() override;

    const char* GetName() const override { return "LZMADecode"; }
    void Flush() override {}
    uint64_t Process() override;

private:
    struct State;

    // Reads the 5 header bytes and creates the decoder state from them.
    void Allocate();

    BasicAllocator& m_allocator;
    std::unique_ptr<State> mp_state;
    bool m_ended = false;
};

} // namespace Filters
} // namespace vqz
