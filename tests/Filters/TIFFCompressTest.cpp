/*
 * Small generated images go out as TIFF files and are read back, and their tags and rows are
 * compared with the source. Two routes are covered. TIFFCompress pulls the rows of one image from
 * a FilterReader and writes through a FilterWriter. The page functions share one handle, on which
 * SetPageFields, WriteRows and WriteDirectory run in that order for each page, with Close before
 * the file is read. The routes differ for 1-bit grey: the first inverts the rows, the second
 * stores them as they come. The remaining tests pin down error texts and what a failed write
 * leaves on disk.
 */
#include "Filters/TIFFCompress.h"

#include "Common/Exception.h"
#include "Filters/CountFilter.h"
#include "Filters/ExtBufInputFilter.h"
#include "Filters/FilterReader.h"
#include "Filters/FilterWriter.h"
#include "Filters/ImageWriterSupport.h"
#include "Filters/StdFile.h"
#include "Filters/TIFFHandle.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <sys/stat.h>
#include <tiffio.h>

using vqz::Common::Exception;
using vqz::Filters::CountFilter;
using vqz::Filters::ExtBufInputFilter;
using vqz::Filters::FilterReader;
using vqz::Filters::FilterWriter;
using vqz::Filters::StdFile;
using vqz::test::Bytes;
using vqz::test::PatternBytes;
using vqz::test::ReadTiffFile;
using vqz::test::ScratchDir;
using vqz::test::TiffPage;
namespace TIF = vqz::Filters::TIF;

namespace {

// Failures inside TIFFCompress start with this text. Where a cause is known, a colon and the cause
// follow it directly, so the tests append to this string instead of repeating it.
constexpr const char* kCompressError = "TIFFCompress: An error occurred while compressing the image";

// row_bytes is the distance between row starts and may exceed the bytes the pixels need.
// CompressToFile takes the sizes from here but the row data from its separate `source` argument,
// which lets a test supply fewer bytes than the image needs.
struct Image {
    uint32_t width, height;
    int32_t row_bytes;
    Bytes rows;
};

// The pattern fills whole rows, slack included, so slack bytes that leaked into a file would show
// up as wrong pixels. row_bytes must not be negative here: the cast to size_t would turn it into a
// huge length.
Image MakeImage(uint32_t width, uint32_t height, int32_t row_bytes, uint32_t seed)
{
    return {width, height, row_bytes, PatternBytes(static_cast<size_t>(row_bytes) * height, seed)};
}

// 256 entries of red, green and blue, with a different ramp per channel so that swapped channels
// do not look alike.
Bytes Palette()
{
    Bytes p(768);
    for (int i = 0; i < 256; ++i) {
        p[3 * i] = static_cast<uint8_t>(i);
        p[3 * i + 1] = static_cast<uint8_t>(255 - i);
        // The cast keeps the low eight bits, so the blue ramp wraps: entry 36 gives 252, and entry
        // 37 gives 259, stored as 3.
        p[3 * i + 2] = static_cast<uint8_t>(i * 7);
    }
    return p;
}

// Runs TIFFCompress into a new file; the rows come from `source` bytes.
void CompressToFile(const std::string& path, const Image& img, const Bytes& source, int pixel_type, int bits,
                    const uint8_t* palette, double dpi)
{
    // Locals are destroyed in reverse order, so the writer goes before the file it writes to, and
    // both are gone by the time a caller opens the path for reading.
    StdFile file(vqz::UString(path), StdFile::e_write_mode);
    FilterWriter out(file);
    ExtBufInputFilter in(source.data(), source.size());
    FilterReader rows(in);
    // Height comes before width here, while SetPageFields takes width first. Both are plain
    // integers, so a swap would compile without complaint.
    TIF::TIFFCompress(out, rows, img.height, img.width, img.row_bytes, pixel_type, bits, palette, dpi);
}

// The first `width` bits of each row equal; padding bits are not compared.
void ExpectSameBits(const Bytes& expected, const Bytes& actual, uint32_t width, uint32_t height, size_t stride)
{
    // This guards the indexing of `actual` below; `expected` must be long enough by the caller's
    // doing. A failed ASSERT leaves only this helper, and the calling test carries on.
    ASSERT_GE(actual.size(), stride * height);
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x) {
            // Pixels are packed with the highest bit first. For x = 10 the byte is 10 / 8 = 1 and
            // the shift is 7 - 2 = 5, which picks the third bit from the left.
            const int e = (expected[y * stride + x / 8] >> (7 - x % 8)) & 1;
            const int a = (actual[y * stride + x / 8] >> (7 - x % 8)) & 1;
            ASSERT_EQ(e, a) << "pixel " << x << "," << y;
        }
}

