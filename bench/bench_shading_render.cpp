// Shadings drawn through the page renderer: a full-page radial shading at
// 300 dpi, a small shading painted 2,000 times, and a page-sized lattice mesh of 200 x 200 vertices at 300 and
// 600 dpi (the mesh bound: well under a second and 200 MB at 600 dpi).
// scripts/make-shading-pages.py writes the same pages, and
// scripts/bench-shading.sh times them against mutool draw. A page whose
// shading paints nothing gives the cost of the page around the shading.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

#include "PDF/Shading/ColorTableCache.h"
#include "PageRenderLoop.h"
#include "support/PdfBuilder.h"
#include "support/TestFiles.h"

namespace {

using namespace vqz;

// A letter page whose content is "/S0 sh" with the shading `shading` as
// object 5.
std::string WritePage(test::ScratchDir& dir, const std::string& dict, const std::string& data)
{
    test::PdfBuilder b;
    const int catalog = b.AddObject("<< /Type /Catalog /Pages 2 0 R >>");
    b.AddObject("<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    b.AddObject("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Shading << /S0 5 0 R >> >> "
                "/Contents 4 0 R >>");
    b.AddStream("", "/S0 sh");
    if (data.empty())
        b.AddObject("<< " + dict + " >>");
    else
        b.AddStream(dict, data);
    b.SetTrailer("/Root", test::PdfBuilder::Ref(catalog));
    const std::string path = dir.File("shading.pdf");
    test::WriteFileBytes(path, b.Build().bytes);
    return path;
}

using bench::RenderFirstPage;

void BM_FullPageRadial300(benchmark::State& state)
{
    test::ScratchDir dir;
    const std::string path = WritePage(
        dir,
        "/ShadingType 3 /ColorSpace /DeviceRGB /Coords [306 396 0 306 396 500] /Extend [true true] "
        "/Function << /FunctionType 2 /Domain [0 1] /C0 [1 0 0] /C1 [0 0 1] /N 1 >>",
        "");
    RenderFirstPage(state, path, 300);
}
BENCHMARK(BM_FullPageRadial300)->Unit(benchmark::kMillisecond);

void BM_PageMesh(benchmark::State& state)
{
    // 200 x 200 vertices over the page, 16-bit coordinates, 8-bit RGB.
    constexpr int kPerRow = 200;
    std::string data;
    for (int j = 0; j < kPerRow; ++j) {
        for (int i = 0; i < kPerRow; ++i) {
            const uint16_t x = static_cast<uint16_t>(i * 65535 / (kPerRow - 1));
            const uint16_t y = static_cast<uint16_t>(j * 65535 / (kPerRow - 1));
            data += static_cast<char>(x >> 8);
            data += static_cast<char>(x & 0xff);
            data += static_cast<char>(y >> 8);
            data += static_cast<char>(y & 0xff);
            data += static_cast<char>(i * 255 / kPerRow);
            data += static_cast<char>(j * 255 / kPerRow);
            data += static_cast<char>((i + j) % 256);
        }
    }
    test::ScratchDir dir;
    const std::string path = WritePage(dir,
                                       "/ShadingType 5 /ColorSpace /DeviceRGB /BitsPerCoordinate 16 "
                                       "/BitsPerComponent 8 /VerticesPerRow 200 /Decode [0 612 0 792 0 1 0 1 0 1]",
                                       data);
    RenderFirstPage(state, path, static_cast<double>(state.range(0)));
}
BENCHMARK(BM_PageMesh)->Arg(300)->Arg(600)->Unit(benchmark::kMillisecond);

// One axial shading in a Separation space (a calculator tint transform to
// CMYK, a sampled colour ramp) painted 2,000 times in small clipped boxes,
// as drawings paint their gradients: the cost of each paint beyond its
// pixels, at 150 dpi, with the shading's colour table cached (arg 1) and
// made for every paint (arg 0).
void BM_RepeatedSmallShadings(benchmark::State& state)
{
    std::string ramp;
    for (int i = 0; i < 256; ++i)
        ramp += static_cast<char>(i);
    std::string content;
    for (int i = 0; i < 2000; ++i) {
        const int x = 20 + (i % 50) * 11;
        const int y = 20 + (i / 50) * 18;
        content += "q 1 0 0 1 " + std::to_string(x) + " " + std::to_string(y) + " cm 0 0 10 16 re W n /S0 sh Q\n";
    }
    test::PdfBuilder b;
    const int catalog = b.AddObject("<< /Type /Catalog /Pages 2 0 R >>");
    b.AddObject("<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    b.AddObject("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Shading << /S0 "
                "<< /ShadingType 2 /Coords [0 0 10 16] /Extend [true true] /Function 6 0 R /ColorSpace "
                "[/Separation /Spot /DeviceCMYK 5 0 R] >> >> >> /Contents 4 0 R >>");
    b.AddStream("", content);
    b.AddStream("/FunctionType 4 /Domain [0 1] /Range [0 1 0 1 0 1 0 1]",
                "{ dup 0.2 mul exch dup 0.9 mul exch dup 0.1 mul exch 0.3 mul }");
    b.AddStream("/FunctionType 0 /Domain [0 1] /Range [0 1] /Size [256] /BitsPerSample 8", ramp);
    b.SetTrailer("/Root", test::PdfBuilder::Ref(catalog));
    test::ScratchDir dir;
    const std::string path = dir.File("repeated.pdf");
    test::WriteFileBytes(path, b.Build().bytes);
    // Arg 0 turns the shadings' colour-table cache off: every paint then
    // makes its table again.
    PDF::Shd::ColorTableCache::SetEnabled(state.range(0) != 0);
    RenderFirstPage(state, path, 150);
    PDF::Shd::ColorTableCache::SetEnabled(true);
}
BENCHMARK(BM_RepeatedSmallShadings)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

// The same page with a shading that paints nothing (a BBox of a thousandth
// of a point): the cost of the page itself (buffer, background, output
// conversion), to be taken from the rows above for the shading's own share.
void BM_EmptyShadingPage(benchmark::State& state)
{
    test::ScratchDir dir;
    const std::string path = WritePage(dir,
                                       "/ShadingType 2 /ColorSpace /DeviceRGB /Coords [0 0 1 0] /BBox [0 0 0.001 0.001] "
                                       "/Function << /FunctionType 2 /Domain [0 1] /C0 [1 1 1] /C1 [1 1 1] /N 1 >>",
                                       "");
    RenderFirstPage(state, path, static_cast<double>(state.range(0)));
}
BENCHMARK(BM_EmptyShadingPage)->Arg(300)->Arg(600)->Unit(benchmark::kMillisecond);

} // namespace
