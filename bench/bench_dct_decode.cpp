// Decoding a 4000 × 3000 RGB JPEG (quality 90, 4:2:0): through the DCTDecode
// filter read window by window, and with the JPEG library called directly
// (same settings: replicated chroma, default DCT method) as the baseline.
// The image is made once in memory.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <jpeglib.h>

#include "Filters/DCTDecode.h"
#include "Filters/MemoryFilter.h"

namespace {

constexpr int kWidth = 4000;
constexpr int kHeight = 3000;

const std::string& TestJpeg() {
    // Encoded on the first call and then shared. Both benchmarks fetch it before their loops, so
    // encoding is not timed and both decode the same bytes.
    static const std::string jpeg = [] {
        jpeg_compress_struct c;
        jpeg_error_mgr err;
        // The error manager has to be in place before jpeg_create_compress, which may already
        // report an error through it.
        c.err = jpeg_std_error(&err);
        jpeg_create_compress(&c);
        unsigned char* out = nullptr;
        unsigned long size = 0;
        // With a null pointer and zero size, the library allocates the output buffer itself and
        // enlarges it as needed; the caller has to free it.
        jpeg_mem_dest(&c, &out, &size);
        c.image_width = kWidth;
        c.image_height = kHeight;
        c.input_components = 3;
        c.in_color_space = JCS_RGB;
        // The defaults depend on in_color_space, so that is set first. For RGB input they choose
        // YCbCr with chroma halved in both directions, the 4:2:0 of the test image.
        jpeg_set_defaults(&c);
        // Comes after jpeg_set_defaults, which would otherwise put the default quality tables
        // back.
        jpeg_set_quality(&c, 90, TRUE);
        jpeg_start_compress(&c, TRUE);
        std::vector<unsigned char> row(kWidth * 3);
        while (c.next_scanline < c.image_height) {
            unsigned y = c.next_scanline;
            for (int x = 0; x < kWidth; ++x) {
                // Red changes slowly while green and blue vary sharply, so the blocks hold both
                // smooth and busy data.
                row[x * 3] = static_cast<unsigned char>((x / 7 + y / 5) & 0xFF);
                row[x * 3 + 1] = static_cast<unsigned char>((x * y / 97) & 0xFF);
                row[x * 3 + 2] = static_cast<unsigned char>(((x ^ y) * 13) & 0xFF);
            }
            JSAMPROW r = row.data();
            jpeg_write_scanlines(&c, &r, 1);
        }
        // Flushes the last data and stores the final pointer and length in `out` and `size`, which
        // are therefore read only afterwards.
        jpeg_finish_compress(&c);
        jpeg_destroy_compress(&c);
        std::string bytes(reinterpret_cast<char*>(out), size);
        std::free(out);
        return bytes;
    }();
    return jpeg;
}

void BM_DCTDecodeFilter(benchmark::State& state) {
    const std::string& jpeg = TestJpeg();
    for (auto _ : state) {
        // The filter takes ownership of its source, so each iteration needs a new one; copying the
        // compressed bytes is part of the measured time.
        auto src = std::make_unique<vqz::Filters::MemoryFilter>(jpeg.size(), true);
        std::memcpy(src->Begin(), jpeg.data(), jpeg.size());
        vqz::Filters::DCTDecode f(std::move(src));
        uint64_t total = 0;
        // Size() gives the bytes in the current window, and zero ends the image. Consuming the
        // whole window moves on to the next.
        for (uint64_t n; (n = f.Size()) > 0;) {
            benchmark::DoNotOptimize(f.Begin());
            total += n;
            f.Consume(n);
        }
        benchmark::DoNotOptimize(total);
    }
    // Counts decoded bytes, 4000 * 3000 * 3 = 36,000,000 per iteration, and not the size of the
    // JPEG.
    state.SetBytesProcessed(int64_t(state.iterations()) * kWidth * kHeight * 3);
}
BENCHMARK(BM_DCTDecodeFilter)->Unit(benchmark::kMillisecond);

void BM_BareLibjpeg(benchmark::State& state) {
    const std::string& jpeg = TestJpeg();
    std::vector<unsigned char> row(kWidth * 3);
    for (auto _ : state) {
        jpeg_decompress_struct d;
        jpeg_error_mgr err;
        d.err = jpeg_std_error(&err);
        jpeg_create_decompress(&d);
        jpeg_mem_src(&d, reinterpret_cast<const unsigned char*>(jpeg.data()), jpeg.size());
        jpeg_read_header(&d, TRUE);
        // Has to stand between jpeg_read_header, which sets the defaults, and
        // jpeg_start_decompress, which acts on them.
        d.do_fancy_upsampling = FALSE;
        jpeg_start_decompress(&d);
        while (d.output_scanline < d.output_height) {
            JSAMPROW r = row.data();
            jpeg_read_scanlines(&d, &r, 1);
        }
        jpeg_finish_decompress(&d);
        jpeg_destroy_decompress(&d);
        benchmark::DoNotOptimize(row.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kWidth * kHeight * 3);
}
BENCHMARK(BM_BareLibjpeg)->Unit(benchmark::kMillisecond);

} // namespace