// The argument is taken by value, so the caller's rows stay as they were. ~v works on an int, and
// the cast brings it back to a byte: 0x0F becomes 0xF0.
Bytes Complement(Bytes b)
{
    for (auto& v : b)
        v = static_cast<uint8_t>(~v);
    return b;
}

// Any failure of stat counts as absent, including a path that cannot be reached.
bool FileExists(const std::string& path)
{
    struct stat st;
    return ::stat(path.c_str(), &st) == 0;
}

} // namespace

TEST(TIFFCompress, EveryPixelTypeReadsBackIdentically)
{
    // Each row pairs a pixel type with the tags it must produce. The dpi column mixes positive
    // values with 0 and -5, since both of those must come out as no resolution at all.
    struct Case {
        int pixel_type;
        uint16_t samples, photometric;
        std::vector<uint16_t> extra_samples;
        bool ink_set;
        double dpi;
    } cases[] = {
        {0, 1, 1, {}, false, 300},
        {1, 2, 1, {1}, false, 0},
        {2, 3, 2, {}, false, 96.5},
        {3, 4, 2, {1}, false, -5},
        {4, 4, 5, {}, true, 72},
        {5, 1, 3, {}, false, 150},
    };
    ScratchDir dir;
    const Bytes palette = Palette();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pixel_type);
        // Odd width and a row length with slack beyond the pixels.
        const uint32_t width = 13;
        // For three samples this makes rows of 13 * 3 + 3 = 42 bytes, of which 39 are pixels. The
        // seed changes with the pixel type, so two cases do not share the same data.
        const Image img = MakeImage(width, 7, static_cast<int32_t>(width * c.samples + 3), 10 + c.pixel_type);
        const std::string path = dir.File("t" + std::to_string(c.pixel_type) + ".tif");
        CompressToFile(path, img, img.rows, c.pixel_type, 8, palette.data(), c.dpi);

        const auto pages = ReadTiffFile(path);
        ASSERT_EQ(pages.size(), 1u);
        const TiffPage& p = pages[0];
        EXPECT_EQ(p.width, width);
        EXPECT_EQ(p.height, 7u);
        EXPECT_EQ(p.bits, 8);
        EXPECT_EQ(p.samples, c.samples);
        EXPECT_EQ(p.photometric, c.photometric);
        EXPECT_EQ(p.compression, 5); // LZW
        EXPECT_EQ(p.planar, 1);
        EXPECT_EQ(p.orientation, 1);
        EXPECT_EQ(p.extra_samples, c.extra_samples);
        EXPECT_EQ(p.has_ink_set, c.ink_set);
        if (c.ink_set) {
            EXPECT_EQ(p.ink_set, 1);
        }
        // In TIFF, unit 2 means inches and unit 1 means no absolute unit. Without a positive dpi
        // the resolution itself must read back as 0.
        EXPECT_EQ(p.resolution_unit, c.dpi > 0 ? 2 : 1);
        EXPECT_FLOAT_EQ(p.x_resolution, c.dpi > 0 ? static_cast<float>(c.dpi) : 0.f);
        EXPECT_FLOAT_EQ(p.y_resolution, c.dpi > 0 ? static_cast<float>(c.dpi) : 0.f);
        EXPECT_FALSE(p.has_page_number);
        // The stored row is tight, without the three slack bytes. The comparison below therefore
        // steps by two lengths: with three samples, row 2 starts at byte 78 in the file but at
        // byte 84 in the source.
        ASSERT_EQ(p.scanline_size, width * c.samples);
        for (uint32_t y = 0; y < img.height; ++y)
            ASSERT_TRUE(std::equal(p.rows.begin() + y * p.scanline_size, p.rows.begin() + (y + 1) * p.scanline_size,
                                   img.rows.begin() + y * img.row_bytes))
                << "row " << y;
    }
}

