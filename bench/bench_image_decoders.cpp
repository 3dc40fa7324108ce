// Decoding speed of the image decoders over in-memory images made by the
// libraries' own encoders: JPEG 2000 through both engines, and PNG.
#include <benchmark/benchmark.h>

#include <cstring>

#include "../tests/Filters/JPXTestImages.h"
#include "../tests/Image/PNGTestFiles.h"
#include "Filters/FilterReader.h"
#include "Filters/JPXDecode.h"
#include "Filters/MemoryFilter.h"
#include "Image/PNGImage.h"

namespace {

// Each benchmark encodes its picture once into a function-local static, so the encoder's cost
// stays out of the timed loop. Each iteration then copies the encoded bytes into a fresh memory
// source and builds a new decoder over it, which puts that copy inside the timing. The JPEG 2000
// run pulls the decoder's whole output through Drain, while the PNG run constructs the image and
// asks for its width.
constexpr uint32_t kSide = 1024;

std::unique_ptr<vqz::Filters::Filter> Input(const std::string& data) {
    auto f = std::make_unique<vqz::Filters::MemoryFilter>(data.size(), true);
    std::memcpy(f->Begin(), data.data(), data.size());
    return f;
}

// A window size of 0 ends the loop. The total grows in the loop's step, after Consume has released
// the window of n bytes.
uint64_t Drain(vqz::Filters::Filter& f) {
    uint64_t total = 0;
    for (uint64_t n; (n = f.Size()) > 0; total += n) f.Consume(n);
    return total;
}

const std::string& RgbJPX() {
    static const std::string data = [] {
        // The factor k makes the three components differ: at x = 10, y = 4 the factors 1, 3 and 5
        // give 14, 34 and 54.
        auto c = [](int k) {
            return vqz::test::MakeComponent(kSide, kSide, [=](uint32_t x, uint32_t y) { return (x * k + y) & 0xFF; });
        };
        return vqz::test::EncodeJPX({kSide, kSide, {c(1), c(3), c(5)}, true, OPJ_CLRSPC_SRGB, true});
    }();
    return data;
}

// Argument 0: composed RGB; 1: raw components.
void BM_JPXDecode(benchmark::State& state) {
    const bool raw = state.range(0) != 0;
    RgbJPX();  // encoded once, outside the timing
    for (auto _ : state) {
        vqz::Filters::JPXDecode f(Input(RgbJPX()), 3, 8, raw);
        benchmark::DoNotOptimize(Drain(f));
    }
    // Throughput counts decoded bytes, 1024 * 1024 * 3 = 3,145,728 per iteration, not the
    // compressed size.
    state.SetBytesProcessed(int64_t(state.iterations()) * kSide * kSide * 3);
}
BENCHMARK(BM_JPXDecode)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_PNGRead(benchmark::State& state) {
    static const std::string file = [] {
        vqz::test::PNGSpec s;
        s.width = s.height = kSide;
        for (uint32_t y = 0; y < kSide; ++y) {
            std::string row(kSide * 3, '\0');
            // Each row is the one above shifted by one value, and samples wrap from 255 to 0.
            for (uint32_t i = 0; i < row.size(); ++i) row[i] = static_cast<char>((i + y) & 0xFF);
            s.rows.push_back(row);
        }
        return vqz::test::EncodePNG(s);
    }();
    for (auto _ : state) {
        vqz::Img::PNGImage img(Input(file));
        benchmark::DoNotOptimize(img.GetWidth());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kSide * kSide * 3);
}
BENCHMARK(BM_PNGRead)->Unit(benchmark::kMillisecond);

} // namespace
