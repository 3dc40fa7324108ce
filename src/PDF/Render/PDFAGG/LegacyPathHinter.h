// The first-generation path hinter, and the base of the enhanced one.
//
// It owns what both hinters share: the transformed path with its statistics
// (TransformedPath), the hinting flags and their scope, the output arrays and
// their accessors, and stroke snapping (SnapStroke). Its own fill hinting
// rounds axis-parallel edges to whole pixels per subpath and, with thin-line
// adjustment on, turns thin bars into bars of whole pixels; quadrilaterals
// go through SnapQuad.
//
// Nothing here throws for bad geometry: a path that cannot be used gives no
// hinted path, and the renderer draws the path unhinted.
#pragma once

#include "Common/AlignedArray.h"
#include "PDF/Render/PDFAGG/PathHinter.h"
#include "PDF/Render/PDFAGG/TransformedPath.h"

#include <cstdint>
#include <span>
#include <vector>

namespace vqz {
namespace PDF {

class LegacyPathHinter : public PathHinter {
public:
    LegacyPathHinter();
    ~LegacyPathHinter() override;

    void HintPath(const PathView& path, const Common::Matrix2D& matrix) override;
    void HintStroke(const PathView& path, const Common::Matrix2D& matrix,
                    double device_width) override;
    void HintQuad(std::span<double, 8> quad) override;
    void PushClipBounds() override {}
    void PopClipBounds() override {}
    void PushOffset(int32_t, int32_t) override {}
    void PopOffset() override {}
    HintingScope BeginHinting() override;

    std::span<const double> GetHintedPoints() const override;
    std::span<const uint8_t> GetHintedOperators() const override;
    std::span<const double> GetDevicePoints() const override;
    std::span<const uint8_t> GetDeviceOperators() const override;
    bool HasHintedPath() const override { return m_has_hinted_path; }
    int32_t GetHintKind() const override { return m_kind; }
    double GetHintedLineWidth() const override { return m_hinted_line_width; }
    Rect GetHintedBBox() const override { return m_out_bbox; }
    Rect GetDeviceBBox() const override { return GetTransformedPath().BBox(); }

    // Copies the transformed path and its box into the output. True.
    virtual bool StartOutput();

    // Fills the transformed-path record from an element's path.
    void BeginPath(const PathView& path, const Common::Matrix2D& matrix, bool stroke);
    // The same for a fill path that is one `re` whose device corners (see
    // TransformedPath::RectangleCorners) are known. The record is made when
    // first read: most such fills only need their hinted corners.
    void BeginRectanglePath(const PathView& path, const Common::Matrix2D& matrix, const double corners[8]);
    const TransformedPath& GetTransformedPath() const;

    uint32_t GetHintingFlags() const { return m_flags; }

    // Snaps the lines of a stroked path (in place) to pixel centres or
    // boundaries according to the line width; the chosen width becomes the
    // hinted line width. True when any point moved.
    bool SnapStroke(std::span<const uint8_t> operators, std::span<double> points, double width);

    // Snaps a thin quadrilateral (corners x0, y0 … x3, y3) to whole-pixel
    // sides in place. False, with the corners restored, when snapping would
    // collapse it; otherwise true when both axes were snapped (changes of a
    // single axis stay).
    static bool SnapQuad(std::span<double, 8> quad);

    // The slope test shared by all snapping rules: true when the segment
    // (dx, dy) counts as horizontal or vertical.
    static bool IsAxisParallel(double dx, double dy);

protected:
    // Snapping modes of fill hinting.
    enum Mode : int32_t { e_mode_fill = 0, e_mode_stroke = 1, e_mode_clip = 2 };

    Common::AlignedArray<uint8_t>& OutputOperators() { return m_out_ops; }
    Common::AlignedArray<double>& OutputPoints() { return m_out_points; }
    void SetHintKind(int32_t kind) { m_kind = kind; }
    void SetHasHintedPath(bool hinted) { m_has_hinted_path = hinted; }
    void SetHintedLineWidth(double width) { m_hinted_line_width = width; }
    void SetHintedBBox(const Rect& box) { m_out_bbox = box; }

private:
    struct SubpathResult {
        bool moved = false;
        int32_t kind = e_kind_straight;
        bool thin_bar = false;
    };

    SubpathResult SnapSubpath(uint32_t& op_index, uint32_t& point_index, Mode mode, bool thin,
                              double bar_limit, double& current_x, double& current_y);
    SubpathResult SnapQuadSubpath(double* quad, Mode mode, bool thin, double bar_limit);

    uint32_t m_flags = 0;
    Common::AlignedArray<uint8_t> m_out_ops;
    Common::AlignedArray<double> m_out_points;
    Common::AlignedArray<double> m_work_points;
    std::vector<uint8_t> m_marks;  // per point of the subpath being snapped
    Rect m_out_bbox;
    int32_t m_kind = e_kind_initial;
    mutable TransformedPath m_path;
    // A rectangle record not made yet (BeginRectanglePath).
    struct PendingRectangle {
        bool pending = false;
        std::span<const uint8_t> operators;
        std::span<const double> points;
        Common::Matrix2D matrix;
        double corners[8] = {};
    };
    mutable PendingRectangle m_rectangle;
    double m_hinted_line_width = 0;
    bool m_has_hinted_path = false;
};

} // namespace PDF
} // namespace vqz