// Three single bytes are set and the rest of the palette is zero, so a value that lands in the
// wrong entry or channel is noticed.
TEST(TIFFCompress, PaletteBecomesSixteenBitColorMap)
{
    ScratchDir dir;
    Bytes palette(768, 0);
    palette[0] = 255;     // entry 0 red
    palette[1] = 128;     // entry 0 green
    palette[3 * 9 + 2] = 1; // entry 9 blue
    const Image img = MakeImage(5, 2, 5, 3);
    CompressToFile(dir.File("p.tif"), img, img.rows, 5, 8, palette.data(), 0);
    const auto pages = ReadTiffFile(dir.File("p.tif"));
    ASSERT_EQ(pages.size(), 1u);
    ASSERT_EQ(pages[0].red.size(), 256u);
    EXPECT_EQ(pages[0].red[0], 65535);
    // An 8-bit value v becomes v * 257, which repeats the byte in both halves: 128 gives 32896 and
    // 1 gives 257, while 255 reaches the full 65535. A plain shift by eight would stop at 65280.
    EXPECT_EQ(pages[0].green[0], 32896);
    EXPECT_EQ(pages[0].blue[0], 0);
    EXPECT_EQ(pages[0].blue[9], 257);
}

// Photometric 0 makes a clear bit white, the opposite of the source's grey. Inverting the rows
// along with the tag keeps the picture looking the same.
TEST(TIFFCompress, OneBitGreyIsGroup4WhiteIsZeroWithInvertedRows)
{
    ScratchDir dir;
    const uint32_t width = 21; // three bytes per row, three padding bits
    const Image img = MakeImage(width, 9, 3, 42);
    CompressToFile(dir.File("g4.tif"), img, img.rows, 0, 1, nullptr, 200);
    const auto pages = ReadTiffFile(dir.File("g4.tif"));
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_EQ(pages[0].compression, 4);
    EXPECT_EQ(pages[0].photometric, 0);
    EXPECT_EQ(pages[0].bits, 1);
    // Complement flips the three padding bits as well, so the comparison has to stop at the
    // image's width.
    ExpectSameBits(Complement(img.rows), pages[0].rows, width, img.height, 3);
}

// Rows of 2 and 4 bits per sample (LZW keeps them as they are) 13 pixels
// wide, every byte of them set: the bits after the last pixel are written
// as zeros, by TIFFCompress and by the page operations alike.
TEST(TIFFCompress, BitsAfterTheLastPixelAreWrittenAsZeros)
{
    ScratchDir dir;
    const Bytes palette = Palette();
    const struct {
        int pixel_type, bits;
        Bytes row; // as stored
    } cases[] = {
        {0, 2, {0xFF, 0xFF, 0xFF, 0xC0}},
        {5, 4, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xF0}},
    };
    const uint32_t width = 13, height = 3;
    // Eight bytes per row is more than the 4 or 7 that are stored, so whole set bytes beyond the
    // row must be dropped too, not just the last few bits.
    const int32_t stride = 8;
    const Bytes rows(static_cast<size_t>(stride) * height, 0xFF);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bits);
        const std::string single = dir.File("single" + std::to_string(c.bits) + ".tif");
        CompressToFile(single, {width, height, stride, rows}, rows, c.pixel_type, c.bits, palette.data(), 0);
        const std::string paged = dir.File("paged" + std::to_string(c.bits) + ".tif");
        auto tif = TIF::Open(paged);
        TIF::SetPageFields(*tif, 1, 1, width, height, c.pixel_type, c.bits, palette.data(), 0);
        TIF::WriteRows(*tif, rows.data(), height, stride);
        TIF::WriteDirectory(*tif);
        // The handle is given up here, before ReadTiffFile opens the same path.
        TIF::Close(std::move(tif));
        Bytes expected;
        for (uint32_t y = 0; y < height; ++y)
            expected.insert(expected.end(), c.row.begin(), c.row.end());
        for (const std::string& path : {single, paged}) {
            const auto pages = ReadTiffFile(path);
            ASSERT_EQ(pages.size(), 1u);
            EXPECT_EQ(pages[0].compression, 5);
            // Whole bytes are compared, unlike in ExpectSameBits, because the padding bits are the
            // point of this test.
            EXPECT_EQ(pages[0].rows, expected) << path;
        }
    }
}

