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

void BM_TableCells(benchmark::State& state)
{
    // A grid of cells sharing edges: most coordinates are found in the maps.
    const int cells = static_cast<int>(state.range(0));
    std::vector<Path> paths;
    for (int i = 0; i < cells; ++i)
        paths.push_back(RectPath((i % 40) * 20.3 + 0.17, (i / 40) * 16.1 + 0.31, 20.3, 16.1));
    EnhancedPathHinter hinter;
    const vqz::Common::Matrix2D m(1.37, 0, 0, -1.37, 0, 1100);
    for (auto _ : state) {
        hinter.BeginPage(1000, 1100);
        for (const Path& p : paths) {
            auto scope = hinter.BeginHinting();
            hinter.HintPath(p.View(), m);
            benchmark::DoNotOptimize(hinter.HasHintedPath());
        }
    }
    state.SetItemsProcessed(state.iterations() * cells);
}
BENCHMARK(BM_TableCells)->Arg(400)->Arg(4000);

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
