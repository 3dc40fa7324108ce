// Where the data of an inline image end when their decoders do not say it
// right.
//
// Encoded inline-image data are decoded straight out of the content stream,
// and the decoders' own end of data tells where parsing resumes. Damaged data
// (or a dictionary that names the wrong filter) may make a decoder stop
// early or read on through EI into the operators after it. Then parsing
// resynchronises on the EI that ends the image, as other readers do: white
// space, EI, then white space, a delimiter or the end of the stream. The
// bytes the decoders took are recorded for that; those after the EI are
// handed back to the parser through ResumedInput.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "Filters/BufFilter.h"
#include "Filters/Filter.h"
#include "Filters/FilterReader.h"

namespace vqz {
namespace PDF {

// Lends `source`'s window to a decoder like BorrowedInputFilter and keeps a
// copy of every byte consumed, up to `limit` bytes (beyond it, Overflowed).
class RecordingInputFilter : public Filters::Filter {
public:
    RecordingInputFilter(Filters::Filter& source, uint64_t limit) : mp_source(&source), m_limit(limit) {}

    const char* GetName() const override { return "RecordingInputFilter"; }
    uint8_t* Begin() override { return mp_source->Begin(); }
    uint64_t Size() override { return mp_source->Size(); }
    void Consume(uint64_t n) override;
    uint64_t Count() override { return m_count; }
    uint64_t SetCount(uint64_t n) override;
    void Flush() override {}
    bool IsInputFilter() const override { return true; }
    uint64_t Process() override { return mp_source->Size(); }

    const std::vector<uint8_t>& Recorded() const { return m_recorded; }
    bool Overflowed() const { return m_overflowed; }

private:
    Filters::Filter* mp_source;
    uint64_t m_limit;
    uint64_t m_count = 0;
    std::vector<uint8_t> m_recorded;
    bool m_overflowed = false;
};

// The index just after the EI that ends the image data in `data` (searched
// from its start), or -1 when `data` has none. An EI at the very end counts
// when `at_end` (nothing follows in the stream) or when `next` (the stream's
// next byte) is white space or a delimiter.
int64_t FindInlineImageEnd(const std::vector<uint8_t>& data, bool at_end, int32_t next);

// Reads `head` first, then the rest of `rest`, which it owns.
class ResumedInput : public Filters::BufFilter {
public:
    ResumedInput(std::vector<uint8_t> head, std::unique_ptr<Filters::Filter> rest);
    ~ResumedInput() override;

    const char* GetName() const override { return "ResumedInput"; }
    void Flush() override;
    uint64_t Process() override;

private:
    std::vector<uint8_t> m_head;
    size_t m_head_pos = 0;
    std::unique_ptr<Filters::Filter> mp_rest;
    Filters::FilterReader m_rest;
};

} // namespace PDF
} // namespace vqz