TEST(TIFFCompress, ShortRowSourceRepeatsThePreviousRowBytes)
{
    ScratchDir dir;
    const Image img = MakeImage(4, 4, 4, 5);
    // Six bytes of data: row 0 whole, row 1 two bytes then row 0's tail,
    // rows 2 and 3 unchanged from row 1.
    const Bytes source(img.rows.begin(), img.rows.begin() + 6);
    CompressToFile(dir.File("s.tif"), img, source, 0, 8, nullptr, 0);
    const auto pages = ReadTiffFile(dir.File("s.tif"));
    ASSERT_EQ(pages.size(), 1u);
    const Bytes row0(source.begin(), source.begin() + 4);
    // The row buffer is not cleared between reads. Bytes 4 and 5 overwrite its first two places
    // while bytes 2 and 3 of row 0 remain, and rows 2 and 3 then find no new data and repeat the
    // result.
    const Bytes row1 = {source[4], source[5], source[2], source[3]};
    Bytes expected = row0;
    for (int i = 0; i < 3; ++i)
        expected.insert(expected.end(), row1.begin(), row1.end());
    EXPECT_EQ(pages[0].rows, expected);
}

TEST(TIFFCompress, FailuresGiveTheOneCompressionMessage)
{
    ScratchDir dir;
    const Image img = MakeImage(8, 3, 24, 1);
    struct Case {
        const char* what;
        int pixel_type, bits;
        int32_t row_bytes;
        const char* path; // null: an output that cannot seek
        // An empty cause means the message must end right after the common text, as the comparison
        // below is exact.
        const char* cause; // what follows the message, naming the cause
    } cases[] = {
        {"pixel type outside the table", 9, 8, 24, "a.tif", ""},
        {"row length shorter than a row", 2, 8, 23, "b.tif",
         ": The row length 23 is shorter than the image's row of 24 bytes"},
        {"output that cannot seek", 2, 8, 24, nullptr, ""},
        {"1 bit for RGB", 2, 1, 24, "c.tif", ": 1-bit TIFF output is grey or palette only, not pixel type 2"},
    };
    // The image is 8 pixels wide, so an RGB row at 8 bits needs 24 bytes and the length 23 is one
    // short. Each case spoils one thing and keeps the others valid, so the error can be traced to
    // it.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        try {
            ExtBufInputFilter in(img.rows.data(), img.rows.size());
            FilterReader rows(in);
            if (c.path) {
                // File and writer live in this block, so an exception unwinds them before the
                // handler checks the message.
                StdFile file(vqz::UString(dir.File(c.path)), StdFile::e_write_mode);
                FilterWriter out(file);
                TIF::TIFFCompress(out, rows, img.height, img.width, c.row_bytes, c.pixel_type, c.bits, nullptr, 0);
            } else {
                CountFilter sink;
                FilterWriter out(sink);
                TIF::TIFFCompress(out, rows, img.height, img.width, c.row_bytes, c.pixel_type, c.bits, nullptr, 0);
            }
            ADD_FAILURE() << "no exception";
        } catch (const Exception& e) {
            EXPECT_EQ(e.what(), std::string(kCompressError) + c.cause);
            // The condition and the source location must be empty as well, so a caller gets the
            // message without internal details.
            EXPECT_EQ(e.GetConditionalExpression(), "");
            EXPECT_EQ(e.GetFileName(), "");
            EXPECT_EQ(e.GetFunction(), "");
            EXPECT_EQ(e.GetLineNumber(), 0);
        }
    }
}

