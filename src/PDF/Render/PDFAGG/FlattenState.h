// The bookkeeping of the page renderer's flattening mode.
//
// In flattening mode the renderer draws no colour: it numbers the elements
// of the page (the z-id), records for every output pixel the id of the
// element drawn there last (the id map), and keeps one mark byte per id that
// the element handlers set to classify elements. A flattener reads the ids
// and marks after the render to decide how each element has to be rebuilt.
//
// The mark array and the two id tables have a fixed size and are allocated
// once, then only cleared per render; the id map and pixel bytes follow the
// output size.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <vector>

#include "Common/AlignedBuffer.h"

namespace vqz {
namespace PDF {

class FlattenState {
public:
    // Ids handed out at most in one render.
    static constexpr uint32_t kMaxZElements = 0xA00000;
    // Marks of 128 or more are final.
    static constexpr uint8_t kFinalMark = 128;
    // The mark of an id related to a marked one.
    static constexpr uint8_t kRelatedMark = 249;
    // An element partly hidden by the clip, or a text run skipped by culling.
    static constexpr uint8_t kClippedMark = 254;
    // A Type 3 text run, when the flattener asks for them to be marked.
    static constexpr uint8_t kType3TextMark = 250;
    // A text run painted with a pattern or stroked, when the flattener asks.
    static constexpr uint8_t kTextPaintMark = 251;

    // Readies the buffers for an output of width x height pixels: every id
    // -1, every mark and table entry 0, no relations, m_z_id -1.
    void SetUp(int32_t width, int32_t height);

    // Counts one element: the next id. False when that id is kMaxZElements
    // or more (the counter keeps the new value).
    bool Increment();

    // Marks `id` with `value` unless its mark is final; the ids related to it
    // (through the relation map, transitively) get kRelatedMark first.
    // Ids outside the mark array are ignored.
    void Mark(int32_t id, uint8_t value);
    uint8_t GetMark(int32_t id) const;
    // Sets the mark of `id` as it is, final or not and without touching
    // related ids (0 clears it: a transparency group, composed as one
    // element, after its content was drawn). Ids outside the mark array are
    // ignored.
    void SetMark(int32_t id, uint8_t value);

    // The id map entry of a pixel; -1 when the map is empty or the pixel lies
    // outside it.
    int32_t IdAt(int32_t column, int32_t row) const;

    int32_t GetZId() const { return m_z_id; }
    void SetZId(int32_t id) { m_z_id = id; }
    const uint8_t* GetMarks() const { return m_marks.Data(); }

    std::vector<int32_t>& IdMap() { return m_id_map; }
    uint8_t* Marks() { return m_marks.Data(); }
    uint32_t* Painted() { return reinterpret_cast<uint32_t*>(m_painted.Data()); }
    uint32_t* Covered() { return reinterpret_cast<uint32_t*>(m_covered.Data()); }
    uint8_t* PixelBytes() { return m_pixel_bytes.Data(); }
    std::map<int32_t, std::set<int32_t>>& Relations() { return m_relations; }

    void SetThresholds(double ratio, double second, double third) {
        m_ratio_threshold = ratio;
        m_second_threshold = second;
        m_third_threshold = third;
    }
    double GetRatioThreshold() const { return m_ratio_threshold; }
    double GetSecondThreshold() const { return m_second_threshold; }
    double GetThirdThreshold() const { return m_third_threshold; }

    void SetTextOptions(bool first, bool second, bool third) {
        m_text_flags[0] = first;
        m_text_flags[1] = second;
        m_text_flags[2] = third;
    }
    bool GetTextOption(int i) const { return m_text_flags[i]; }

private:
    int32_t m_z_id = -1;
    int32_t m_width = 0;
    int32_t m_height = 0;
    std::vector<int32_t> m_id_map;
    Common::AlignedBuffer m_marks;
    Common::AlignedBuffer m_painted;
    Common::AlignedBuffer m_covered;
    Common::AlignedBuffer m_pixel_bytes;
    std::map<int32_t, std::set<int32_t>> m_relations;
    // A ratio above 1 marks nothing until a flattener sets its thresholds.
    double m_ratio_threshold = 1.0;
    double m_second_threshold = 0;
    double m_third_threshold = 0;
    bool m_text_flags[3] = {false, false, false};
};

} // namespace PDF
} // namespace vqz
