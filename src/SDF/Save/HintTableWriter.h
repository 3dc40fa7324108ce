// The hint tables of a linearized file, as the hint stream carries them: the
// page offset hint table, then the shared object hint table (its offset in
// the stream is /S), then, when pages have thumbnails, the thumbnail hint
// table (/T), when the document has an outline tree, the outline hint
// table (/O), and when it has named destinations, the named-destination hint
// table (/E).
//
// Offsets in the tables are offsets in the file as if the hint stream were
// not there. Fields are packed most significant bit first; each list of
// per-page or per-object items ends on a byte boundary. The page offset table
// lists, for every page, its object count and byte length as differences
// from the least ones, the number and identifiers of the shared objects it
// uses (page 1 lists none: its objects come first) and a zero fraction and
// content length each; shared object groups hold one object each and carry
// no signature.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace vqz {
namespace SDF {

struct HintData {
    // Where the first page's page object starts.
    uint64_t first_page_offset = 0;
    // Per page: number of objects, their byte length, and the shared object
    // identifiers of the objects it uses from the first-page and shared parts.
    std::vector<uint32_t> page_objects;
    std::vector<uint64_t> page_lengths;
    std::vector<std::vector<uint32_t>> page_shared_ids;
    // Lengths of the shared object entries: the first page's objects, then
    // the shared part's.
    uint32_t first_page_entries = 0;
    std::vector<uint64_t> shared_lengths;
    // The first object of the shared objects' portion (0: none) and its offset.
    uint32_t first_shared_num = 0;
    uint64_t first_shared_offset = 0;
    // Thumbnails: per page, the number of thumbnail objects first met
    // through it and their length (all 0: no thumbnail table); the first
    // thumbnail object and its offset.
    std::vector<uint32_t> thumb_counts;
    std::vector<uint64_t> thumb_lengths;
    uint32_t thumb_num = 0;
    uint64_t thumb_offset = 0;
    // The outline tree (count 0: none).
    uint32_t outline_num = 0;
    uint32_t outline_count = 0;
    uint64_t outline_offset = 0;
    uint64_t outline_length = 0;
    // The named destinations (count 0: none).
    uint32_t dests_num = 0;
    uint32_t dests_count = 0;
    uint64_t dests_offset = 0;
    uint64_t dests_length = 0;
};

struct HintTables {
    std::vector<uint8_t> bytes;
    uint32_t shared_table = 0;
    // Offsets of the thumbnail (/T) and outline (/O) tables, when present.
    bool has_thumbnails = false;
    uint32_t thumb_table = 0;
    bool has_outlines = false;
    uint32_t outline_table = 0;
    // Offset of the named-destination table (/E), when present.
    bool has_dests = false;
    uint32_t dests_table = 0;
};

class HintTableWriter {
public:
    // Throws when a value does not fit its field (a file beyond 4 GiB).
    static HintTables Write(const HintData& data);
    // Bits needed for the values lo to hi: the smallest w with 2^w > hi - lo
    // (0 when they are equal).
    static uint32_t BitWidth(uint64_t lo, uint64_t hi);
};

} // namespace SDF
} // namespace vqz