TEST(TIFFCompress, FailedImageLeavesNoFileThatLooksComplete)
{
    // Rows shorter than the image's row fail after the fields were set; the
    // directory libtiff holds by then must not reach the stream.
    ScratchDir dir;
    const std::string path = dir.File("failed.tif");
    const Image img = MakeImage(8, 3, 24, 1);
    // The image claims 20 bytes per row where 8 RGB pixels need 24, while the source still holds
    // enough data. The row length is thus the sole reason for the failure.
    EXPECT_THROW(CompressToFile(path, {8, 3, 20, img.rows}, img.rows, 2, 8, nullptr, 300), Exception);
    // A classic TIFF header is 8 bytes long. Without a directory after it libtiff cannot open the
    // file, which the next check confirms.
    EXPECT_LE(vqz::test::ReadFileBytes(path).size(), 8u); // at most the header
    EXPECT_EQ(TIFFOpen(path.c_str(), "r"), nullptr);
}

TEST(TIFFCompress, UnwritableTargetPassesTheFileErrorOn)
{
    // A small image's bytes reach the disk when libtiff closes the image,
    // and a failure there goes to the caller unchanged; a large one's while
    // its rows are written, and the compression error names the cause. Both
    // say the system's reason.
    const struct {
        uint32_t width;
        uint32_t height;
        const char* message;
    } cases[] = {
        {8, 3, "Error writing to the file: No space left on device"},
        {500, 400,
         "TIFFCompress: An error occurred while compressing the image: Error writing to the file: No space left on "
         "device"},
    };
    for (const auto& c : cases) {
        const Image img = MakeImage(c.width, c.height, static_cast<int32_t>(c.width * 3), 1);
        ExtBufInputFilter in(img.rows.data(), img.rows.size());
        FilterReader rows(in);
        // On Linux, /dev/full opens normally and then refuses writes with the error for a full
        // disk, so the failure needs no disk to be filled.
        StdFile file(vqz::UString("/dev/full"), StdFile::e_write_mode, 4096);
        FilterWriter out(file);
        try {
            TIF::TIFFCompress(out, rows, img.height, img.width, img.row_bytes, 2, 8, nullptr, 0);
            ADD_FAILURE() << "no exception";
        } catch (const Exception& e) {
            EXPECT_STREQ(e.what(), c.message);
        }
    }
}

