/*
 * Packs the hint data of a linearized file into one byte buffer, table after table, through a bit
 * packer that appends to that buffer. Each table first finds the least value and the spread of its
 * quantities, writes a header with those minimums and bit widths, then writes the items as
 * differences in exactly those widths. A reader can only split the lists by the header, so the two
 * must agree. Every table starts on a whole byte, because its start is recorded as a byte offset.
 */
#include "SDF/Save/HintTableWriter.h"

#include <algorithm>

#include "Common/Exception.h"

namespace vqz {
namespace SDF {

namespace {

// Fields of up to 32 bits, most significant bit first.
class BitPacker {
public:
    explicit BitPacker(std::vector<uint8_t>& out) : m_out(out) {}

    // Appends the low `width` bits of `value`, highest first: Put(5, 3) adds 1, 0, 1. With width 0
    // only the value 0 passes the check, and nothing is written, which is how a list of equal
    // items takes no space.
    void Put(uint64_t value, uint32_t width) {
        VQZ_CHECK(width == 32 || value < (uint64_t{1} << width),
                  "A hint table value (%llu) does not fit its %u bits",
                  static_cast<unsigned long long>(value), width);
        VQZ_CHECK(value <= 0xFFFFFFFFull, "A hint table value (%llu) does not fit 32 bits",
                  static_cast<unsigned long long>(value));
        for (uint32_t i = width; i-- > 0;) {
            m_byte = static_cast<uint8_t>((m_byte << 1) | ((value >> i) & 1));
            if (++m_bits == 8) {
                m_out.push_back(m_byte);
                m_byte = 0;
                m_bits = 0;
            }
        }
    }
    // Completes the last byte with zero bits.
    void Align() {
        // The missing bits come from Put itself, so with 3 bits pending five zeros finish the
        // byte; on a byte boundary nothing is added.
        if (m_bits > 0)
            Put(0, 8 - m_bits);
    }
    // Counts finished bytes only, so it is a valid table offset only right after Align.
    size_t Size() const { return m_out.size(); }

private:
    std::vector<uint8_t>& m_out;
    uint8_t m_byte = 0;
    uint32_t m_bits = 0;
};

// Least and greatest value, or two zeros for an empty list, which then yields a width of 0.
template <typename T>
std::pair<T, T> Range(const std::vector<T>& values) {
    if (values.empty())
        return {0, 0};
    auto [lo, hi] = std::minmax_element(values.begin(), values.end());
    return {*lo, *hi};
}

} // namespace

uint32_t HintTableWriter::BitWidth(uint64_t lo, uint64_t hi) {
    const uint64_t span = hi > lo ? hi - lo : 0;
    uint32_t width = 0;
    // For 3 to 10 the span is 7 and the loop stops at 3 bits; a span of 8 needs 4. A reversed
    // range counts as span 0.
    while (width < 64 && (span >> width) != 0)
        ++width;
    return width;
}

HintTables HintTableWriter::Write(const HintData& data) {
    HintTables tables;
    // The packer writes straight into tables.bytes, so its size is also the offset within the
    // stream.
    BitPacker bits(tables.bytes);
    const size_t pages = data.page_objects.size();
    // The lists below are read in parallel by page, so they must have equal length, and a minimum
    // needs at least one page.
    VQZ_CHECK(pages > 0 && data.page_lengths.size() == pages && data.page_shared_ids.size() == pages,
              "The page hint data is incomplete");

    // Page offset hint table.
    const auto [least_objects, most_objects] = Range(data.page_objects);
    const auto [least_length, most_length] = Range(data.page_lengths);
    size_t most_refs = 0;
    for (const auto& ids : data.page_shared_ids)
        most_refs = std::max(most_refs, ids.size());
    const uint32_t w_obj = BitWidth(least_objects, most_objects);
    const uint32_t w_len = BitWidth(least_length, most_length);
    const uint32_t w_ref = BitWidth(0, most_refs);
    // Sized for the entry count itself, one above the highest index: 8 entries give 4 bits.
    const uint32_t w_id = BitWidth(0, data.shared_lengths.size());
    bits.Put(least_objects, 32);
    bits.Put(data.first_page_offset, 32);
    bits.Put(w_obj, 16);
    bits.Put(least_length, 32);
    bits.Put(w_len, 16);
    bits.Put(0, 32);  // least offset of the content stream
    bits.Put(0, 16);
    bits.Put(0, 32);  // least content stream length
    // The zero content lengths at the end of this table are written in this same width.
    bits.Put(w_len, 16);
    bits.Put(w_ref, 16);
    bits.Put(w_id, 16);
    bits.Put(4, 16);  // bits of a fraction's numerator
    bits.Put(8, 16);  // its denominator
    // Counts 3, 10 and 5 are written as 0, 7 and 2, in 3 bits each.
    for (uint32_t count : data.page_objects)
        bits.Put(count - least_objects, w_obj);
    bits.Align();
    for (uint64_t length : data.page_lengths)
        bits.Put(length - least_length, w_len);
    bits.Align();
    for (const auto& ids : data.page_shared_ids)
        bits.Put(ids.size(), w_ref);
    bits.Align();
    // Identifiers of all pages follow one another without separators; the counts written just
    // before tell where each page's end.
    for (const auto& ids : data.page_shared_ids)
        for (uint32_t id : ids)
            bits.Put(id, w_id);
    bits.Align();
    for (const auto& ids : data.page_shared_ids)
        for (size_t i = 0; i < ids.size(); ++i)
            bits.Put(0, 4);
    bits.Align();
    for (size_t i = 0; i < pages; ++i)
        bits.Put(0, w_len);
    bits.Align();

    // Shared object hint table.
    tables.shared_table = static_cast<uint32_t>(bits.Size());
    const auto [least_group, most_group] = Range(data.shared_lengths);
    const uint32_t w_grp = BitWidth(least_group, most_group);
    const bool has_shared = data.first_shared_num != 0;
    // Without a shared part the header names object 1 at offset 0.
    bits.Put(has_shared ? data.first_shared_num : 1, 32);
    bits.Put(has_shared ? data.first_shared_offset : 0, 32);
    bits.Put(data.first_page_entries, 32);
    bits.Put(data.shared_lengths.size(), 32);
    bits.Put(0, 16);  // bits of a group's object count: one object each
    bits.Put(least_group, 32);
    bits.Put(w_grp, 16);
    for (uint64_t length : data.shared_lengths)
        bits.Put(length - least_group, w_grp);
    bits.Align();
    for (size_t i = 0; i < data.shared_lengths.size(); ++i)
        bits.Put(0, 1);  // no signature
    bits.Align();

    // Only pages with thumbnails get an item; the pages skipped before each are kept as a run.
    // Page counts 0, 0, 2, 0, 1 give runs 2, 1 and counts 2, 1.
    std::vector<uint32_t> thumb_counts;
    std::vector<uint64_t> thumb_lengths, runs;
    uint64_t run = 0, longest_run = 0;
    for (size_t i = 0; i < data.thumb_counts.size(); ++i) {
        if (data.thumb_counts[i] == 0) {
            // A run after the last thumbnail page is never stored, but it can still widen the run
            // field, which does no harm.
            longest_run = std::max(longest_run, ++run);
            continue;
        }
        runs.push_back(run);
        run = 0;
        thumb_counts.push_back(data.thumb_counts[i]);
        // at() throws if there are fewer lengths than counts.
        thumb_lengths.push_back(data.thumb_lengths.at(i));
    }
    if (!thumb_counts.empty()) {
        tables.has_thumbnails = true;
        tables.thumb_table = static_cast<uint32_t>(bits.Size());
        const auto [least_count, most_count] = Range(thumb_counts);
        const auto [least_thumb, most_thumb] = Range(thumb_lengths);
        const uint32_t w_run = BitWidth(0, longest_run);
        const uint32_t w_cnt = BitWidth(least_count, most_count);
        const uint32_t w_tlen = BitWidth(least_thumb, most_thumb);
        bits.Put(data.thumb_num, 32);
        bits.Put(data.thumb_offset, 32);
        bits.Put(thumb_counts.size(), 32);
        bits.Put(w_run, 16);
        bits.Put(least_thumb, 32);
        bits.Put(w_tlen, 16);
        bits.Put(least_count, 32);
        bits.Put(w_cnt, 16);
        for (int i = 0; i < 4; ++i)
            bits.Put(0, 32);  // shared objects of thumbnails: none listed
        for (uint64_t r : runs)
            bits.Put(r, w_run);
        for (uint32_t count : thumb_counts)
            bits.Put(count - least_count, w_cnt);
        for (uint64_t length : thumb_lengths)
            bits.Put(length - least_thumb, w_tlen);
        bits.Align();
    }

    // The outline and named-destination tables: first object, its offset,
    // object count and byte length.
    auto put_run = [&](uint32_t num, uint64_t offset, uint32_t count, uint64_t length) {
        bits.Put(num, 32);
        bits.Put(offset, 32);
        bits.Put(count, 32);
        bits.Put(length, 32);
        // Four 32-bit fields make 16 whole bytes, so the next table's offset is exact.
        bits.Align();
    };
    if (data.outline_count != 0) {
        tables.has_outlines = true;
        tables.outline_table = static_cast<uint32_t>(bits.Size());
        put_run(data.outline_num, data.outline_offset, data.outline_count, data.outline_length);
    }
    if (data.dests_count != 0) {
        tables.has_dests = true;
        tables.dests_table = static_cast<uint32_t>(bits.Size());
        put_run(data.dests_num, data.dests_offset, data.dests_count, data.dests_length);
    }
    return tables;
}

} // namespace SDF
} // namespace vqz
