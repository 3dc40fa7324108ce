// Converting the samples of a 4000 x 3000 image to device rows through the
// image sample converters: RGB to BGR pixels (an RGB page), CMYK to CMYK and
// CMYK to BGR, 8 bits per component, and 4-bit RGB with a Decode array.
// Colour management is off, as in the converter's default. Reports pixels per
// second.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "Filters/ExtBufInputFilter.h"
#include "PDF/Color/ColorSpace.h"
#include "PDF/Image/Image2CMYK.h"
#include "PDF/Image/Image2RGB.h"

namespace {

constexpr int kWidth = 4000;
constexpr int kHeight = 3000;

std::vector<uint8_t> MakeSamples(size_t bytes) {
    std::vector<uint8_t> samples(bytes);
    uint32_t x = 12345;
    for (auto& b : samples) {
        x = x * 1103515245u + 12345u;
        b = static_cast<uint8_t>(x >> 16);
    }
    return samples;
}

// Reads every converted byte through the window protocol.
uint64_t Drain(vqz::Filters::Filter& f) {
    uint64_t total = 0;
    for (uint64_t n; (n = f.Size()) > 0;) {
        benchmark::DoNotOptimize(f.Begin());
        f.Consume(n);
        total += n;
    }
    return total;
}

template <class Converter>
void Run(benchmark::State& state, const vqz::PDF::ColorSpace& cs, int components, int bits) {
    const auto samples = MakeSamples(static_cast<size_t>(kWidth) * kHeight * components * bits / 8);
    for (auto _ : state) {
        Converter conv(kWidth, kHeight, bits, components, false, cs, nullptr,
                       std::make_unique<vqz::Filters::ExtBufInputFilter>(samples.data(), samples.size()));
        benchmark::DoNotOptimize(Drain(conv));
    }
    state.counters["pixels/s"] =
        benchmark::Counter(static_cast<double>(kWidth) * kHeight, benchmark::Counter::kIsIterationInvariantRate);
}

void BM_RGBToBGR(benchmark::State& state) {
    Run<vqz::PDF::Image2BGR>(state, vqz::PDF::ColorSpace::CreateDeviceRGB(), 3, 8);
}
void BM_CMYKToCMYK(benchmark::State& state) {
    Run<vqz::PDF::Image2CMYK>(state, vqz::PDF::ColorSpace::CreateDeviceCMYK(), 4, 8);
}
void BM_CMYKToBGR(benchmark::State& state) {
    Run<vqz::PDF::Image2BGR>(state, vqz::PDF::ColorSpace::CreateDeviceCMYK(), 4, 8);
}
void BM_RGB4BitToBGR(benchmark::State& state) {
    Run<vqz::PDF::Image2BGR>(state, vqz::PDF::ColorSpace::CreateDeviceRGB(), 3, 4);
}

BENCHMARK(BM_RGBToBGR)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CMYKToCMYK)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CMYKToBGR)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RGB4BitToBGR)->Unit(benchmark::kMillisecond);

} // namespace