TEST(TIFFPages, ThreePagesReadBackPageByPage)
{
    ScratchDir dir;
    const std::string path = dir.File("multi.tif");
    const Bytes palette = Palette();
    // The first shape has one slack byte per row (12 for 11 pixels), the second is tight (9 * 3 =
    // 27), and the third packs 19 bits into 3 bytes. Pages of one file may differ in size, depth
    // and compression.
    struct PageShape {
        int pixel_type, bits;
        uint32_t width, height;
        int32_t stride;
        uint16_t samples, photometric, compression;
    } shapes[] = {
        {0, 8, 11, 5, 12, 1, 1, 5},
        {2, 8, 9, 4, 27, 3, 2, 5},
        {0, 1, 19, 6, 3, 1, 1, 4}, // 1 bit: stored as it comes, BlackIsZero
    };
    // The source rows of each page are kept until the file has been read back, since the
    // comparison happens after the last page is written.
    std::vector<Bytes> data;
    auto tif = TIF::Open(path);
    for (int n = 0; n < 3; ++n) {
        const auto& s = shapes[n];
        data.push_back(PatternBytes(static_cast<size_t>(s.stride) * s.height, 70 + n));
        // The fields must be set anew for each page before its rows, because WriteDirectory ends
        // the page they belonged to.
        TIF::SetPageFields(*tif, n + 1, 3, s.width, s.height, s.pixel_type, s.bits, palette.data(), 150);
        TIF::WriteRows(*tif, data.back().data(), s.height, s.stride);
        EXPECT_EQ(TIF::WriteDirectory(*tif), 1);
    }
    TIF::Close(std::move(tif));

    const auto pages = ReadTiffFile(path);
    ASSERT_EQ(pages.size(), 3u);
    for (int n = 0; n < 3; ++n) {
        SCOPED_TRACE(n);
        const auto& s = shapes[n];
        const TiffPage& p = pages[n];
        EXPECT_EQ(p.width, s.width);
        EXPECT_EQ(p.height, s.height);
        EXPECT_EQ(p.samples, s.samples);
        EXPECT_EQ(p.photometric, s.photometric);
        EXPECT_EQ(p.compression, s.compression);
        EXPECT_TRUE(p.has_subfile_type);
        // Subfile type 2 marks an image as one page of a multi-page document.
        EXPECT_EQ(p.subfile_type, 2u);
        EXPECT_EQ(p.page_name, "Page " + std::to_string(n + 1));
        EXPECT_TRUE(p.has_page_number);
        EXPECT_EQ(p.page_number, n + 1);
        EXPECT_EQ(p.page_count, 3);
        EXPECT_EQ(p.resolution_unit, 2);
        EXPECT_FLOAT_EQ(p.x_resolution, 150.f);
        // The padding bits of the 1-bit page are not kept from the source, so its rows are
        // compared pixel by pixel, while the other pages can be compared as bytes.
        if (s.bits == 1) {
            ExpectSameBits(data[n], p.rows, s.width, s.height, static_cast<size_t>(s.stride));
        } else {
            for (uint32_t y = 0; y < s.height; ++y)
                ASSERT_TRUE(std::equal(p.rows.begin() + y * p.scanline_size,
                                       p.rows.begin() + (y + 1) * p.scanline_size, data[n].begin() + y * s.stride))
                    << "row " << y;
        }
    }
}

// A negative stride reads a bottom-up image. With rows of 6 bytes the start is at offset 3 * 6 =
// 18, and the rows are then taken from 18, 12, 6 and 0. The width is cast to a signed type before
// it is negated, as negating it unsigned would give a huge positive number.
TEST(TIFFPages, PaletteAndBottomUpRows)
{
    ScratchDir dir;
    const std::string path = dir.File("pal.tif");
    const Bytes palette = Palette();
    const uint32_t width = 6, height = 4;
    const Bytes data = PatternBytes(width * height, 9);
    auto tif = TIF::Open(path);
    // Page number 7 with a count of 1 is accepted: the number is not checked against the count,
    // and the page name follows the number.
    TIF::SetPageFields(*tif, 7, 1, width, height, 5, 8, palette.data(), 0);
    // Start at the last row and walk upwards.
    TIF::WriteRows(*tif, data.data() + (height - 1) * width, height, -static_cast<int32_t>(width));
    TIF::WriteDirectory(*tif);
    TIF::Close(std::move(tif));

    const auto pages = ReadTiffFile(path);
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_EQ(pages[0].photometric, 3);
    EXPECT_EQ(pages[0].resolution_unit, 1);
    EXPECT_EQ(pages[0].page_name, "Page 7");
    EXPECT_EQ(pages[0].red[255], 65535);
    // Row 0 of the file must equal the last source row, so the source index runs backwards: y = 0
    // reads from offset 18 and y = 3 from offset 0.
    for (uint32_t y = 0; y < height; ++y)
        EXPECT_TRUE(std::equal(pages[0].rows.begin() + y * width, pages[0].rows.begin() + (y + 1) * width,
                               data.begin() + (height - 1 - y) * width))
            << "row " << y;
}

