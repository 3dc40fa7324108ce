/*
 * Compresses generated images with JPEGCompress and checks the result by reading the JPEG back or
 * by looking at the exception thrown. Where a file is expected, Gradient makes the rows, Compress
 * sends them through a FilterReader into memory, and ReadJpeg returns the header fields, tables
 * and pixels to compare. The failure tests call JPEGCompress directly instead, because they need
 * to keep hold of the reader or the output after the exception.
 */
#include "Filters/JPEGCompress.h"

#include "Common/Exception.h"
#include "Filters/ExtBufInputFilter.h"
#include "Filters/FilterReader.h"
#include "Filters/ImageWriterSupport.h"
#include "Filters/MemoryFilter.h"
#include "Filters/StdFile.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

using vqz::Common::Exception;
using vqz::Filters::ExtBufInputFilter;
using vqz::Filters::FilterReader;
using vqz::Filters::MemoryFilter;
using vqz::Filters::StdFile;
using vqz::test::Bytes;
using vqz::test::JpegImage;
using vqz::test::ReadJpeg;
namespace JPEG = vqz::Filters::JPEG;

namespace {

// libjpeg's J_COLOR_SPACE codes of the files.
constexpr int kFileGrey = 1, kFileYCbCr = 3, kFileCMYK = 4;
// The first entries (DC) of the standard luminance and chrominance tables.
constexpr int kStdLuminanceDC = 16, kStdChrominanceDC = 17;

// Filled by position, so the order of the fields matters: width comes first here, while
// JPEGCompress takes the height before the width.
struct Args {
    uint32_t width, height;
    int32_t row_bytes;
    int pixel_type;
    int32_t quality;
    double dpi;
};

Bytes Compress(const Bytes& source, const Args& a)
{
    MemoryFilter mem(0, false);
    ExtBufInputFilter in(source.data(), source.size());
    FilterReader rows(in);
    JPEG::JPEGCompress(mem, rows, a.height, a.width, a.row_bytes, a.pixel_type, a.quality, a.dpi);
    // Copies the bytes out, since the memory filter ends with this function.
    return Bytes(mem.GetBuffer(), mem.GetBuffer() + mem.Count());
}

// A smooth image (JPEG keeps it close) with per-component offsets.
Bytes Gradient(uint32_t width, uint32_t height, int components, int32_t row_bytes)
{
    // row_bytes may exceed width * components; the bytes after the last pixel of a row stay 0.
    Bytes b(static_cast<size_t>(row_bytes) * height, 0);
    // Neighbours differ by 3 across and 2 down, and components by 40. Sums above 255 wrap: in a 37
    // x 19 image of four components, the last sample of the last pixel is 108 + 36 + 120 = 264,
    // stored as 8.
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x)
            for (int c = 0; c < components; ++c)
                b[y * row_bytes + x * components + c] = static_cast<uint8_t>((x * 3 + y * 2 + c * 40) & 0xFF);
    return b;
}

} // namespace

TEST(JPEGCompress, EveryPixelTypeDecodesCloseToItsRows)
{
    struct Case {
        int pixel_type, components, file_space;
        bool jfif, adobe;
    } cases[] = {
        {0, 1, kFileGrey, true, false},
        {1, 3, kFileYCbCr, true, false},
        {2, 4, kFileCMYK, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pixel_type);
        const uint32_t width = 37, height = 19; // odd sizes: partial blocks
        // Five spare bytes a row keep the row length apart from the pixel bytes: 37 * 3 + 5 = 116
        // for RGB. An encoder that took rows as packed would drift further with each row.
        const int32_t row_bytes = static_cast<int32_t>(width * c.components + 5);
        const Bytes source = Gradient(width, height, c.components, row_bytes);
        const JpegImage img = ReadJpeg(Compress(source, {width, height, row_bytes, c.pixel_type, 95, 0}));
        EXPECT_EQ(img.width, width);
        EXPECT_EQ(img.height, height);
        EXPECT_EQ(img.components, c.components);
        EXPECT_EQ(img.color_space, c.file_space);
        EXPECT_EQ(img.jfif, c.jfif);
        EXPECT_EQ(img.adobe, c.adobe);
        // Stops the test here on a wrong size, as the loop below indexes the pixels by it.
        ASSERT_EQ(img.pixels.size(), size_t{width} * height * c.components);
        long total = 0;
        int worst = 0;
        for (uint32_t y = 0; y < height; ++y)
            for (uint32_t i = 0; i < width * c.components; ++i) {
                // The decoded rows are packed, the source rows are row_bytes apart, so each side
                // has its own step.
                const int d = std::abs(img.pixels[y * width * c.components + i] - source[y * row_bytes + i]);
                total += d;
                worst = std::max(worst, d);
            }
        // The mean catches a slight error spread over the image, the maximum a local one.
        // Components in the wrong order would be about 40 apart, well past 24.
        EXPECT_LT(static_cast<double>(total) / img.pixels.size(), 2.0);
        EXPECT_LT(worst, 24);
    }
}

