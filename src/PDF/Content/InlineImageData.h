// Where the data of an inline image end when their decoders or its /L do
// not say it right.
//
// Encoded inline-image data are decoded straight out of the content stream,
// and the decoders' own end of data tells where parsing resumes. Damaged data
// (or a dictionary that names the wrong filter) may make a decoder stop
// early or read on through EI into the operators after it. Then parsing
// resynchronises on the EI that ends the image, as other readers do: white
// space, EI, then white space, a delimiter or the end of the stream. The
// bytes the decoders took are recorded for that; those after the EI are
// handed back to the parser through ResumedInput. /L (/Length) is trusted
// only when the EI follows the bytes it counts.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "Filters/BufFilter.h"
#include "Filters/Filter.h"
#include "Filters/FilterReader.h"
#include "PDF/Content/BorrowedInputFilter.h"

namespace vqz {
namespace PDF {

// Lends `source`'s window to a decoder as BorrowedInputFilter does and keeps
// a copy of every byte consumed, up to `limit` bytes (beyond it, Overflowed).
class RecordingInputFilter : public BorrowedInputFilter {
public:
    RecordingInputFilter(Filters::Filter& source, uint64_t limit) : BorrowedInputFilter(source), m_limit(limit) {}

    const char* GetName() const override { return "RecordingInputFilter"; }
    void Consume(uint64_t n) override;

    const std::vector<uint8_t>& Recorded() const { return m_recorded; }
    bool Overflowed() const { return m_overflowed; }

private:
    uint64_t m_limit;
    std::vector<uint8_t> m_recorded;
    bool m_overflowed = false;
};

// True when the bytes `e` and `i`, with `before` ahead of them and `after`
// behind them (negative at the end of the stream), are the EI that ends the
// image data: E, I, white space before, and white space, a delimiter or the
// end of the stream after.
bool EndsInlineImage(int32_t before, int32_t e, int32_t i, int32_t after);

// The index just after the EI that ends the image data in `data` (searched
// from its start), or -1 when `data` has none. An EI at the very end counts
// when `at_end` (nothing follows in the stream) or when `next` (the stream's
// next byte) is white space or a delimiter.
int64_t FindInlineImageEnd(const std::vector<uint8_t>& data, bool at_end, int32_t next);

// True when `ahead`, the bytes right after an inline image's data, start
// with the EI that ends the image: white space (or none), E, I, then white
// space, a delimiter, or the end of the stream when `at_end` (nothing follows
// `ahead`).
bool StartsWithInlineImageEnd(const std::vector<uint8_t>& ahead, bool at_end);

// Reads `head` first, then the rest of `rest`, which it owns.
class ResumedInput : public Filters::BufFilter {
public:
    ResumedInput(std::vector<uint8_t> head, std::unique_ptr<Filters::Filter> rest);
    ~ResumedInput() override;

    const char* GetName() const override { return "ResumedInput"; }
    // The stream it goes on with.
    Filters::Filter& Rest() { return *mp_rest; }
    void Flush() override;
    uint64_t Process() override;
    // Puts `bytes` back in front of everything not read yet (the window's
    // bytes that were not consumed included), so that one ResumedInput
    // serves any number of images in a stream.
    void PushBack(std::vector<uint8_t> bytes);

private:
    std::vector<uint8_t> m_head;
    size_t m_head_pos = 0;
    std::unique_ptr<Filters::Filter> mp_rest;
    Filters::FilterReader m_rest;
};

} // namespace PDF
} // namespace vqz
