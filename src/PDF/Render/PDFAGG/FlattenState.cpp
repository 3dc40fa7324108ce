/*
 * Numbers page elements and keeps their marks, relations and per-pixel ids for one render. SetUp
 * must come first, since it allocates the tables and resets the counter; Increment then hands out
 * ids that index the mark array. Mark spreads through the relation map, while SetMark writes a
 * single byte directly.
 */
#include "PDF/Render/PDFAGG/FlattenState.h"

#include <algorithm>
#include <cstring>

#include "Common/CheckedMath.h"
#include "Common/Exception.h"

namespace vqz {
namespace PDF {

void FlattenState::SetUp(int32_t width, int32_t height) {
    m_z_id = -1;
    m_width = std::max(width, 0);
    m_height = std::max(height, 0);
    const uint64_t pixels = Common::CheckedMul(static_cast<uint64_t>(m_width),
                                               static_cast<uint64_t>(m_height));
    // The count must fit the 32-bit Resize below: 65536 x 65536 gives 4294967296, one more than
    // UINT32_MAX, and is refused.
    VQZ_CHECK(pixels <= UINT32_MAX, "Bad image dimensions");
    m_id_map.assign(static_cast<size_t>(pixels), -1);
    m_relations.clear();
    if (m_pixel_bytes.Capacity() != pixels)
        m_pixel_bytes.Resize(static_cast<uint32_t>(pixels));
    if (pixels)
        std::memset(m_pixel_bytes.Data(), 0, pixels);
    const uint32_t table_bytes = kMaxZElements * sizeof(uint32_t);
    if (m_marks.Empty())
        m_marks.Resize(kMaxZElements);
    if (m_painted.Empty())
        m_painted.Resize(table_bytes);
    if (m_covered.Empty())
        m_covered.Resize(table_bytes);
    std::memset(m_marks.Data(), 0, kMaxZElements);
    std::memset(m_painted.Data(), 0, table_bytes);
    std::memset(m_covered.Data(), 0, table_bytes);
}

bool FlattenState::Increment() {
    // Adding as unsigned keeps wraparound defined; from -1 the first id is 0.
    m_z_id = static_cast<int32_t>(static_cast<uint32_t>(m_z_id) + 1u);
    // Sign extension turns a negative id into a huge unsigned value, so it fails the test as well.
    return static_cast<uint64_t>(static_cast<int64_t>(m_z_id)) < kMaxZElements;
}

uint8_t FlattenState::GetMark(int32_t id) const {
    if (m_marks.Empty() || id < 0 || static_cast<uint32_t>(id) >= kMaxZElements)
        return 0;
    return m_marks.Data()[id];
}

void FlattenState::SetMark(int32_t id, uint8_t value) {
    if (!m_marks.Empty() && id >= 0 && static_cast<uint32_t>(id) < kMaxZElements)
        m_marks.Data()[id] = value;
}

void FlattenState::Mark(int32_t id, uint8_t value) {
    if (m_marks.Empty() || id < 0 || static_cast<uint32_t>(id) >= kMaxZElements)
        return;
    uint8_t* marks = m_marks.Data();
    if (marks[id] >= kFinalMark)
        return;
    // Related ids, walked with a visited set: relations may form cycles.
    std::set<int32_t> seen{id};
    std::vector<int32_t> pending{id};
    while (!pending.empty()) {
        const int32_t current = pending.back();
        pending.pop_back();
        auto it = m_relations.find(current);
        if (it == m_relations.end())
            continue;
        for (int32_t related : it->second) {
            if (related < 0 || static_cast<uint32_t>(related) >= kMaxZElements)
                continue;
            // A related id with a final mark keeps it and is not walked through. kRelatedMark is
            // itself final, so a later Mark on such an id changes nothing.
            if (!seen.insert(related).second || marks[related] >= kFinalMark)
                continue;
            marks[related] = kRelatedMark;
            pending.push_back(related);
        }
    }
    // `id` is in `seen` from the start, so a cycle cannot overwrite it. With relations 5 -> 7 and
    // 7 -> {5, 9}, Mark(5, 254) leaves 7 and 9 at 249 and 5 at 254.
    marks[id] = value;
}

int32_t FlattenState::IdAt(int32_t column, int32_t row) const {
    if (m_id_map.empty() || column < 0 || row < 0 || column >= m_width || row >= m_height)
        return -1;
    // Rows are stored one after another: at width 100, column 3 of row 2 is entry 203.
    return m_id_map[static_cast<size_t>(column) + static_cast<size_t>(row) * m_width];
}

} // namespace PDF
} // namespace vqz
