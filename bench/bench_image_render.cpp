// Images drawn through the slice pipeline: a letter page of four large
// photographs (2400 x 1800 RGB, one of them turned by 20 degrees) at 150 dpi,
// with the "threads" option at 1, 2, 4 and 8. The document is kept as
// image-render.pdf in the scratch folder named by IMPRILLO_BENCH_KEEP, when
// set, for comparing with other renderers.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "Common/UString.h"
#include "PDF/PDFDoc.h"
#include "PDF/PageIterator.h"
#include "PDF/Render/PDFDraw.h"
#include "PDF/Render/RasterizerBase.h"
#include "support/PdfBuilder.h"
#include "support/TestFiles.h"

namespace {

using namespace vqz;

// Smooth colour bands with noise: neither flat nor random.
std::string Photo(int w, int h)
{
    std::string data(static_cast<size_t>(w) * h * 3, '\0');
    uint32_t x = 7;
    size_t i = 0;
    for (int y = 0; y < h; ++y)
        for (int c = 0; c < w; ++c) {
            x = x * 1103515245u + 12345u;
            const int n = static_cast<int>(x >> 28);
            data[i++] = static_cast<char>((c * 255 / w + n) & 0xff);
            data[i++] = static_cast<char>((y * 255 / h + n) & 0xff);
            data[i++] = static_cast<char>(((c + y) * 127 / (w + h) + n) & 0xff);
        }
    return data;
}

std::string WritePage(const std::string& path)
{
    const double a = 20 * M_PI / 180;
    char rotated[160];
    std::snprintf(rotated, sizeof rotated, "q %.4f %.4f %.4f %.4f 330 420 cm /I Do Q", 240 * std::cos(a),
                  240 * std::sin(a), -180 * std::sin(a), 180 * std::cos(a));
    test::PdfBuilder b;
    const int catalog = b.AddObject("<< /Type /Catalog /Pages 2 0 R >>");
    b.AddObject("<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    b.AddObject("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /XObject << /I 5 0 R >> >> "
                "/Contents 4 0 R >>");
    b.AddStream("", std::string("q 280 0 0 210 20 560 cm /I Do Q q 280 0 0 210 312 560 cm /I Do Q "
                                "q 280 0 0 210 20 330 cm /I Do Q ") +
                        rotated);
    b.AddStream("/Type /XObject /Subtype /Image /Width 2400 /Height 1800 /ColorSpace /DeviceRGB "
                "/BitsPerComponent 8",
                Photo(2400, 1800));
    b.SetTrailer("/Root", test::PdfBuilder::Ref(catalog));
    test::WriteFileBytes(path, b.Build().bytes);
    return path;
}

void BM_LargeImages150(benchmark::State& state)
{
    test::ScratchDir dir;
    const char* keep = std::getenv("IMPRILLO_BENCH_KEEP");
    const std::string path = WritePage(keep ? std::string(keep) + "/image-render.pdf" : dir.File("images.pdf"));
    PDF::PDFDoc doc{UString(path)};
    PDF::Page page = doc.PageBegin().Current();
    PDF::PDFDraw draw{150};
    draw.m_rasterizer.GetImpl().SetRasterizerOption("threads", static_cast<int32_t>(state.range(0)));
    for (auto _ : state) {
        uint32_t w = 0, h = 0;
        uint64_t stride = 0;
        double out_dpi = 0;
        benchmark::DoNotOptimize(draw.GetBitmap(page, w, h, stride, out_dpi, PDF::PDFDraw::e_bgra));
    }
}
BENCHMARK(BM_LargeImages150)->Arg(1)->Arg(2)->Arg(4)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
