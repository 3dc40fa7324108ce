// Drawing text through PDFDraw at 150 dpi: a dense page of 10,000 glyphs of
// an embedded TrueType program on a letter page, also under a clip that
// shows an eighth of it (glyphs outside the clip are culled), and real text
// pages of the shared corpus when it is there.
//
// "cache" 0 draws with caching off (every glyph outlined by its font and
// swept); 1 keeps the glyph caches across iterations, as for the later pages
// of a document; 2 empties them before each iteration, as for the first page
// a converter draws. "masks" 0 switches the glyph coverage masks off, so
// outlines are cached but every glyph is swept again.
//
// scripts/bench-text.sh times whole conversions against other renderers, on
// the same page as scripts/make-text-pages.py writes it; with BENCH_TEXT_PDF
// set this program writes the 10,000-glyph page there.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "Common/UString.h"
#include "PDF/Folian.h"
#include "PDF/PDFDoc.h"
#include "PDF/PageIterator.h"
#include "PDF/Render/PDFAGG/GlyphCoverageCache.h"
#include "PDF/Render/PDFDraw.h"
#include "support/PdfBuilder.h"
#include "support/TestFiles.h"

namespace {

using namespace vqz;

const char* const kFontFile = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// 100 lines of 100 characters of running text in 6-point type, optionally
// clipped to a box around a quarter of the width of a quarter of the lines.
std::string PageContent(bool clipped)
{
    static const char kText[] =
        "The quick brown fox jumps over the lazy dog while packing my box with five dozen "
        "liquor jugs; Sphinx of black quartz, judge my vow. 0123456789 ";
    std::string s = clipped ? "q 20 400 83 180 re W n " : "";
    s += "0 g BT /F1 6 Tf 7.2 TL 20 770 Td\n";
    size_t pos = 0;
    for (int line = 0; line < 100; ++line) {
        s += "(";
        for (int i = 0; i < 100; ++i) {
            s += kText[pos];
            pos = (pos + 1) % (sizeof(kText) - 1);
        }
        s += ") '\n";
    }
    return s + (clipped ? "ET Q" : "ET");
}

std::string BuildDocument(const std::string& program, bool clipped)
{
    test::PdfBuilder b;
    const int catalog = b.AddObject("<< /Type /Catalog /Pages 2 0 R >>");
    b.AddObject("<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    b.AddObject("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << "
                "/F1 5 0 R >> >> /Contents 4 0 R >>");
    b.AddStream("", PageContent(clipped));
    b.AddObject("<< /Type /Font /Subtype /TrueType /BaseFont /DejaVuSans /FirstChar 32 "
                "/LastChar 126 /Widths [" +
                [] {
                    std::string w;
                    for (int c = 32; c <= 126; ++c)
                        w += "550 ";
                    return w;
                }() +
                "] /Encoding /WinAnsiEncoding /FontDescriptor 6 0 R >>");
    b.AddObject("<< /Type /FontDescriptor /FontName /DejaVuSans /Flags 32 "
                "/FontBBox [-1021 -463 1793 1232] /ItalicAngle 0 /Ascent 928 /Descent -236 "
                "/CapHeight 729 /StemV 80 /FontFile2 7 0 R >>");
    b.AddStream("/Length1 " + std::to_string(program.size()), program);
    b.SetTrailer("/Root", test::PdfBuilder::Ref(catalog));
    return b.Build().bytes;
}

// Draws `page` once per iteration with the caching mode and masks switch of
// the arguments described above.
void DrawPage(benchmark::State& state, PDF::Page& page, int64_t cache, bool masks)
{
    PDF::GlyphCoverageCache::SetEnabled(masks);
    PDF::PDFDraw draw(150);
    draw.m_rasterizer.SetCaching(cache != 0);
    for (auto _ : state) {
        if (cache == 2) {
            state.PauseTiming();
            draw.m_rasterizer.SetCaching(false);
            draw.m_rasterizer.SetCaching(true);
            state.ResumeTiming();
        }
        uint32_t w = 0, h = 0;
        uint64_t stride = 0;
        double dpi = 0;
        const uint8_t* data = draw.GetBitmap(page, w, h, stride, dpi, PDF::PDFDraw::e_rgb);
        benchmark::DoNotOptimize(data);
    }
    PDF::GlyphCoverageCache::SetEnabled(true);
}

void BM_RenderTextPage(benchmark::State& state)
{
    if (!std::ifstream(kFontFile)) {
        state.SkipWithError("DejaVuSans.ttf is not installed");
        return;
    }
    Folian::Initialize();
    const bool clipped = state.range(1) != 0;
    const std::string bytes = BuildDocument(test::ReadFileBytes(kFontFile), clipped);
    const char* out = std::getenv("BENCH_TEXT_PDF");
    if (out && !clipped)
        test::WriteFileBytes(out, bytes);
    test::ScratchDir dir;
    const std::string path = dir.File("text.pdf");
    test::WriteFileBytes(path, bytes);

    PDF::PDFDoc doc{UString(path)};
    PDF::Page page = *doc.PageBegin();
    DrawPage(state, page, state.range(0), state.range(2) != 0);
    state.SetItemsProcessed(state.iterations() * 10000);
}
BENCHMARK(BM_RenderTextPage)
    ->ArgNames({"cache", "clipped", "masks"})
    ->Args({2, 0, 1})
    ->Args({2, 0, 0})
    ->Args({1, 0, 1})
    ->Args({1, 0, 0})
    ->Args({0, 0, 0})
    ->Args({2, 1, 1})
    ->Args({2, 1, 0})
    ->Unit(benchmark::kMillisecond);

// Real text pages: a two-column paper, a LaTeX article, a three-column
// layout and a form with dense small print.
struct CorpusPage {
    const char* file;
    int page;
};
constexpr CorpusPage kCorpusPages[] = {
    {"pdfjs/tracemonkey.pdf", 1},
    {"py-pdf/pdflatex-4-pages.pdf", 1},
    {"py-pdf/multicolumn.pdf", 1},
    {"pdfjs/160F-2019.pdf", 1},
};

void BM_RenderCorpusTextPage(benchmark::State& state)
{
    const CorpusPage& which = kCorpusPages[state.range(0)];
    const std::string dir = test::CorpusDir();
    const std::string path = dir + "/" + which.file;
    if (dir.empty() || !std::ifstream(path)) {
        state.SkipWithError("the corpus page is not there");
        return;
    }
    Folian::Initialize();
    PDF::PDFDoc doc{UString(path)};
    PDF::PageIterator it = doc.PageBegin();
    for (int i = 1; i < which.page && it != doc.PageEnd(); ++i)
        ++it;
    PDF::Page page = *it;
    state.SetLabel(std::string(which.file) + " p" + std::to_string(which.page));
    DrawPage(state, page, 2, state.range(1) != 0);
}
BENCHMARK(BM_RenderCorpusTextPage)
    ->ArgNames({"page", "masks"})
    ->ArgsProduct({{0, 1, 2, 3}, {1, 0}})
    ->Unit(benchmark::kMillisecond);

} // namespace