TEST(TIFFPages, AlphaAndCMYKPagesCarryTheirExtraTags)
{
    ScratchDir dir;
    const std::string path = dir.File("extra.tif");
    struct Case {
        int pixel_type;
        uint16_t samples, photometric;
        std::vector<uint16_t> extra_samples;
        bool ink_set;
    } cases[] = {{1, 2, 1, {1}, false}, {3, 4, 2, {1}, false}, {4, 4, 5, {}, true}};
    const uint32_t width = 5, height = 3;
    std::vector<Bytes> data;
    auto tif = TIF::Open(path);
    for (int n = 0; n < 3; ++n) {
        // The stride has no slack, which lets the whole page be compared with its source in one
        // step further down.
        const int32_t stride = static_cast<int32_t>(width * cases[n].samples);
        data.push_back(PatternBytes(static_cast<size_t>(stride) * height, 90 + n));
        // Numbering starts at 0 here and must read back unchanged, so no offset is added to the
        // number. A null palette is accepted because none of these pixel types uses one.
        TIF::SetPageFields(*tif, n, 3, width, height, cases[n].pixel_type, 8, nullptr, 0);
        TIF::WriteRows(*tif, data.back().data(), height, stride);
        TIF::WriteDirectory(*tif);
    }
    TIF::Close(std::move(tif));
    const auto pages = ReadTiffFile(path);
    ASSERT_EQ(pages.size(), 3u);
    for (int n = 0; n < 3; ++n) {
        SCOPED_TRACE(cases[n].pixel_type);
        EXPECT_EQ(pages[n].samples, cases[n].samples);
        EXPECT_EQ(pages[n].photometric, cases[n].photometric);
        EXPECT_EQ(pages[n].extra_samples, cases[n].extra_samples);
        EXPECT_EQ(pages[n].has_ink_set, cases[n].ink_set);
        EXPECT_EQ(pages[n].page_number, n);
        EXPECT_EQ(pages[n].rows, data[n]);
    }
}

TEST(TIFFPages, LibraryErrorRaisesAfterLibtiffReturnsAndAnAbandonedFileIsRemoved)
{
    ScratchDir dir;
    const std::string path = dir.File("bad.tif");
    const Bytes data = PatternBytes(64, 1);
    {
        // The handle lives in an inner scope so that its destructor has run before the file's
        // absence is checked.
        auto tif = TIF::Open(path);
        // Open creates the file at once. Without this check, the final one would also pass if
        // nothing had ever been written.
        ASSERT_TRUE(FileExists(path));
        TIF::SetPageFields(*tif, 1, 1, 8, 2, 0, 8, nullptr, 0);
        TIF::WriteRows(*tif, data.data(), 2, 8);
        try {
            // Rows start at scanline 0 again: LZW cannot go back.
            TIF::WriteRows(*tif, data.data(), 2, 8);
            ADD_FAILURE() << "no exception";
        } catch (const Exception& e) {
            // The exception's own text is empty; libtiff's message stays with the handle and is
            // asked for below. That text is tested only for being present, since its wording
            // belongs to the library.
            EXPECT_STREQ(e.what(), "");
            EXPECT_EQ(e.GetConditionalExpression(), "false");
            EXPECT_EQ(e.GetFunction(), "vqz::Filters::TIF::_tiffErrorProc");
            EXPECT_NE(std::string(tif->LastLibraryMessage()), "");
        }
        // Dropped without Close: the half-written file goes.
    }
    EXPECT_FALSE(FileExists(path));
}

// A sink that takes the first bytes of a file (the header) and, past
// them, behaves as if `start` bytes were already written, without keeping
// any: a file near the 4 GiB limit without writing 4 GiB.
class FarSink : public TIF::TIFFClientIO {
public:
    // The position starts at 0 although the end is already far out, so libtiff writes its header
    // at the front and finds the large size when it seeks to the end.
    explicit FarSink(uint64_t start) : m_end(start) {}
    // The data is dropped and only the positions move. The end grows when a write passes it and
    // never shrinks: 8 bytes written at position 0 leave a far end where it was.
    void Write(const void*, uint64_t size) override
    {
        m_pos += size;
        m_end = std::max(m_end, m_pos);
    }
    uint64_t Seek(int64_t offset, int origin) override
    {
        const uint64_t from = origin == 0 ? 0 : origin == 1 ? m_pos : m_end;
        // A negative offset wraps in the cast, but unsigned addition wraps back: from 100 with
        // offset -8 the result is 92.
        m_pos = from + static_cast<uint64_t>(offset);
        return m_pos;
    }
    uint64_t Size() override { return m_end; }
    void Close() override {}

private:
    uint64_t m_pos = 0;
    uint64_t m_end;
};

