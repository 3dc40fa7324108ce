// PNG encoding of a letter page at 300 dpi (2550 x 3300 RGB) through the SDK's
// writer, against the same encode written directly against libpng (default
// zlib level and row filters, pHYs, one png_write_row per row).
#include "Filters/ExtBufInputFilter.h"
#include "Filters/FilterReader.h"
#include "Filters/FilterWriter.h"
#include "Filters/MemoryFilter.h"
#include "Filters/PNGCompress.h"
#include "support/LibpngReference.h"

#include <benchmark/benchmark.h>
#include <png.h>

#include <cstdint>
#include <vector>

namespace {

// Builds one synthetic page in memory and times two encoders on it. Page() makes the pixels on its
// first call and hands the same buffer to both benchmarks before their timed loops start. Each
// iteration encodes the whole page into a fresh output, and the size of the last output becomes
// the png_bytes counter, so speed and compression can be compared side by side.
constexpr uint32_t kWidth = 2550, kHeight = 3300;
constexpr uint32_t kRowBytes = kWidth * 3;
// pHYs at 300 dpi.
constexpr uint32_t kPixelsPerMetre = 11811;

// A page-like image: white paper, lines of dark "text" blocks, a colour band
// and a gradient picture.
const std::vector<uint8_t>& Page()
{
    static const std::vector<uint8_t> page = [] {
        // The buffer is 7650 * 3300 = 25,245,000 bytes, all white; the loops below write only the
        // pixels that differ.
        std::vector<uint8_t> p(size_t{kRowBytes} * kHeight, 255);
        // A fixed seed gives identical pixels, and so comparable output sizes, on every run.
        uint32_t seed = 12345;
        for (uint32_t y = 0; y < kHeight; ++y) {
            uint8_t* row = p.data() + size_t{y} * kRowBytes;
            // The first 36 rows of every 60 carry text, which leaves 24 white rows between lines.
            const bool text_line = y > 300 && y < 2200 && (y % 60) < 36;
            for (uint32_t x = 0; x < kWidth; ++x) {
                uint8_t* px = row + 3 * x;
                if (text_line && x > 300 && x < 2250) {
                    seed = seed * 1103515245u + 12345u;
                    // About a third of the text pixels turn dark grey, 20 to 59; the rest stay
                    // white.
                    if ((seed >> 16) % 3 == 0)
                        px[0] = px[1] = px[2] = static_cast<uint8_t>(20 + (seed >> 24) % 40);
                } else if (y >= 2400 && y < 3000 && x > 300 && x < 2250) {
                    // The cast wraps modulo 256: x = 2047 gives 255 and x = 2048 gives 0, so red
                    // has a sharp edge inside the gradient.
                    px[0] = static_cast<uint8_t>(x / 8);
                    px[1] = static_cast<uint8_t>(y / 12);
                    px[2] = static_cast<uint8_t>((x + y) / 20);
                } else if (y >= 150 && y < 210) {
                    px[0] = 200;
                    px[1] = 30;
                    px[2] = 40;
                }
            }
        }
        return p;
    }();
    return page;
}

void BM_PNGCompress(benchmark::State& state)
{
    const auto& page = Page();
    uint64_t out_size = 0;
    for (auto _ : state) {
        vqz::Filters::MemoryFilter mem(0, false);
        vqz::Filters::FilterWriter out(mem);
        vqz::Filters::ExtBufInputFilter in(page.data(), page.size());
        vqz::Filters::FilterReader rows(in);
        vqz::Filters::PNG::PNGCompress(out, rows, kHeight, kWidth, kRowBytes, 2, 8, nullptr, 300);
        out_size = mem.Count();
        benchmark::DoNotOptimize(out_size);
    }
    // Throughput counts raw pixel bytes read, not PNG bytes written.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * page.size()));
    state.counters["png_bytes"] = static_cast<double>(out_size);
}

void BM_PlainLibpng(benchmark::State& state)
{
    const auto& page = Page();
    uint64_t out_size = 0;
    for (auto _ : state) {
        std::vector<uint8_t> out;
        if (!::vqz::test::EncodeWithLibpng(page.data(), kWidth, kHeight, PNG_COLOR_TYPE_RGB, kPixelsPerMetre, &out))
            state.SkipWithError("libpng failed");
        out_size = out.size();
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * page.size()));
    state.counters["png_bytes"] = static_cast<double>(out_size);
}

} // namespace

BENCHMARK(BM_PNGCompress)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainLibpng)->Unit(benchmark::kMillisecond);
