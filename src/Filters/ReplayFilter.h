// A stream read part way, with the last bytes it gave in front of it again:
// reading starts at those bytes and goes on into the stream.
//
// A page drawn in strips reads the rows at the seam of two strips in both;
// the image stream left for the next strip keeps those rows with it, so
// that the next strip need not decode them again. The filter counts from the
// first kept byte's place in the stream, and passes over bytes as the stream
// below does (a decoder leaves out the rows it can).
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "Filters/Filter.h"
#include "Filters/ResumableDecoder.h"

namespace vqz {
namespace Filters {

class ReplayFilter : public Filter, public ResumableDecoder {
public:
    // `bytes`: the last bytes `stream` gave, which end at its Count().
    ReplayFilter(std::shared_ptr<Filter> stream, std::vector<uint8_t> bytes);

    // `stream` with `bytes` in front of it. A ReplayFilter whose own bytes
    // have all been read gives way to its stream first, so that a stream
    // left again and again does not pile up filters.
    static std::shared_ptr<Filter> Wrap(std::shared_ptr<Filter> stream, std::vector<uint8_t> bytes);

    const char* GetName() const override { return "ReplayFilter"; }
    // The stream below (shared, not owned alone).
    Filter* GetAttachedFilter() override { return m_stream.get(); }
    uint8_t* Begin() override;
    uint64_t Size() override;
    void Consume(uint64_t n) override;
    uint64_t Count() override;
    uint64_t SetCount(uint64_t n) override;
    void Flush() override {}
    bool IsInputFilter() const override { return true; }
    uint64_t Process() override { return Size(); }

    // The kept bytes.
    uint64_t HeldBytes() const override { return m_bytes.capacity(); }
    // The kept bytes, then what the stream's decoder passes over.
    uint64_t PassOver(uint64_t bytes) override;
    // Kept bytes handed out or passed over so far.
    uint64_t GetReplayedBytes() const { return m_pos; }

private:
    bool Replaying() const { return m_pos < m_bytes.size(); }

    std::shared_ptr<Filter> m_stream;
    std::vector<uint8_t> m_bytes;
    size_t m_pos = 0;
    // Count() at the first kept byte, and the stream's own count then.
    uint64_t m_base = 0;
    uint64_t m_stream_base = 0;
};

} // namespace Filters
} // namespace vqz
