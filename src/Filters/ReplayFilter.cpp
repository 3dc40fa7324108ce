/*
 * Hands out the kept bytes first, then forwards reads to the stream. m_pos decides which side
 * answers, and a Consume during replay stops at the last kept byte, so it never reaches into the
 * stream. Count joins both parts into one running position.
 */
#include "Filters/ReplayFilter.h"

#include <algorithm>

#include "Common/Exception.h"

namespace vqz {
namespace Filters {

ReplayFilter::ReplayFilter(std::shared_ptr<Filter> stream, std::vector<uint8_t> bytes)
    : m_stream(std::move(stream)), m_bytes(std::move(bytes)) {
    VQZ_CHECK(m_stream != nullptr, "NULL stream");
    m_stream_base = m_stream->Count();
    VQZ_CHECK(m_bytes.size() <= m_stream_base, "More bytes kept than the stream gave");
    // A stream at 100 with 30 bytes kept starts at 70.
    m_base = m_stream_base - m_bytes.size();
}

std::shared_ptr<Filter> ReplayFilter::Wrap(std::shared_ptr<Filter> stream, std::vector<uint8_t> bytes) {
    if (auto* replay = dynamic_cast<ReplayFilter*>(stream.get()); replay != nullptr && !replay->Replaying()) {
        // Its stream has gone on from where its bytes end: the counts agree.
        std::shared_ptr<Filter> below = replay->m_stream;
        // After a SetCount the counts may differ; the wrapper then stays, so its numbering is
        // kept.
        if (replay->Count() == below->Count()) stream = std::move(below);
    }
    return std::make_shared<ReplayFilter>(std::move(stream), std::move(bytes));
}

uint8_t* ReplayFilter::Begin() { return Replaying() ? m_bytes.data() + m_pos : m_stream->Begin(); }

uint64_t ReplayFilter::Size() { return Replaying() ? m_bytes.size() - m_pos : m_stream->Size(); }

void ReplayFilter::Consume(uint64_t n) {
    if (Replaying())
        m_pos += static_cast<size_t>(std::min<uint64_t>(n, m_bytes.size() - m_pos));
    else
        m_stream->Consume(n);
}

uint64_t ReplayFilter::Count() { return m_base + m_pos + (m_stream->Count() - m_stream_base); }

uint64_t ReplayFilter::SetCount(uint64_t n) {
    const uint64_t previous = Count();
    // Only the base moves, not the stream's count; unsigned wraparound lets `n` be smaller too.
    m_base += n - previous;
    return previous;
}

uint64_t ReplayFilter::PassOver(uint64_t bytes) {
    const uint64_t kept = std::min<uint64_t>(bytes, m_bytes.size() - m_pos);
    m_pos += static_cast<size_t>(kept);
    // Past this point the kept bytes are used up, so the stream stands at the right place.
    if (kept == bytes) return kept;
    // What the stream's decoder passes over; the caller reads the rest.
    auto* decoder = dynamic_cast<ResumableDecoder*>(m_stream.get());
    return kept + (decoder != nullptr ? std::min(bytes - kept, decoder->PassOver(bytes - kept)) : 0);
}

} // namespace Filters
} // namespace vqz
