// The cost of drawing a page in bands: every band runs the page's content
// again, so a page drawn in N bands reads, flattens and culls its elements N
// times. A letter page of vector shapes, one of text and one of a
// full-page image, each drawn at 1200 dpi (10200 x 13200 pixels) through
// PDFDraw::RenderRows with band budgets from 2 GiB (the whole page at once)
// down to 4 MiB; no writer, so only the drawing is timed. The counter
// "bands" is the number of bands of one render.
//
// Arguments: page kind (0 vector, 1 text, 2 image), band budget in MiB.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <random>
#include <string>

#include "Common/UString.h"
#include "PDF/Folian.h"
#include "PDF/PDFDoc.h"
#include "PDF/PageIterator.h"
#include "PDF/Render/PDFDraw.h"
#include "support/PdfBuilder.h"
#include "support/TestFiles.h"

namespace {

using namespace vqz;

// 10,000 filled curved shapes and 10,000 stroked lines all over the page.
std::string VectorContent()
{
    std::mt19937 rng(74);
    auto u = [&](double lo, double hi) { return lo + (hi - lo) * (rng() / 4294967296.0); };
    std::string s;
    char buf[256];
    for (int i = 0; i < 10000; ++i) {
        const double x = u(0, 612), y = u(0, 792);
        std::snprintf(buf, sizeof buf, "%.2f %.2f %.2f rg %.2f %.2f m %.2f %.2f %.2f %.2f %.2f %.2f c h f\n",
                      u(0, 1), u(0, 1), u(0, 1), x, y, x + u(-20, 20), y + u(-20, 20), x + u(-20, 20),
                      y + u(-20, 20), x + u(-9, 9), y + u(-9, 9));
        s += buf;
        std::snprintf(buf, sizeof buf, "%.2f g 0.6 w %.2f %.2f m %.2f %.2f l S\n", u(0, 1), x, y, x + u(-9, 9),
                      y + u(-9, 9));
        s += buf;
    }
    return s;
}

// 100 lines of 100 characters in 6-point Helvetica: 10,000 glyphs.
std::string TextContent()
{
    static const char kText[] = "Pack my box with five dozen liquor jugs; the quick brown fox jumps over the lazy dog. ";
    std::string s = "0 g BT /F1 6 Tf 7.2 TL 20 770 Td\n";
    size_t pos = 0;
    for (int line = 0; line < 100; ++line) {
        s += "(";
        for (int i = 0; i < 100; ++i) {
            s += kText[pos];
            pos = (pos + 1) % (sizeof kText - 1);
        }
        s += ") '\n";
    }
    return s + "ET";
}

// 1200 x 1600 RGB samples of smooth tones over the whole page.
std::string ImageSamples()
{
    std::string data(size_t{1200} * 1600 * 3, '\0');
    size_t at = 0;
    for (int y = 0; y < 1600; ++y)
        for (int x = 0; x < 1200; ++x) {
            data[at++] = static_cast<char>((x * 255) / 1200);
            data[at++] = static_cast<char>((y * 255) / 1600);
            data[at++] = static_cast<char>(((x + y) * 255) / 2800);
        }
    return data;
}

std::string BuildDocument(int kind)
{
    test::PdfBuilder b;
    b.AddOnePageDocument("0 0 612 792",
                         "/Font << /F1 << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >> >> "
                         "/XObject << /Im0 5 0 R >>",
                         kind == 0 ? VectorContent() : kind == 1 ? TextContent() : "q 612 0 0 792 0 0 cm /Im0 Do Q");
    b.AddStream("/Type /XObject /Subtype /Image /Width 1200 /Height 1600 /ColorSpace /DeviceRGB /BitsPerComponent 8",
                kind == 2 ? ImageSamples() : std::string(3, '\0'));
    return b.Build().bytes;
}

void BM_PDFDrawBands(benchmark::State& state)
{
    Folian::Initialize();
    test::ScratchDir dir;
    const std::string path = dir.File("page.pdf");
    test::WriteFileBytes(path, BuildDocument(static_cast<int>(state.range(0))));
    PDF::PDFDoc doc{UString(path)};
    PDF::Page page = doc.PageBegin().Current();
    PDF::PDFDraw draw(1200);
    draw.m_memory_budget = uint64_t{4} << 30;
    draw.m_band_budget = static_cast<uint64_t>(state.range(1)) << 20;
    uint64_t bands = 0;
    for (auto _ : state) {
        bands = 0;
        uint64_t sum = 0;
        const bool done = draw.RenderRows(page, PDF::PDFDraw::e_rgb, false, false, false, false,
                                          [&](const uint8_t* rows, uint32_t, uint32_t, uint64_t) {
                                              ++bands;
                                              sum += rows[0];
                                          });
        if (!done)
            state.SkipWithError("render failed");
        benchmark::DoNotOptimize(sum);
    }
    state.counters["bands"] = static_cast<double>(bands);
}

BENCHMARK(BM_PDFDrawBands)
    ->ArgsProduct({{0, 1, 2}, {2048, 256, 64, 16, 4}})
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime();

} // namespace