// For example, quality 80 gives scale 200 - 160 = 40, so 16 becomes 6.4, stored as 6, and 17
// becomes 6.8, stored as 7.
TEST(JPEGCompress, QualityScalesTheStandardTables)
{
    // entry * scale / 100, rounded, within 1..255; scale 5000/q below 50,
    // 200 - 2q from 50.
    struct Case {
        int32_t quality;
        int luminance_dc, chrominance_dc;
    } cases[] = {
        {80, 6, 7},     // scale 40
        {10, 80, 85},   // scale 500
        {0, 255, 255},  // as 1: scale 5000, clamped
        {150, 1, 1},    // as 100: scale 0, every entry 1
        {-1, 8, 9},     // library default 75: scale 50
        {50, kStdLuminanceDC, kStdChrominanceDC},
    };
    // Three components, because a grey file would carry no chrominance table to check.
    const Bytes source = Gradient(16, 16, 3, 48);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.quality);
        const JpegImage img = ReadJpeg(Compress(source, {16, 16, 48, 1, c.quality, 0}));
        ASSERT_EQ(img.luminance_table.size(), 64u);
        ASSERT_EQ(img.chrominance_table.size(), 64u);
        EXPECT_EQ(img.luminance_table[0], c.luminance_dc);
        EXPECT_EQ(img.chrominance_table[0], c.chrominance_dc);
        // Only the case of 150 gets here; it checks the whole table, not just the DC entry.
        if (c.quality >= 100) {
            for (int i = 0; i < 64; ++i)
                EXPECT_EQ(img.luminance_table[i], 1);
        }
    }
}

// A fraction is cut off, not rounded (96.7 gives 96), and large values stop at 65535, the most a
// 16-bit density field holds. Zero or a negative value gives unit 0 with 1 by 1, which states only
// the pixel aspect ratio.
TEST(JPEGCompress, Density)
{
    struct Case {
        double dpi;
        int unit, density;
    } cases[] = {{96.7, 1, 96}, {300, 1, 300}, {0, 0, 1}, {-3, 0, 1}, {1e9, 1, 65535}};
    const Bytes source = Gradient(8, 8, 1, 8);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.dpi);
        // Pixel type 0 gives a file with a JFIF header, which is where the density is stored.
        const JpegImage img = ReadJpeg(Compress(source, {8, 8, 8, 0, 75, c.dpi}));
        EXPECT_EQ(img.density_unit, c.unit);
        EXPECT_EQ(img.x_density, c.density);
        EXPECT_EQ(img.y_density, c.density);
    }
}

TEST(JPEGCompress, LibraryErrorsStopTheRowsAndGiveTheOneMessage)
{
    const Bytes source = Gradient(8, 8, 4, 32);
    struct Case {
        const char* what;
        Args args;
        uint64_t sink_capacity; // 0: a memory output
        uint64_t max_rows_read;
    } cases[] = {
        {"pixel type outside the table", {8, 8, 32, 3, 75, 0}, 0, 0},
        {"empty image", {8, 0, 32, 1, 75, 0}, 0, 0},
        // The tables alone overflow 200 bytes: the first row is the last.
        {"output without room", {8, 8, 32, 1, 75, 0}, 200, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A new reader for each case, so that its position counts the rows of that case alone.
        ExtBufInputFilter in(source.data(), source.size());
        FilterReader rows(in);
        try {
            if (c.sink_capacity) {
                vqz::test::FullSink sink(c.sink_capacity);
                JPEG::JPEGCompress(sink, rows, c.args.height, c.args.width, c.args.row_bytes, c.args.pixel_type,
                                   c.args.quality, c.args.dpi);
            } else {
                MemoryFilter mem(0, false);
                JPEG::JPEGCompress(mem, rows, c.args.height, c.args.width, c.args.row_bytes, c.args.pixel_type,
                                   c.args.quality, c.args.dpi);
            }
            ADD_FAILURE() << "no exception";
        } catch (const Exception& e) {
            EXPECT_STREQ(e.what(), "An error encountered during JPEG compression");
            EXPECT_EQ(e.GetConditionalExpression(), "!err");
            EXPECT_EQ(e.GetFunction(), "vqz::Filters::JPEG::JPEGCompress");
        }
        // No row is read once the library has failed.
        EXPECT_LE(rows.Tell() / 32, c.max_rows_read);
    }
}

TEST(JPEGCompress, FileErrorsPassUnchangedAndShortRowsAndLongSidesAreRefused)
{
    const Bytes big = Gradient(1000, 200, 3, 3000);
    ExtBufInputFilter in(big.data(), big.size());
    FilterReader rows(in);
    {
        // On Linux every write to /dev/full fails for lack of space. The file's own message must
        // come out of the call, not the general compression message.
        StdFile file(vqz::UString("/dev/full"), StdFile::e_write_mode, 4096);
        try {
            JPEG::JPEGCompress(file, rows, 200, 1000, 3000, 1, 90, 0);
            ADD_FAILURE() << "no exception";
        } catch (const Exception& e) {
            EXPECT_STREQ(e.what(), "Error writing to the file: No space left on device");
        }
    }
    MemoryFilter mem(0, false);
    // One byte short of the 3000 that 1000 RGB pixels need; refused before anything is written.
    EXPECT_THROW(JPEG::JPEGCompress(mem, rows, 200, 1000, 2999, 1, 90, 0), Exception);
    EXPECT_EQ(mem.Count(), 0u);
    // The library writes at most 65,500 pixels a side.
    for (const uint32_t side : {65501u, 100000u}) {
        // 65501 is the first size over the limit. The row length is exactly side * 3, so a short
        // row cannot be the reason for the refusal.
        try {
            JPEG::JPEGCompress(mem, rows, 1, side, static_cast<int32_t>(side) * 3, 1, 90, 0);
            ADD_FAILURE() << "no exception";
        } catch (const Exception& e) {
            EXPECT_EQ(e.GetMessage(), "The image of " + std::to_string(side) +
                                          " x 1 pixels is too large: JPEG holds at most 65500 pixels a side");
        }
        // The same limit applied to the height, with a single pixel of 3 bytes a row.
        EXPECT_THROW(JPEG::JPEGCompress(mem, rows, side, 1, 3, 1, 90, 0), Exception);
        EXPECT_EQ(mem.Count(), 0u);
    }
}
