// The byte-stream interface of the SDK.
//
// Every stream is a chain of filters. In a reading chain each filter pulls
// bytes from the filter attached below it (its source) and hands them out
// through a window: Begin() points at the next bytes, Size() says how many are
// there, Consume(n) reports n of them used. In a writing chain the window is
// free room: the writer fills it, consumes what it filled, and the filter
// pushes the bytes into its sink when the window is full or on Flush().
//
// Ownership: a filter owns the filter attached below it, so the top filter of
// a chain owns the whole chain. Constructors that stack a filter on another
// take the lower one by std::unique_ptr.
//
// A filter and its chain are used by one thread at a time; see
// ThreadSafeFilter for sharing one input between threads.
#pragma once

#include <cstdint>
#include <memory>

#include "Common/UString.h"

namespace vqz {
namespace Filters {

class Filter {
public:
    // Origin of Seek.
    enum ReferencePos : int32_t { e_begin = 0, e_cur = 1, e_end = 2 };

    Filter() = default;
    explicit Filter(std::unique_ptr<Filter> attached) : mp_attached(std::move(attached)) {}
    Filter(const Filter&) = delete;
    Filter& operator=(const Filter&) = delete;
    virtual ~Filter();

    // Takes ownership of `filter` as the attached filter. The previously
    // attached filter is deleted unless it is the same one.
    virtual void AttachFilter(std::unique_ptr<Filter> filter);
    // Hands the attached filter to the caller; nothing is attached afterwards.
    virtual std::unique_ptr<Filter> ReleaseAttachedFilter();
    // The attached filter (still owned by this one), or null.
    virtual Filter* GetAttachedFilter();
    // The bottom of the chain: this filter when nothing is attached.
    virtual Filter* GetSourceFilter();

    // A fixed name per class.
    virtual const char* GetName() const = 0;
    // The name of the filter that reads this filter's output back; an encoder
    // returns its decoder's name, every other filter its own name.
    virtual const char* GetDecodeName() const;

    // Window protocol (see the file comment). Begin() and Size() refill an
    // empty input window or drain a full output window first.
    virtual uint8_t* Begin() = 0;
    virtual uint64_t Size() = 0;
    // n bytes at Begin() were read or written; n never exceeds Size().
    virtual void Consume(uint64_t n) = 0;
    // Bytes consumed since the counter was last reset.
    virtual uint64_t Count() = 0;
    // Sets the counter, returns its previous value.
    virtual uint64_t SetCount(uint64_t n) = 0;
    // Seekable inputs: deliver at most n more bytes. Others ignore it.
    virtual void SetStreamLength(uint64_t n);
    virtual void Flush() = 0;
    virtual bool IsInputFilter() const = 0;

    virtual bool CanSeek() const;
    // Throws "Seek is not supported by this filter" unless overridden.
    virtual void Seek(int64_t offset, ReferencePos origin);
    // Throws "Tell is not supported by this filter" unless overridden.
    virtual uint64_t Tell();
    // A new, independent input filter over the same data, owned by the caller.
    // Throws unless the filter is a seekable input.
    virtual std::unique_ptr<Filter> CreateInputIterator();
    // The file behind the filter; empty for filters that are not files.
    virtual UString GetFilePath() const;

    // Input: refill the buffer, return the bytes now there (0 = end of data,
    // for good). Output: drain the buffer into the sink, return the free room.
    virtual uint64_t Process() = 0;

protected:
    std::unique_ptr<Filter> mp_attached;
};

} // namespace Filters
} // namespace vqz
