// Rendering a page of 10,000 small filled and stroked paths at 300 dpi: the
// path pipeline (hinting, flattening, stroking, filling through the clip)
// without text or images. And a page of about 12,000 clip curves that their
// matrices carry far beyond the page (kept from fuzzing), at 92 dpi, whole
// and in strips: only the pieces of a curve near the page may be subdivided
// (each strip subdivides the same ones), or each curve takes the whole step
// limit (tens of seconds a page).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "Common/Matrix2D.h"
#include "Common/Rect.h"
#include "PDF/Content/ElementReaderImpl.h"
#include "PDF/PDFDoc.h"
#include "PDF/Page.h"
#include "PDF/Folian.h"
#include "PDF/Render/PDFAGG/PathHinter.h"
#include "PDF/Render/PDFAGG/RenderPage.h"
#include "PDF/Render/PDFDraw.h"
#include "support/PdfBuilder.h"
#include "support/TestFiles.h"

namespace {

using namespace vqz;

// 100 x 100 cells over a letter page: each a filled square, a stroked
// diagonal and every fifth a dashed circle-like curve.
std::string PageContent()
{
    std::string s;
    char buf[256];
    for (int row = 0; row < 100; ++row) {
        for (int col = 0; col < 100; ++col) {
            const double x = 6 + col * 6.0;
            const double y = 6 + row * 7.8;
            const int k = row * 100 + col;
            if (k % 2 == 0) {
                std::snprintf(buf, sizeof(buf), "%.2f %.2f %.2f rg %.2f %.2f 4 4 re f\n",
                              (k % 7) / 7.0, (k % 11) / 11.0, (k % 13) / 13.0, x, y);
            } else if (k % 5 == 1) {
                std::snprintf(buf, sizeof(buf),
                              "[1 0.5] 0 d 0.3 w %.2f %.2f m %.2f %.2f %.2f %.2f %.2f %.2f c S [] 0 d\n",
                              x, y, x + 4, y, x + 4, y + 4, x, y + 4);
            } else {
                std::snprintf(buf, sizeof(buf), "0.5 w %.2f %.2f m %.2f %.2f l %.2f %.2f l h B\n", x, y,
                              x + 4, y + 4, x + 4, y);
            }
            s += buf;
        }
    }
    return s;
}

void BM_RenderPathPage(benchmark::State& state)
{
    test::ScratchDir dir;
    test::PdfBuilder b;
    const int catalog = b.AddObject("<< /Type /Catalog /Pages 2 0 R >>");
    b.AddObject("<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    b.AddObject("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R >>");
    b.AddStream("", PageContent());
    b.SetTrailer("/Root", test::PdfBuilder::Ref(catalog));
    const std::string path = dir.File("paths.pdf");
    test::WriteFileBytes(path, b.Build().bytes);

    PDF::PDFDoc doc{UString(path)};
    PDF::PageIterator page = doc.PageBegin();
    const double scale = 300.0 / 72.0;
    const int width = static_cast<int>(612 * scale);
    const int height = static_cast<int>(792 * scale);
    std::vector<uint8_t> pixels(static_cast<size_t>(width) * height * 4);
    const Common::Matrix2D device(scale, 0, 0, -scale, 0, height);
    PDF::RenderPage renderer;
    auto reader = PDF::CreateElementReaderImpl();

    for (auto _ : state) {
        std::fill(pixels.begin(), pixels.end(), uint8_t(255));
        reader->Begin(*page, nullptr);
        renderer.RenderContent(pixels.data(), width, height, width * 4, 4, 4, 0, 0, reader.get(),
                               device, PDF::Rect(0, 0, 612, 792), nullptr, nullptr, false);
        benchmark::DoNotOptimize(pixels.data());
    }
    state.SetItemsProcessed(state.iterations() * 10000);
}
BENCHMARK(BM_RenderPathPage)->Unit(benchmark::kMillisecond);

// Argument: the strip budget in KiB (0: the page at once).
void BM_RenderFarCarriedCurves(benchmark::State& state)
{
    Folian::Initialize();
    PDF::PDFDoc doc{UString(test::DataPath("PDF/Render/fuzz/slow-curves-flattened-far-beyond-page.pdf"))};
    PDF::Page page = doc.PageBegin().Current();
    PDF::PDFDraw draw(92);
    draw.m_band_budget = state.range(0) > 0 ? static_cast<uint64_t>(state.range(0)) << 10 : UINT64_MAX;
    uint64_t strips = 0;
    for (auto _ : state) {
        strips = 0;
        const bool done = draw.RenderRows(page, PDF::PDFDraw::e_rgb, false, false, false, false,
                                          [&](const uint8_t*, uint32_t, uint32_t, uint64_t) { ++strips; });
        if (!done)
            state.SkipWithError("render failed");
    }
    state.counters["strips"] = static_cast<double>(strips);
}
BENCHMARK(BM_RenderFarCarriedCurves)->Arg(0)->Arg(1024)->Unit(benchmark::kMillisecond);

} // namespace
