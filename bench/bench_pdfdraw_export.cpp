// A whole page exported through PDFDraw: a letter page of 20,000 small
// filled and stroked shapes with a few clips, drawn at 150 dpi and written
// as raw pixels and as PNG into memory. Covers everything a converted page
// costs: the element reader, the renderer, compositing and the writer.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <random>
#include <string>

#include "Common/UString.h"
#include "Filters/FilterWriter.h"
#include "Filters/MemoryFilter.h"
#include "PDF/Folian.h"
#include "PDF/PDFDoc.h"
#include "PDF/PageIterator.h"
#include "PDF/Render/PDFDraw.h"
#include "support/PdfBuilder.h"
#include "support/TestFiles.h"

namespace {

using namespace vqz;

// The fixed seed makes each call in one build return the same page, so the raw and PNG runs draw
// identical content.
std::string PageContent()
{
    std::mt19937 rng(5);
    // rng() spans 0 to 2^32 - 1, so the quotient stays below 1 and hi itself is not reached: u(0,
    // 612) with rng() at 2147483648 gives 306.
    auto u = [&](double lo, double hi) { return lo + (hi - lo) * (rng() / 4294967296.0); };
    std::string s;
    char buf[256];
    for (int block = 0; block < 20; ++block) {
        // The ranges keep the 300-point clip square on the page: its far corner is at most (600,
        // 780) of 612 x 792. Shapes are placed over the whole page, so many in each block fall
        // outside the clip.
        std::snprintf(buf, sizeof(buf), "q %.2f %.2f 300 300 re W n\n", u(0, 300), u(0, 480));
        s += buf;
        for (int i = 0; i < 1000; ++i) {
            const double x = u(0, 612), y = u(0, 792);
            if (i % 3 == 0) {
                std::snprintf(buf, sizeof(buf), "%.2f %.2f %.2f rg %.2f %.2f %.2f %.2f re f\n", u(0, 1), u(0, 1),
                              u(0, 1), x, y, u(1, 8), u(1, 8));
            } else if (i % 3 == 1) {
                std::snprintf(buf, sizeof(buf), "%.2f %.2f %.2f RG 0.6 w %.2f %.2f m %.2f %.2f l S\n", u(0, 1),
                              u(0, 1), u(0, 1), x, y, x + u(-9, 9), y + u(-9, 9));
            } else {
                std::snprintf(buf, sizeof(buf), "%.2f g %.2f %.2f m %.2f %.2f %.2f %.2f %.2f %.2f c h f\n", u(0, 1),
                              x, y, x + u(-20, 20), y + u(-20, 20), x + u(-20, 20), y + u(-20, 20), x + u(-9, 9),
                              y + u(-9, 9));
            }
            s += buf;
        }
        // Restores the state saved by this block's q; without it each clip would intersect the
        // ones before and soon leave nothing to paint.
        s += "Q\n";
    }
    return s;
}

void Export(benchmark::State& state, const char* format)
{
    Folian::Initialize();
    test::ScratchDir dir;
    test::PdfBuilder b;
    // The literal references 2 0 R, 3 0 R and 4 0 R rely on objects being numbered from 1 in the
    // order they are added here.
    const int catalog = b.AddObject("<< /Type /Catalog /Pages 2 0 R >>");
    b.AddObject("<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    b.AddObject("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R >>");
    b.AddStream("", PageContent());
    b.SetTrailer("/Root", test::PdfBuilder::Ref(catalog));
    const std::string path = dir.File("page.pdf");
    test::WriteFileBytes(path, b.Build().bytes);

    PDF::PDFDoc doc{UString(path)};
    PDF::Page page = doc.PageBegin().Current();
    // At 150 dpi the page is 612 * 150 / 72 = 1275 by 1650 pixels.
    PDF::PDFDraw draw(150);
    for (auto _ : state) {
        // A new buffer each pass, so output does not pile up across iterations.
        Filters::MemoryFilter out(0, false);
        Filters::FilterWriter writer(out);
        if (!draw.Export(page, writer, format, nullptr))
            state.SkipWithError("export failed");
        benchmark::DoNotOptimize(out.Count());
    }
}

void BM_PDFDrawExportRaw(benchmark::State& state) { Export(state, "RAW"); }
void BM_PDFDrawExportPNG(benchmark::State& state) { Export(state, "PNG"); }
BENCHMARK(BM_PDFDrawExportRaw)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PDFDrawExportPNG)->Unit(benchmark::kMillisecond);

} // namespace
