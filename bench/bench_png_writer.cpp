// PNG encoding of a letter page at 300 dpi (2550 x 3300 RGB) through the SDK's
// writer, against the same encode written directly against libpng (default
// zlib level and row filters, pHYs, one png_write_row per row).
#include "Filters/ExtBufInputFilter.h"
#include "Filters/FilterReader.h"
#include "Filters/FilterWriter.h"
#include "Filters/MemoryFilter.h"
#include "Filters/PNGCompress.h"

#include <benchmark/benchmark.h>
#include <png.h>

#include <cstdint>
#include <vector>

namespace {

constexpr uint32_t kWidth = 2550, kHeight = 3300;
constexpr uint32_t kRowBytes = kWidth * 3;

// A page-like image: white paper, lines of dark "text" blocks, a colour band
// and a gradient picture.
const std::vector<uint8_t>& Page()
{
    static const std::vector<uint8_t> page = [] {
        std::vector<uint8_t> p(size_t{kRowBytes} * kHeight, 255);
        uint32_t seed = 12345;
        for (uint32_t y = 0; y < kHeight; ++y) {
            uint8_t* row = p.data() + size_t{y} * kRowBytes;
            const bool text_line = y > 300 && y < 2200 && (y % 60) < 36;
            for (uint32_t x = 0; x < kWidth; ++x) {
                uint8_t* px = row + 3 * x;
                if (text_line && x > 300 && x < 2250) {
                    seed = seed * 1103515245u + 12345u;
                    if ((seed >> 16) % 3 == 0)
                        px[0] = px[1] = px[2] = static_cast<uint8_t>(20 + (seed >> 24) % 40);
                } else if (y >= 2400 && y < 3000 && x > 300 && x < 2250) {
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
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * page.size()));
    state.counters["png_bytes"] = static_cast<double>(out_size);
}

void AppendBytes(png_structp png, png_bytep data, size_t n)
{
    auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + n);
}

void NoFlush(png_structp) {}

// Plain libpng use; C-style so a libpng error's longjmp leaves no C++ frame.
bool EncodePlain(const uint8_t* page, std::vector<uint8_t>* out)
{
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_set_write_fn(png, out, &AppendBytes, &NoFlush);
    png_set_IHDR(png, info, kWidth, kHeight, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_BASE, PNG_FILTER_TYPE_BASE);
    png_set_pHYs(png, info, 11811, 11811, PNG_RESOLUTION_METER);
    png_write_info(png, info);
    for (uint32_t y = 0; y < kHeight; ++y)
        png_write_row(png, page + size_t{y} * kRowBytes);
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return true;
}

void BM_PlainLibpng(benchmark::State& state)
{
    const auto& page = Page();
    uint64_t out_size = 0;
    for (auto _ : state) {
        std::vector<uint8_t> out;
        if (!EncodePlain(page.data(), &out))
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
