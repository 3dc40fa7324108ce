// Converting a letter page at 300 dpi (2550 x 3300 pixels) of CMYK rows to RGB
// through the colour-management engine's default transform, and through the
// DeviceCMYK colour space with and without the engine. Reports rows per second.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "CMS/CMSBase.h"
#include "PDF/Color/ColorSpace.h"
#include "PDF/Resource.h"

namespace {

constexpr int kWidth = 2550;
constexpr int kHeight = 3300;

// A page of varied CMYK pixels, so the transform does not see one colour only.
std::vector<uint8_t> MakePage() {
    std::vector<uint8_t> page(static_cast<size_t>(kWidth) * kHeight * 4);
    uint32_t x = 12345;
    for (auto& b : page) {
        x = x * 1103515245u + 12345u;
        b = static_cast<uint8_t>(x >> 16);
    }
    return page;
}

void BM_EngineCMYKToRGBPage(benchmark::State& state) {
    auto cms = vqz::CMS::CreateCMS(0);
    vqz::CMS::ColorTransform* t = cms->GetCMYK2RGBTransform();
    const auto page = MakePage();
    std::vector<uint8_t> row(static_cast<size_t>(kWidth) * 3);
    for (auto _ : state) {
        for (int y = 0; y < kHeight; ++y)
            t->TransformRow(page.data() + static_cast<size_t>(y) * kWidth * 4, kWidth * 4,
                            row.data());
        benchmark::DoNotOptimize(row.data());
    }
    state.counters["rows/s"] =
        benchmark::Counter(static_cast<double>(kHeight), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_EngineCMYKToRGBPage)->Unit(benchmark::kMillisecond);

// The DeviceCMYK row conversion; argument 0 selects Little CMS, 2 no engine.
void BM_DeviceCMYKRowsToRGB(benchmark::State& state) {
    vqz::PDF::Resource::SetColorManagement(static_cast<int>(state.range(0)));
    const vqz::PDF::ColorSpace cmyk = vqz::PDF::ColorSpace::CreateDeviceCMYK();
    const auto page = MakePage();
    std::vector<uint8_t> row(static_cast<size_t>(kWidth) * 3);
    for (auto _ : state) {
        for (int y = 0; y < kHeight; ++y)
            cmyk.Convert2RGB(page.data() + static_cast<size_t>(y) * kWidth * 4, kWidth * 4,
                             row.data());
        benchmark::DoNotOptimize(row.data());
    }
    state.counters["rows/s"] =
        benchmark::Counter(static_cast<double>(kHeight), benchmark::Counter::kIsIterationInvariantRate);
    vqz::PDF::Resource::SetColorManagement(2);
}
BENCHMARK(BM_DeviceCMYKRowsToRGB)->Arg(0)->Arg(2)->Unit(benchmark::kMillisecond);

} // namespace
