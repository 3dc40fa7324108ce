// The dashes of a stroke: a path of straight segments (curves flattened
// before) cut into the dashes of a DashPattern, each handed over as a
// polyline of its own, to be stroked with its caps.
//
// The path is read as the anti-aliasing library's dash generator reads it:
// sub-path by sub-path, the pattern starting afresh at the phase at the
// start of each; a point no farther than the library's epsilon from the one
// before it is dropped; a closed sub-path runs on through its closing
// segment back to its start, and a dash that runs through the start is cut
// there (two dashes, each with its caps). A dash is the same polyline the
// library's generator gives, up to the rounding of its ends.
//
// The work is bounded by what can show, not by the length of the path.
// Each dash is placed by arithmetic alone: with the sub-path's length up to
// each of its points summed once from its start, and the pattern's
// period T, values v[k] and phase p, dash k of period n runs from
// n*T + (v[0] + ... + v[k-1]) - p to that plus v[k], cut to the sub-path.
// Given an area (a box in device space and the matrix from the path's space
// to it), each segment is clipped to the box, and only the dashes that reach
// the stretch of a segment inside it are taken: those beyond are passed over by
// counting periods, never visited one by one. A dash taken is handed over
// whole, with its points on segments outside the box too. So a dash is the
// same polyline whatever the area, and a dash that is not taken lies wholly
// outside the box: with the box grown by the reach of the stroke's outline,
// it covers nothing inside the area. Drawn through any area, strips or
// windows of a page, the dashes that can show there are exactly those of the
// page drawn whole, point for point.
//
// Count answers how many dashes an area takes, and how long they are inside
// it, in time proportional to the path's segments whatever the number of
// dashes, so that a path with too many dashes to draw one by one can be told
// before anything is drawn (TooMany). It counts what Generate hands over:
// the dashes of some length, and of each segment only the length its dashes
// cover, so that a long path of few dashes, most of its segments in gaps,
// counts for its dashes alone. It keeps the runs of dashes it finds:
// Generate over the same area hands them over without clipping and
// searching the segments again.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include <agg_basics.h>
#include <agg_math.h>

#include "PDF/Render/PDFAGG/CurveFlattener.h"
#include "PDF/Render/PDFAGG/DashPattern.h"
#include "PDF/Render/PDFAGG/StrokeStyle.h"

namespace vqz {
namespace PDF {

class DashGenerator {
public:
    struct Point {
        double x, y;
        bool operator==(const Point&) const = default;
    };

    // Takes the dashes, one at a time: `count` points (at least two), in
    // order along the path.
    class Sink {
    public:
        virtual void Dash(const Point* points, size_t count) = 0;

    protected:
        ~Sink() = default;
    };

    // A period of the pattern shorter than this many device pixels (under
    // the largest stretch of the matrix, so in every direction) is finer
    // than a pixel can show: a solid stroke with the coverage of its dashes
    // looks the same (DashPattern::CoverageShare).
    static constexpr double kFinestPeriod = 1.0;

    // The vertices the dashes of one path may give the rasterizer over the
    // whole image, which it keeps until the shape is swept (12 bytes each:
    // about 200 MB here). Dashes of butt caps give five each, so a path may
    // have over three million of them: a letter page of a million dashes of
    // 1.2 pixels at 1,200 dpi, or a poster's hatching at 300 dpi, draws as
    // its dashes.
    static constexpr uint64_t kMaxOutlineVertices = uint64_t{1} << 24;
    // The cells the dashes of one path may give the rasterizer over the
    // whole image, but for one a pixel of a larger image: the rasterizer
    // keeps a band of them at a time, but makes and sorts each, and reads
    // every vertex of the shape near a band again for each band. Dashes
    // give cells as their outlines run across pixels, so a path of many
    // dashes on a wide line gives far more than its vertices say: three
    // million dashes on lines 20 pixels wide that overlap on a small page
    // (150 million cells) take 18 seconds, at this bound some 8. The
    // million dashes of the letter page at 3,000 dpi give 54 million.
    static constexpr double kMaxCells = 67108864.0;  // 2^26
    // A sub-path longer than this many periods of its pattern is not
    // dashed: its dashes could not be placed apart to better than a 256th
    // of a period, or to the path's own precision.
    static constexpr double kMaxPeriodsPerSubpath = 17592186044416.0;  // 2^44

