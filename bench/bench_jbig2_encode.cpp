// JBIG2 encoding of a synthetic 300 dpi text page (2480 x 3508): symbol
// mode at the usual threshold and at the highest one, and the page as one
// generic region.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

#include "Filters/JBIG2Enc/Jbig2Encoder.h"

namespace {

// Draws one bilevel page in memory and encodes it again and again, reporting the size of the
// result beside the time. TextPage builds the page on first use and keeps it, and the benchmarks
// call it before their timed loops. Encode runs the symbol coder with a given threshold, while the
// generic benchmark passes the same bits to a single function. Because both read the same page,
// their times and sizes can be compared directly.
constexpr uint32_t kWidth = 2480;
constexpr uint32_t kHeight = 3508;
// Rows are padded to whole 32-bit words: 2480 pixels need 78 words, or 312 bytes, which leaves 16
// unused bits at the end of each row.
constexpr size_t kStride = (kWidth + 31) / 32 * 4;

// Lines of 20 x 28 glyphs from an alphabet of 60, with a little noise.
const std::vector<uint8_t>& TextPage() {
    static const std::vector<uint8_t> page = [] {
        std::vector<uint8_t> bits(kStride * kHeight, 0);
        // The fixed seed gives the same page in every run, so the byte counts stay comparable.
        std::mt19937 rng(1);
        auto set = [&](uint32_t x, uint32_t y) {
            // The leftmost pixel is the highest bit of its byte: x = 10 sets 0x20 in byte 1.
            bits[y * kStride + x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
        };
        for (uint32_t y = 150; y + 40 < kHeight - 150; y += 45)
            for (uint32_t x = 150; x + 24 < kWidth - 150; x += 24 + rng() % 6) {
                const uint32_t glyph = rng() % 60;
                // Each glyph has a left stem 3 pixels wide. Bits 0 to 3 of its number switch on
                // four bars, each 3 rows high and 7 rows apart, and bit 4 adds a right stem. Glyph
                // 5, binary 101, has bars at rows 0 to 2 and 14 to 16.
                for (uint32_t dy = 0; dy < 28; ++dy)
                    for (uint32_t dx = 0; dx < 20; ++dx)
                        if (dx < 3 || (dy % 7 < 3 && ((glyph >> (dy / 7)) & 1)) ||
                            (dx > 16 && ((glyph >> 4) & 1)))
                            set(x + dx, y + dy);
                // About one glyph in three gets a stray pixel beside its stem, so repeats of a
                // glyph are not all identical. A pixel that falls on a bar changes nothing.
                if (rng() % 3 == 0)
                    set(x + 3, y + rng() % 28);
            }
        return bits;
    }();
    return page;
}

void Encode(benchmark::State& state, float threshold) {
    const std::vector<uint8_t>& page = TextPage();
    size_t bytes = 0;
    for (auto _ : state) {
        // A new encoder per iteration keeps symbols found in one pass from helping the next.
        vqz::JBIG2Enc::Jbig2Encoder enc(threshold, 0.5f);
        enc.AddPage(kWidth, kHeight, page.data(), kStride);
        bytes = enc.PagesComplete().size() + enc.ProducePage(0).size();
        benchmark::DoNotOptimize(bytes);
    }
    state.counters["bytes"] = static_cast<double>(bytes);
}

void BM_Jbig2SymbolModeNearMatch(benchmark::State& state) { Encode(state, 0.85f); }
void BM_Jbig2SymbolModeStrict(benchmark::State& state) { Encode(state, 0.97f); }

void BM_Jbig2GenericPage(benchmark::State& state) {
    const std::vector<uint8_t>& page = TextPage();
    size_t bytes = 0;
    for (auto _ : state) {
        bytes = vqz::JBIG2Enc::EncodeGenericPage(kWidth, kHeight, page.data(), kStride).size();
        benchmark::DoNotOptimize(bytes);
    }
    state.counters["bytes"] = static_cast<double>(bytes);
}

} // namespace

BENCHMARK(BM_Jbig2SymbolModeNearMatch)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Jbig2SymbolModeStrict)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Jbig2GenericPage)->Unit(benchmark::kMillisecond);