TEST(TIFFPages, AFileThatWouldPassFourGiBSaysSo)
{
    // Rows of noise (which LZW cannot shrink) written 1 MiB short of 4 GiB:
    // libtiff refuses a strip, and the refusal names the limit.
    FarSink sink(UINT32_MAX - (uint64_t{1} << 20));
    // The sink is declared before the handle and so outlives it, which matters because the handle
    // keeps using it for its output.
    auto tif = TIF::TIFFHandle::OpenClient("far.tif", sink);
    const uint32_t width = 1000, rows = 1000;
    // The pixels come to 3 * 1000 * 1000 = 3000000 bytes, well over the 1048576 left below the
    // limit. The widening to size_t makes the product a size_t from the start.
    const Bytes data = PatternBytes(3 * size_t{width} * rows, 7);
    TIF::SetPageFields(*tif, 1, 1, width, rows, 2, 8, nullptr, 0);
    try {
        TIF::WriteRows(*tif, data.data(), rows, 3 * width);
        // The directory is written inside the try block too, so the test holds whether the refusal
        // comes with a strip or with the end of the page.
        tif->WriteDirectory();
        ADD_FAILURE() << "no exception";
    } catch (const Exception& e) {
        EXPECT_STREQ("the TIFF file would pass 4 GiB (4294967295 bytes), the most a TIFF file holds", e.what());
        // The type name lets a caller tell this limit from other library errors without reading
        // the message.
        EXPECT_STREQ("FileSizeLimitException", e.GetTypeName());
    }
}

TEST(TIFFPages, RefusedArguments)
{
    ScratchDir dir;
    try {
        TIF::Open(dir.File("missing-folder/x.tif"));
        ADD_FAILURE() << "no exception";
    } catch (const Exception& e) {
        EXPECT_STREQ(e.what(), "Unable to open the file");
    }
    // One handle serves the refused calls and the valid one after them, so a refusal must leave it
    // usable.
    auto tif = TIF::Open(dir.File("r.tif"));
    const Bytes palette = Palette();
    EXPECT_THROW(TIF::SetPageFields(*tif, 1, 1, 4, 4, 6, 8, nullptr, 0), Exception);          // pixel type
    // The palette is supplied here and the depth is valid in the next call, so each of the two
    // breaks exactly one rule.
    EXPECT_THROW(TIF::SetPageFields(*tif, 1, 1, 4, 4, 5, 16, palette.data(), 0), Exception);  // palette bits
    EXPECT_THROW(TIF::SetPageFields(*tif, 1, 1, 4, 4, 5, 8, nullptr, 0), Exception);          // no palette
    // The page number tag holds 16 bits, so 70000 is above its largest value of 65535 and must be
    // refused rather than cut short.
    EXPECT_THROW(TIF::SetPageFields(*tif, 70000, 1, 4, 4, 0, 8, nullptr, 0), Exception);      // page number
    EXPECT_THROW(TIF::SetPageFields(*tif, 1, 1, 4, 4, 2, 1, nullptr, 0), Exception);          // 1-bit RGB
    // These valid fields are needed first: the row length check depends on the width and pixel
    // type, here 4 * 3 = 12 bytes, and the stride of 11 is one short.
    TIF::SetPageFields(*tif, 1, 1, 4, 4, 2, 8, nullptr, 0);
    const Bytes data = PatternBytes(48, 2);
    EXPECT_THROW(TIF::WriteRows(*tif, data.data(), 4, 11), Exception); // stride below 12 bytes
}
