// Path hinting cost per path: table-like pages of filled rectangles (each
// hinted and mapped through the page's coordinate maps), stroked rules, and
// a glyph-like outline whose complexity score makes the hinter skip it.
// Reports paths per second.
#include <benchmark/benchmark.h>

#include "PDF/Render/PDFAGG/EnhancedPathHinter.h"

#include <vector>

namespace {

using vqz::PDF::EnhancedPathHinter;
using vqz::PDF::PathHinter;

struct Path {
    std::vector<uint8_t> ops;
    std::vector<double> pts;
    PathHinter::PathView View() const { return {ops, pts, false, true}; }
};

Path RectPath(double x, double y, double w, double h)
{
    return Path{{PathHinter::e_rect}, {x, y, w, h}};
}

// One page: every path filled once under `m`.
void FillPage(EnhancedPathHinter& hinter, const std::vector<Path>& paths, const vqz::Common::Matrix2D& m,
              int width, int height)
{
    hinter.BeginPage(width, height);
    for (const Path& p : paths) {
        auto scope = hinter.BeginHinting();
        hinter.HintPath(p.View(), m);
        benchmark::DoNotOptimize(hinter.HasHintedPath());
    }
}

void BM_TableCells(benchmark::State& state)
{
    // A grid of cells sharing edges: most coordinates are found in the maps.
    const int cells = static_cast<int>(state.range(0));
    std::vector<Path> paths;
    for (int i = 0; i < cells; ++i)
        paths.push_back(RectPath((i % 40) * 20.3 + 0.17, (i / 40) * 16.1 + 0.31, 20.3, 16.1));
    EnhancedPathHinter hinter;
    const vqz::Common::Matrix2D m(1.37, 0, 0, -1.37, 0, 1100);
    for (auto _ : state)
        FillPage(hinter, paths, m, 1000, 1100);
    state.SetItemsProcessed(state.iterations() * cells);
}
BENCHMARK(BM_TableCells)->Arg(400)->Arg(4000);

// Small filled rectangles (0.5 to 5 units a side, as in charts and
// scatter plots) at 150 dpi, one `re` each; arg 1 takes the hinter's
// shortcut for a lone rectangle, arg 0 the general walk.
void BM_SmallRectangles(benchmark::State& state)
{
    EnhancedPathHinter::SetRectangleShortcut(state.range(0) != 0);
    std::vector<Path> paths;
    for (int i = 0; i < 2000; ++i) {
        const double w = 0.5 + (i * 37 % 100) * 0.045, h = 0.5 + (i * 53 % 100) * 0.045;
        paths.push_back(RectPath((i * 7919 % 5800) * 0.1 + 0.013, (i * 104729 % 7700) * 0.1 + 0.029, w, h));
    }
    EnhancedPathHinter hinter;
    const double scale = 150.0 / 72;
    const vqz::Common::Matrix2D m(scale, 0, 0, -scale, 0, 792 * scale);
    for (auto _ : state)
        FillPage(hinter, paths, m, 1275, 1650);
    EnhancedPathHinter::SetRectangleShortcut(true);
    state.SetItemsProcessed(state.iterations() * paths.size());
}
BENCHMARK(BM_SmallRectangles)->Arg(0)->Arg(1);

void BM_StrokedRules(benchmark::State& state)
{
    std::vector<Path> paths;
    for (int i = 0; i < 500; ++i)
        paths.push_back(Path{{PathHinter::e_moveto, PathHinter::e_lineto}, {10.3, i * 2.1, 590.7, i * 2.1}});
    EnhancedPathHinter hinter;
    for (auto _ : state) {
        for (const Path& p : paths) {
            auto scope = hinter.BeginHinting();
            scope.SetFlags(PathHinter::e_thin_lines);
            hinter.HintStroke(p.View(), vqz::Common::Matrix2D(), 0.8);
            benchmark::DoNotOptimize(hinter.GetHintedLineWidth());
        }
    }
    state.SetItemsProcessed(state.iterations() * paths.size());
}
BENCHMARK(BM_StrokedRules);

void BM_GlyphOutlineSkipped(benchmark::State& state)
{
    Path glyphs;
    for (int i = 0; i < 60; ++i) {
        const double x = i * 6.5;
        glyphs.ops.insert(glyphs.ops.end(), {PathHinter::e_moveto, PathHinter::e_cubicto,
                                             PathHinter::e_lineto, PathHinter::e_closepath});
        glyphs.pts.insert(glyphs.pts.end(), {x, 0, x, 3, x + 2, 5, x + 4, 5, x + 4, 0});
    }
    EnhancedPathHinter hinter;
    for (auto _ : state) {
        auto scope = hinter.BeginHinting();
        hinter.HintPath(glyphs.View(), vqz::Common::Matrix2D());
        benchmark::DoNotOptimize(hinter.HasHintedPath());
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_GlyphOutlineSkipped);

} // namespace
