// The path-hinting interface of the page renderer.
//
// A hinter transforms one path into device space and moves its coordinates
// slightly, so that straight edges land on pixel boundaries (fills, clips) or
// pixel centres (thin strokes) and stay crisp under anti-aliasing. The page
// renderer draws the hinted device-space arrays instead of the original path
// when HasHintedPath() answers true, and the path as it is otherwise.
//
// Calling order for one path:
//
//   auto scope = hinter.BeginHinting();          // clears flags and result
//   scope.SetFlags(PathHinter::e_thin_lines);    // optional
//   hinter.HintPath(path, device_matrix);        // or HintStroke
//   if (hinter.HasHintedPath()) { ... GetHintedOperators(), GetHintedPoints() ... }
//                                                // scope end clears the flags
//
// Path data: operator bytes (e_moveto … e_closepath) and doubles, x then y.
// Hinted output may contain e_dropped_point, a vertex that every consumer
// skips together with its point. Hinters never throw for geometry they cannot
// use (too few points, coordinates out of range); they report no hinted path.
// The one exception is EnhancedPathHinter's "Path is badly formed" for a
// subpath that does not start with a move-to.
//
// A hinter is used by one rendering thread at a time; nothing is locked.
#pragma once

#include "Common/Matrix2D.h"
#include "Common/Rect.h"

#include <cstdint>
#include <span>

namespace vqz {
namespace PDF {

class PathHinter {
public:
    // Path operator bytes.
    enum Operator : uint8_t {
        e_moveto = 1,        // one point
        e_lineto = 2,        // one point
        e_cubicto = 3,       // three points: two control points and the end point
        e_conicto = 4,       // two points: control point and end point
        e_rect = 5,          // x, y, width, height (input only; hinters expand it)
        e_closepath = 6,     // no point
        e_dropped_point = 7  // one point, to be skipped (output only)
    };

    // Hinting flags, set on the scope returned by BeginHinting.
    enum Flag : uint32_t {
        e_thin_lines = 1,   // thin-line adjustment requested
        e_dashed = 2,       // the stroke is dashed (informational)
        e_hinting_off = 8   // leave every path unhinted
    };

    // Hint kinds reported by GetHintKind.
    enum Kind : int32_t {
        e_kind_rectangle = 1,  // the path is one rectangle
        e_kind_straight = 3,   // straight segments only, or several rectangles
        e_kind_curved = 7,     // curves, or not hinted
        e_kind_initial = 21    // nothing hinted since the hinter was built
    };

    // One path as the hinter reads it. The spans are borrowed for the length
    // of the call; `points` counts doubles (two per point).
    struct PathView {
        std::span<const uint8_t> operators;
        std::span<const double> points;
        bool is_clipping_path = false;  // the path also sets the clip
        bool is_winding_fill = true;    // non-zero rule (false: even-odd)
        // Where the target's pixel (0, 0) lies in the space the matrix maps
        // to (whole pixels): each point goes through the matrix, then moves
        // back by this much. A target that is part of a larger grid (a strip
        // of the page) so gets exactly the points of the whole grid, moved.
        double origin_x = 0;
        double origin_y = 0;
    };

    // Clears the hinting flags when it goes out of scope. Move-only; the
    // hinter must outlive it.
    class HintingScope {
    public:
        explicit HintingScope(uint32_t* flags) : mp_flags(flags) {}
        HintingScope(HintingScope&& other) noexcept : mp_flags(other.mp_flags) { other.mp_flags = nullptr; }
        HintingScope& operator=(HintingScope&&) = delete;
        HintingScope(const HintingScope&) = delete;
        HintingScope& operator=(const HintingScope&) = delete;
        ~HintingScope();

        void SetFlags(uint32_t flags);
        void AddFlags(uint32_t flags);
        uint32_t GetFlags() const;

    private:
        uint32_t* mp_flags;
    };

    virtual ~PathHinter() = default;

    // A new page (or output buffer) of the given size starts.
    virtual void BeginPage(int32_t width, int32_t height);

    // Transforms `path` by `matrix` into device space and hints it for a fill,
    // or for a clip when path.is_clipping_path.
    virtual void HintPath(const PathView& path, const Common::Matrix2D& matrix) = 0;

    // Transforms `path` by `matrix` and hints it for a stroke of
    // `device_width` pixels.
    virtual void HintStroke(const PathView& path, const Common::Matrix2D& matrix,
                            double device_width) = 0;

    // Snaps the four corners of a closed device-space quadrilateral
    // (x0, y0, … x3, y3) in place.
    virtual void HintQuad(std::span<double, 8> quad) = 0;

    // Follow the renderer's clip stack (save and restore); bounded as that
    // stack is, by folding its oldest levels above the bottom one.
    virtual void PushClipBounds() = 0;
    virtual void PopClipBounds() = 0;
    // The levels open: the bottom one and those pushed and not popped (0
    // when the hinter does not follow clips).
    virtual uint64_t GetClipDepth() const { return 0; }

    // Nested content drawn into a buffer of its own whose origin lies at
    // (x, y) whole pixels of the enclosing output.
    virtual void PushOffset(int32_t x, int32_t y) = 0;
    virtual void PopOffset() = 0;

    // Starts hinting one path: clears the flags and the previous result.
    virtual HintingScope BeginHinting() = 0;

    virtual bool IsPathEmpty() const;

    // The hinted device-space path (valid until the next hinting starts).
    // Points count doubles; an empty array is a null span.
    virtual std::span<const double> GetHintedPoints() const = 0;
    virtual std::span<const uint8_t> GetHintedOperators() const = 0;
    // The transformed but unhinted path.
    virtual std::span<const double> GetDevicePoints() const = 0;
    virtual std::span<const uint8_t> GetDeviceOperators() const = 0;

    virtual bool HasHintedPath() const = 0;
    virtual int32_t GetHintKind() const = 0;
    // The device line width chosen by stroke hinting.
    virtual double GetHintedLineWidth() const = 0;
    virtual Rect GetHintedBBox() const = 0;
    virtual Rect GetDeviceBBox() const = 0;
};

} // namespace PDF
} // namespace vqz
