// The path hinter the page renderer uses.
//
// Fills and clips are hinted in integer units of 1/512 device pixel, which
// makes coordinate equality exact:
//  - an exact axis-aligned rectangle is snapped to whole pixels when it is a
//    clip or longer than 15 pixels on a side (thin ones become one pixel
//    thick); clip rectangles also align to the enclosing clip's edges;
//  - in clips (and huge paths) axis-parallel edges move to pixel boundaries;
//  - every coordinate snapped on a page is remembered (unhinted -> hinted,
//    per axis) so that the same coordinate in a later path snaps alike and
//    shapes that abut stay abutting.
// Strokes keep the stroke snapping of LegacyPathHinter; complex paths (score
// of 5.3 or more, see TransformedPath) are left alone.
//
// HintPath throws vqz::Common::Exception "Path is badly formed" when a
// subpath does not begin with a move-to. Coordinates too large for the units
// leave the path unhinted.
#pragma once

#include "PDF/Render/PDFAGG/CoordinateMap.h"
#include "PDF/Render/PDFAGG/LegacyPathHinter.h"

#include <atomic>
#include <climits>
#include <cstdint>
#include <deque>
#include <vector>

namespace vqz {
namespace PDF {

class EnhancedPathHinter : public LegacyPathHinter {
public:
    // Units per device pixel.
    static constexpr int32_t kUnitsPerPixel = 512;
    // Coordinates are taken in units strictly within +-kUnitLimit, so that
    // the sums and snapping steps cannot overflow 32 bits: paths reaching
    // farther than kReach pixels from the device origin are not snapped.
    static constexpr double kUnitLimit = 1047483640.0;
    static constexpr double kReach = kUnitLimit / kUnitsPerPixel;  // 2,045,866.48
    // Insertions after which a coordinate map's generations exchange roles.
    static constexpr uint32_t kGenerationSize = 2047;

    struct UnitPoint {
        int32_t x;
        int32_t y;
    };

    // Clip bounds in units of the outermost target: the current target (a
    // layer) lies at the pushed offset. The bottom entry is unbounded.
    struct ClipBounds {
        int32_t ymin = INT_MIN;
        int32_t ymax = INT_MAX;
        int32_t xmin = INT_MIN;
        int32_t xmax = INT_MAX;
    };

    EnhancedPathHinter();
    ~EnhancedPathHinter() override;

    // Forgets the coordinate mappings of the previous page.
    void BeginPage(int32_t width, int32_t height) override;
    void HintPath(const PathView& path, const Common::Matrix2D& matrix) override;
    void HintStroke(const PathView& path, const Common::Matrix2D& matrix,
                    double device_width) override;
    void HintQuad(std::span<double, 8> quad) override;
    void PushClipBounds() override;
    void PopClipBounds() override;
    void PushOffset(int32_t x, int32_t y) override;
    void PopOffset() override;
    bool StartOutput() override;

    // v * 512 rounded to the nearest integer (ties to even); false when it is
    // not strictly inside +-1047483640 (or not a number).
    static bool ToUnits(double v, int32_t& units);
    // The pixel boundary nearest to m units; halves round up (towards +inf),
    // so that the result moves with m by whole pixels.
    static int32_t RoundToPixel(int32_t m);

    // Turns the shortcut for a fill of one `re` on or off for every hinter
    // (tests compare both; on by default). The shortcut gives exactly the
    // result of the general walk.
    static void SetRectangleShortcut(bool on) { s_rectangle_shortcut.store(on, std::memory_order_relaxed); }

    const ClipBounds& GetClipBounds() const { return m_clip_bounds.back().bounds; }
    uint64_t GetClipDepth() const override { return m_clip_depth; }

private:
    struct SnapFlags {
        bool x = false;
        bool y = false;
    };

    // A fill of one `re` that stays an upright rectangle in device units
    // (not huge, not flat): hinted without the general walk. False, with
    // nothing changed, for any other path.
    bool HintLoneRectangle(const PathView& path, const Common::Matrix2D& matrix);
    bool HintAllSubpaths();
    bool HintPathEnhanced(std::span<const uint8_t> operators, uint32_t& op_index,
                          uint32_t& point_index, SnapFlags snap);
    bool HintRectangle(uint32_t first_point);
    void SnapRect(int32_t& left, int32_t& right, int32_t& bottom, int32_t& top) const;
    void AlignRectToClipBounds(int32_t& left, int32_t& right, int32_t& bottom, int32_t& top) const;
    void UpdateClipBounds(const Rect& box);
    // The top level's bounds, alone in their entry, for a clip to narrow.
    ClipBounds& TopClipBoundsToNarrow();
    void RecomputeDerivedBounds();

    bool ApplyCoordinateMaps();
    // Per axis: looks the unhinted key up, inserts unhinted -> hinted when
    // not found and `moved`, and tells whether the axis is mapped; `value`
    // receives the mapped (page-space) value.
    bool MapAxis(int axis, int64_t key, bool moved, int64_t hinted, int64_t& value,
                 bool& inserted);
    void InsertMapping(int axis, int32_t key, int32_t value);
    bool IsOnClipBound(int32_t coordinate, int axis) const;
    bool WriteMapped(int32_t& coordinate, int64_t local_value, int axis);
    // The mapped edges of a rectangle from its hinted and unhinted boxes
    // (x1, y1, x2, y2 in units), each through MapAxis in that order; an axis
    // the mappings would turn over keeps its hinted edges.
    void MapBox(const int32_t hinted[4], const int32_t unhinted[4], bool& inserted, int64_t mapped[4]);
    bool MapRectangle(uint32_t first_point, bool& inserted);
    Rect UnitBox() const;
    void WriteOutputPoints();

    static std::atomic<bool> s_rectangle_shortcut;

    Common::AlignedArray<UnitPoint> m_points;
    Common::AlignedArray<UnitPoint> m_unhinted;
    std::vector<uint32_t> m_pending;
    // `count` levels with the same bounds: a level that narrows nothing
    // shares the entry below it. At most ClipStack::kMaxEntries entries: past
    // that the oldest entry above the bottom one is folded into the one
    // above it, as the clip stack folds its levels.
    struct ClipEntry {
        ClipBounds bounds;
        uint64_t count = 1;
    };
    std::deque<ClipEntry> m_clip_bounds;
    uint64_t m_clip_depth = 1;
    std::vector<uint32_t> m_rectangles;
    // The start of the pixel just below each bound of the top clip entry.
    int64_t m_xmin_below = 0, m_xmax_below = 0, m_ymin_below = 0, m_ymax_below = 0;
    int64_t m_offset_x = 0;
    int64_t m_offset_y = 0;
    std::vector<UnitPoint> m_offsets;
    // Two generations per axis (0: x, 1: y); m_current[axis] names the one
    // that lookups use.
    CoordinateMap m_maps[2][2];
    int m_current[2] = {0, 0};
    Mode m_mode = e_mode_fill;
};

} // namespace PDF
} // namespace vqz
