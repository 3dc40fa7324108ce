// Drawing a dense text page: 10,000 glyphs of an embedded TrueType program
// on a letter page at 150 dpi through PDFDraw, with the glyph outline cache
// on and off, and with the text under a clip that shows an eighth of it
// (glyphs outside the clip are culled). scripts/bench-text.sh times the
// unclipped page against other renderers; with BENCH_TEXT_PDF set this
// program writes that page there.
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
    PDF::PDFDraw draw(150);
    draw.m_rasterizer.SetCaching(state.range(0) != 0);
    for (auto _ : state) {
        uint32_t w = 0, h = 0;
        uint64_t stride = 0;
        double dpi = 0;
        const uint8_t* data = draw.GetBitmap(page, w, h, stride, dpi, PDF::PDFDraw::e_rgb);
        benchmark::DoNotOptimize(data);
    }
    state.SetItemsProcessed(state.iterations() * 10000);
}
BENCHMARK(BM_RenderTextPage)
    ->ArgNames({"cache", "clipped"})
    ->Args({1, 0})
    ->Args({0, 0})
    ->Args({1, 1})
    ->Args({0, 1})
    ->Unit(benchmark::kMillisecond);

} // namespace