    // The vertices the stroker gives for one dash of two points with `cap`
    // caps on a line `device_width` pixels wide: the two ends of each cap
    // (or the points of its half circle) and the closing.
    static uint64_t OutlineVerticesPerDash(StrokeStyle::Cap cap, double device_width);

    // What the dashes that reach an area give the rasterizer: how many (those
    // Generate hands over), and how long together inside the area (in the
    // path's units; a dash that runs on beyond the area is cut there, as the
    // rasterizer cuts its outline).
    struct Tally {
        uint64_t dashes = 0;
        double length = 0;
    };
    // Whether the dashes of `tally` are too many to draw one by one: more
    // outline vertices than kMaxOutlineVertices, or more cells than
    // kMaxCells and than `image_pixels`, with `cap` caps on a line
    // `device_width` pixels wide, whose space `stretch` stretches to the
    // pixels at most.
    static bool TooMany(const Tally& tally, StrokeStyle::Cap cap, double device_width, double stretch,
                        double image_pixels);
    // The most dashes Count need tell apart: with more, TooMany says so.
    static uint64_t MostDashes(StrokeStyle::Cap cap, double device_width);

    // How a dashed stroke is drawn.
    enum class Route {
        e_dashes,    // dash by dash (Generate)
        e_fine,      // a period finer than a pixel: solid, with the dashes' ink
        e_too_many,  // solid as well, past the bound of what dashes may give
    };
    // The route of `pattern` along `source` (as for Load), with `cap` caps
    // on a line `device_width` pixels wide, whose space `stretch` stretches
    // to the pixels at most. `image` is the whole image (its box, culled
    // only when `culling`, and its pixels): the route is the same whatever
    // part of it a render draws. A period finer than a pixel takes the
    // solid stroke unless round-cap `dots` of zero-length sub-paths are
    // drawn too (a solid stroke's coverage scaled down would lighten them);
    // otherwise the path is loaded, ready for Generate, and its dashes over
    // the image counted.
    template <class VertexSource>
    Route Choose(const DashPattern& pattern, VertexSource& source, const CurveCullBox& image, bool culling,
                 double image_pixels, double stretch, StrokeStyle::Cap cap, double device_width, bool dots);

    // Reads the path to dash (it must be dashed); the points of `source`
    // (a vertex source of straight segments) are kept until the next Load.
    template <class VertexSource>
    void Load(const DashPattern& pattern, VertexSource& source);

    // The dashes that reach `area` (a box, culled only when `culling`),
    // counted up to `limit`: more dashes than `limit` say that there are
    // more. A sub-path that reaches the area and is too long to be dashed
    // (kMaxPeriodsPerSubpath) counts as more dashes than any limit. The
    // runs found are kept for Generate unless the count stopped short.
    Tally Count(const CurveCullBox& area, bool culling, uint64_t limit);
    // Hands the dashes that reach `area` to `sink`, in order along the path:
    // the runs Count kept, when it counted them all over the same area.
    void Generate(const CurveCullBox& area, bool culling, Sink& sink) const;

private:
    struct Subpath {
        size_t first;         // index of its first point
        size_t first_length;  // index of its first length
        size_t count;         // points
        bool closed;
        // Segments: one more than the points' gaps when closed.
        size_t Segments() const { return closed ? count : count - 1; }
    };
    // The interval of a segment that lies inside the area, as lengths along
    // the sub-path; false when none of it does.
    bool VisiblePart(const Subpath& sp, size_t segment, const CurveCullBox& area, bool culling, double& from,
                     double& to) const;
    // Walks the dashes of `sp` that reach the area, segment by segment;
    // f(first, last, from, to) is called for each segment that reaches it,
    // with the run of dashes that begin to show there, by their indices
    // (dash indices are even, gaps odd; none when first > last), in order
    // and without overlap, and the stretch of the sub-path inside the area.
    // A run holds no dash that ends by the sub-path's start or starts at
    // its end: those have no length on it. A segment wholly inside one gap
    // costs a comparison.
    // False when the sub-path is too long to dash and reaches the area.
    template <class F>
    bool ForEachRun(const Subpath& sp, const CurveCullBox& area, bool culling, F&& f) const;
    // How long the dashes are along a sub-path from its start to s.
    double DashLengthTo(double s) const;
    // How many of the dashes first, first + 2, ..., last have some length.
    uint64_t DashesWithLength(int64_t first, int64_t last) const;
    // Where element g of the pattern (a dash or a gap) starts and ends along
    // a sub-path.
    double StartOf(int64_t g) const;
    double EndOf(int64_t g) const;
    // Where s lies in the pattern, by division: whole periods from the
    // pattern's start, the rest into the period and the value it falls in.
    struct Place {
        double periods = 0;
        double rest = 0;
        size_t value = 0;
    };
    Place PlaceOf(double s) const;
    // The element whose span holds s by division (rounding may put it a
    // step or two off what StartOf and EndOf say).
    int64_t ElementNear(double s) const;
    // The first element that ends at or after s, the last that starts at or
    // before s.
    int64_t FirstEndingFrom(double s) const;
    int64_t LastStartingBy(double s) const;
    // Hands dash g of `sp` to the sink.
    void EmitDash(const Subpath& sp, int64_t g, Sink& sink, std::vector<Point>& points) const;
    Point PointAt(const Subpath& sp, size_t segment, double s) const;

