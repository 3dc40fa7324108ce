// Image decoders that a reader may leave part way through and come back to:
// a page drawn in strips reads an image's rows a strip at a time, and keeps
// the decoder between strips when what it holds fits the memory set aside
// for that.
//
// A decoder that implements this tells how much memory it holds while it is
// not read, may pass over rows without producing them (it then never does
// the work of those rows that it can leave out), and may decode in bands of
// rows when asked to hold less. The free functions work on any filter chain:
// filters that are no such decoder are read and dropped, and counted at a
// fixed size.
#pragma once

#include <cstdint>

namespace vqz {
namespace Filters {

class Filter;

class ResumableDecoder {
public:
    // Memory the decoder holds between reads: its own buffers and state and
    // the decoded rows it keeps, not what its source holds.
    virtual uint64_t HeldBytes() const = 0;
    // Passes over up to `bytes` of output (the bytes left in the window
    // first) without producing the rows it can leave out; returns the bytes
    // passed, which may be fewer than asked: the caller reads the rest.
    virtual uint64_t PassOver(uint64_t bytes);
    // Asks the decoder to hold at most about `bytes` between reads where it
    // can (a decoder of the whole image at once decodes bands of rows
    // instead); the output stays the same bytes.
    virtual void LimitHeldBytes(uint64_t bytes);

protected:
    ~ResumableDecoder() = default;
};

// What a filter of the chain that is no ResumableDecoder is counted to hold
// (a window, a decompressor's state): a generous figure for the buffered
// filters of this library.
inline constexpr uint64_t kPlainFilterHeldBytes = 64 * 1024;

// Passes over `bytes` of `filter`'s output: what the filter can pass over
// itself, the rest read and dropped (`dropped`, when given, receives how
// many bytes were). Returns the bytes passed: fewer only at the end of the
// data.
uint64_t PassOverBytes(Filter& filter, uint64_t bytes, uint64_t* dropped = nullptr);

// The memory `top` and the filters below it hold between reads.
uint64_t HeldBytes(Filter& top);

// Asks every decoder of the chain to hold at most what is left of `bytes`
// beside the rest of the chain (LimitHeldBytes).
void LimitHeldBytes(Filter& top, uint64_t bytes);

} // namespace Filters
} // namespace vqz
