/*
 * Gives access to stream data that stays in the document's input. Every read clones the input
 * filter and seeks the clone to the data offset, so the object keeps no read position of its own.
 * GetDecodedStream builds on GetRawStream, which takes its length from GetRawStreamLength, and
 * that falls back on scanning for "endstream" when /Length is no usable number.
 */
#include "SDF/ParsedStream.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "Common/Exception.h"
#include "Filters/Filter.h"
#include "Filters/FilterReader.h"
#include "SDF/Dict.h"
#include "SDF/NameIds.h"
#include "SDF/SDFDocImpl.h"
#include "SDF/StreamDecodeFilter.h"

namespace vqz {
namespace SDF {

namespace {

// A stream names at most this many decoders; longer chains are not data.
constexpr size_t kMaxDecoders = 32;

} // namespace

ParsedStream::ParsedStream(DocImpl* doc, Dict* dict, uint64_t data_offset, int32_t obj_num,
                           uint16_t gen_num)
    : Stream(dict), mp_document(doc), m_data_offset(data_offset), m_crypt_obj_num(obj_num),
      m_crypt_gen_num(gen_num) {}

// Matches "endstream" byte by byte while `before` keeps the two bytes ahead of the match, since
// they decide which end-of-line is cut off. For "abc\r\nendstream" the match ends at pos 14, so
// len is 5, and dropping the line feed and carriage return leaves 3. Without the keyword all bytes
// up to the end of the input count as data.
uint64_t ParsedStream::CalcStmLength() const {
    std::unique_ptr<Filters::Filter> input = mp_document->CloneInputFilter();
    VQZ_CHECK(input, "Document is not attached to a file");
    Filters::FilterReader reader(*input);
    reader.Seek(static_cast<int64_t>(m_data_offset), Filters::Filter::e_begin);
    static const char kEnd[] = "endstream";
    const size_t end_len = sizeof kEnd - 1;
    uint64_t pos = 0;     // bytes read so far
    size_t matched = 0;   // bytes of "endstream" matched so far
    int32_t before[2] = {-1, -1};  // the two bytes before the current match
    int32_t prev[2] = {-1, -1};
    for (int32_t c; (c = reader.Get()) >= 0;) {
        ++pos;
        if (matched == 0) {
            before[0] = prev[0];
            before[1] = prev[1];
        }
        if (c == kEnd[matched]) {
            if (++matched == end_len) {
                uint64_t len = pos - end_len;
                if (len > 0 && before[1] == '\n') {
                    --len;
                    if (len > 0 && before[0] == '\r')
                        --len;
                } else if (len > 0 && before[1] == '\r') {
                    --len;
                }
                return len;
            }
        } else {
            matched = c == kEnd[0] ? 1 : 0;
            if (matched) {
                before[0] = prev[0];
                before[1] = prev[1];
            }
        }
        prev[0] = prev[1];
        prev[1] = c;
    }
    return pos;
}

uint64_t ParsedStream::GetRawStreamLength() const {
    const Obj* length = const_cast<ParsedStream*>(this)->FindObj(Names::e_Length);
    if (length && length->IsNumber()) {
        const double v = length->GetNumber();
        // As a double the bound rounds to 2^64, so a value that passes fits the cast, which drops
        // any fraction. Negative values and NaN fail the test and the data is measured instead.
        if (v >= 0 && v < 18446744073709551615.0)
            return static_cast<uint64_t>(v);
    }
    return CalcStmLength();
}

std::unique_ptr<Filters::Filter> ParsedStream::GetRawStream(bool) const {
    const uint64_t length = GetRawStreamLength();
    std::unique_ptr<Filters::Filter> input = mp_document->CloneInputFilter();
    VQZ_CHECK(input, "Document is not attached to a file");
    input->Seek(static_cast<int64_t>(m_data_offset), Filters::Filter::e_begin);
    input->SetStreamLength(length);
    return input;
}

std::unique_ptr<Filters::Filter> ParsedStream::GetDecodedStream(bool skip_last_filter) const {
    auto* self = const_cast<ParsedStream*>(this);
    std::unique_ptr<Filters::Filter> chain = GetRawStream(true);
    Obj* filters = self->FindObj(Names::e_Filter);
    Obj* parms = self->FindObj(Names::e_DecodeParms);
    if (!filters)
        return chain;
    std::vector<std::pair<Obj*, Obj*>> steps;
    if (filters->IsArray()) {
        VQZ_CHECK(filters->Size() <= kMaxDecoders, "Too many stream filters");
        // Parameters pair with filters by position, and only when both are arrays; a filter with
        // no partner gets null.
        for (size_t i = 0; i < filters->Size(); ++i) {
            Obj* p = parms && parms->IsArray() && i < parms->Size() ? parms->GetAt(i) : nullptr;
            steps.emplace_back(filters->GetAt(i), p ? p->GetDirectObj() : nullptr);
        }
    } else {
        steps.emplace_back(filters, parms && parms->IsDict() ? parms : nullptr);
    }
    if (skip_last_filter && !steps.empty())
        steps.pop_back();
    // The first filter named wraps the raw data and each later one wraps the result so far, so
    // reading from the last undoes the encodings in the listed order. With the last step skipped,
    // a single filter leaves the raw data.
    for (auto& [name, p] : steps) {
        Obj* direct = name ? name->GetDirectObj() : nullptr;
        VQZ_CHECK(direct && direct->IsName(), "Stream filter must be a name");
        chain = StreamCreateDecodeFilter(direct, p, std::move(chain), this);
    }
    return chain;
}

Obj* MakeParsedStream(DocImpl* doc, Dict* dict, uint64_t data_offset, int32_t obj_num,
                      uint16_t gen_num) {
    return new ParsedStream(doc, dict, data_offset, obj_num, gen_num);
}

} // namespace SDF
} // namespace vqz