    // Takes the pattern, and forgets the path read before.
    void Reset(const DashPattern& pattern);
    void AddPoint(double x, double y);
    void EndSubpath(bool closed);

    std::vector<double> m_values;  // dash and gap lengths
    std::vector<double> m_starts;  // where each value starts in the period; the period last
    double m_period = 0;
    double m_phase = 0;
    // Of the values before each (the period last): the dashes' length, and
    // how many dashes have some.
    std::vector<double> m_dash_before;
    std::vector<uint64_t> m_drawn_before;
    std::vector<Point> m_points;
    // Length along its sub-path up to each point, and to the end of the
    // closing segment (an open sub-path repeats its length there).
    std::vector<double> m_lengths;
    std::vector<Subpath> m_subpaths;
    size_t m_open_first = 0;  // first point of the sub-path being read

    // The runs of dashes the last Count found, and the area it counted
    // over, when it counted them all.
    struct Run {
        size_t subpath;
        int64_t first, last;
    };
    std::vector<Run> m_runs;
    bool m_runs_kept = false;
    CurveCullBox m_runs_area;
    bool m_runs_culling = false;
};

template <class VertexSource>
void DashGenerator::Load(const DashPattern& pattern, VertexSource& source)
{
    Reset(pattern);
    // As the library's converters take sub-paths: the first vertex starts
    // one whatever its command, a move starts the next, and after a close
    // the next segment starts from the start of the closed one.
    double x = 0, y = 0, start_x = 0, start_y = 0;
    unsigned cmd;
    bool first = true;
    bool ended = false;
    source.rewind(0);
    while (!agg::is_stop(cmd = source.vertex(&x, &y))) {
        if ((first && agg::is_vertex(cmd)) || agg::is_move_to(cmd)) {
            EndSubpath(false);
            start_x = x;
            start_y = y;
            AddPoint(x, y);
            first = false;
            ended = false;
        } else if (agg::is_vertex(cmd)) {
            if (ended) {
                AddPoint(start_x, start_y);
                ended = false;
            }
            AddPoint(x, y);
        } else if (agg::is_end_poly(cmd) && !ended) {
            EndSubpath(agg::is_closed(cmd));
            ended = true;
        }
    }
    EndSubpath(false);
}

template <class VertexSource>
DashGenerator::Route DashGenerator::Choose(const DashPattern& pattern, VertexSource& source,
                                           const CurveCullBox& image, bool culling, double image_pixels,
                                           double stretch, StrokeStyle::Cap cap, double device_width, bool dots)
{
    if (pattern.Total() * stretch < kFinestPeriod && !dots)
        return Route::e_fine;
    Load(pattern, source);
    const Tally tally = Count(image, culling, MostDashes(cap, device_width));
    return TooMany(tally, cap, device_width, stretch, image_pixels) ? Route::e_too_many : Route::e_dashes;
}

} // namespace PDF
} // namespace vqz
