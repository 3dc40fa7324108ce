// Base of the decoders that read their source byte by byte: an input
// BufFilter that owns its source and reads it through a FilterReader kept
// across refills.
//
// Flush reports the bytes taken from the source's current window, forgets the
// window and flushes the source, so the source is left positioned right after
// the last byte the decoder read (inline-image readers go on from there).
#pragma once

#include "Filters/BufFilter.h"
#include "Filters/FilterReader.h"

namespace vqz {
namespace Filters {

class SourceDecodeFilter : public BufFilter {
public:
    SourceDecodeFilter(std::unique_ptr<Filter> source, uint64_t buffer_size);

    // Re-points the reader at `filter` with an empty window and takes it over;
    // the previous source is deleted unless it is the same filter.
    void AttachFilter(std::unique_ptr<Filter> filter) override;
    void Flush() override;

private:
    // What the reader reads: the source, or an empty stand-in of this filter
    // while none is attached.
    Filter& ReaderTarget(Filter* source);

    std::unique_ptr<Filter> mp_empty;

protected:
    // A reader over the source.
    FilterReader m_in;
};

} // namespace Filters
} // namespace vqz
