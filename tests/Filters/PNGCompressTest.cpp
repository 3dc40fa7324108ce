#include "Filters/PNGCompress.h"

#include "Common/Exception.h"
#include "Filters/ExtBufInputFilter.h"
#include "Filters/FilterReader.h"
#include "Filters/FilterWriter.h"
#include "Filters/ImageWriterSupport.h"
#include "Filters/MemoryFilter.h"
#include "Filters/StdFile.h"
#include "support/LibpngReference.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

using vqz::Common::Exception;
using vqz::Filters::ExtBufInputFilter;
using vqz::Filters::FilterReader;
using vqz::Filters::FilterWriter;
using vqz::Filters::MemoryFilter;
using vqz::Filters::StdFile;
using vqz::test::Bytes;
using vqz::test::PatternBytes;
using vqz::test::PngImage;
using vqz::test::ReadPng;
namespace PNG = vqz::Filters::PNG;

namespace {

struct Args {
    uint32_t width, height;
    int32_t row_bytes;
    int pixel_type, bit_depth;
    const uint8_t* palette;
    double dpi;
};

Bytes Compress(const Bytes& source, const Args& a)
{
    MemoryFilter mem(0, false);
    FilterWriter out(mem);
    ExtBufInputFilter in(source.data(), source.size());
    FilterReader rows(in);
    PNG::PNGCompress(out, rows, a.height, a.width, a.row_bytes, a.pixel_type, a.bit_depth, a.palette, a.dpi);
    return Bytes(mem.GetBuffer(), mem.GetBuffer() + mem.Count());
}

Bytes Palette()
{
    Bytes p(768);
    for (size_t i = 0; i < p.size(); ++i)
        p[i] = static_cast<uint8_t>(i * 5 + 1);
    return p;
}

// The pixels of each row of `img` equal those of the source row; bits past
// the last pixel of a 1-, 2- or 4-bit row are not compared.
void ExpectSamePixels(const PngImage& img, const Bytes& source, int32_t stride, uint64_t bits_per_row)
{
    const uint64_t whole = bits_per_row / 8;
    const int rest = static_cast<int>(bits_per_row % 8);
    const uint8_t mask = static_cast<uint8_t>(0xFF00 >> rest);
    for (uint32_t y = 0; y < img.height; ++y) {
        const uint8_t* got = img.rows.data() + y * img.row_bytes;
        const uint8_t* want = source.data() + static_cast<size_t>(y) * stride;
        ASSERT_TRUE(std::equal(got, got + whole, want)) << "row " << y;
        if (rest) {
            ASSERT_EQ(got[whole] & mask, want[whole] & mask) << "row " << y;
        }
    }
}

struct Chunk {
    std::string name;
    size_t length, offset; // of the data
};

std::vector<Chunk> Chunks(const Bytes& png)
{
    std::vector<Chunk> chunks;
    for (size_t pos = 8; pos + 12 <= png.size();) {
        const size_t length = size_t{png[pos]} << 24 | size_t{png[pos + 1]} << 16 | size_t{png[pos + 2]} << 8 | png[pos + 3];
        chunks.push_back({std::string(png.begin() + pos + 4, png.begin() + pos + 8), length, pos + 8});
        pos += length + 12;
    }
    return chunks;
}

// The filter-type byte of each row of a PNG file of `height` rows of
// `row_bytes` bytes (its IDAT data inflated by zlib, which checks the
// stream's header and checksum).
Bytes FilterBytes(const Bytes& png, uint32_t height, size_t row_bytes)
{
    Bytes idat;
    for (const Chunk& c : Chunks(png))
        if (c.name == "IDAT")
            idat.insert(idat.end(), png.begin() + c.offset, png.begin() + c.offset + c.length);
    Bytes raw(size_t{height} * (row_bytes + 1));
    uLongf size = raw.size();
    EXPECT_EQ(uncompress(raw.data(), &size, idat.data(), idat.size()), Z_OK);
    EXPECT_EQ(size, raw.size());
    Bytes filters;
    for (uint32_t y = 0; y < height; ++y)
        filters.push_back(raw[y * (row_bytes + 1)]);
    return filters;
}

// Rows of `pixel_bytes` bytes per pixel in groups of eight that call for
// each of the five filters: black (None), a ramp under it (Sub), irregular
// bytes and the same one step brighter (Up), a flat row and one halfway
// between its left neighbour and that row (Average), two rows of a plane
// (Paeth); between the groups, white margins of `margin` rows.
Bytes FilterKinds(uint32_t width, uint32_t height, size_t pixel_bytes, uint32_t margin)
{
    const size_t row_bytes = width * pixel_bytes;
    Bytes source(row_bytes * height, 255);
    for (uint32_t y = 0; y < height; ++y) {
        const uint32_t band = y / (8 + margin), kind = y % (8 + margin);
        uint8_t* row = source.data() + y * row_bytes;
        for (size_t i = 0; i < row_bytes; ++i) {
            const size_t x = (i / pixel_bytes) % 50, k = i % pixel_bytes;
            int v = 255;
            switch (kind) {
            case 0: v = 0; break;
            case 1: v = 60 + 4 * x + k; break;
            case 2: v = 40 + ((i * 2654435761u) ^ (band * 40503u)) % 150; break;
            case 3: v = 41 + ((i * 2654435761u) ^ (band * 40503u)) % 150; break;
            case 4: v = 200; break;
            case 5: v = (i >= pixel_bytes ? row[i - pixel_bytes] + 200 : 200) / 2; break;
            case 6: v = 20 + 3 * x + k; break;
            case 7: v = 25 + 3 * x + k; break;
            }
            row[i] = static_cast<uint8_t>(v);
        }
    }
    return source;
}

Bytes LibpngDefaultPng(const Bytes& rows, uint32_t width, uint32_t height, int color_type)
{
    Bytes out;
    // pHYs at 72 dpi, as the writer's files under test.
    constexpr uint32_t kPixelsPerMetre = 2835;
    return ::vqz::test::EncodeWithLibpng(rows.data(), width, height, color_type, kPixelsPerMetre, &out) ? out
                                                                                                        : Bytes();
}

} // namespace

TEST(PNGCompress, EachRowTakesTheFilterItsBytesSuit)
{
    // An RGB image of 40 pixels: two white rows, a black row, then three
    // rows of a smooth tone, each pixel one step above its left neighbour
    // and each row one step above the last, as in a shading. A row equal to
    // the one above takes Up (2): all its bytes become 0; the black row
    // takes None (0), its bytes are 0 already; the first tone row, under
    // black, takes Sub (1); the next ones Up (Paeth's output is the same
    // there, and the lower number wins).
    const uint32_t width = 40, height = 6, row_bytes = 3 * width;
    Bytes source(row_bytes * height, 255);
    std::fill(source.begin() + 2 * row_bytes, source.begin() + 3 * row_bytes, 0);
    for (uint32_t y = 3; y < height; ++y)
        for (uint32_t i = 0; i < row_bytes; ++i)
            source[y * row_bytes + i] = static_cast<uint8_t>(80 + i / 3 + y);
    const Bytes png = Compress(source, {width, height, static_cast<int32_t>(row_bytes), 2, 8, nullptr, 0});
    const Bytes filters = FilterBytes(png, height, row_bytes);
    EXPECT_EQ(Bytes(filters.begin() + 1, filters.end()), (Bytes{2, 0, 1, 2, 2}));
    EXPECT_EQ(ReadPng(png).rows, source);

    // Palette rows keep None, whatever their bytes.
    const Bytes palette = Palette();
    const Bytes indices = Compress(source, {row_bytes, height, static_cast<int32_t>(row_bytes), 4, 8, palette.data(), 0});
    EXPECT_EQ(FilterBytes(indices, height, row_bytes), Bytes(height, 0));
}

// Shadings, photographs and text, grey and colour, with and without a blank
// top margin (held back as a count while the writer samples the first rows),
// taller and shorter than that sample: the pixels read back unchanged, and
// shadings and photographs are at most a tenth larger than libpng's own
// choice (all five filters tried on every row, its default level); a shading
// once took nearly nine times that. Text whose strokes repeat over long
// distances is written at level 4 and comes out larger (a sixth here).
TEST(PNGCompress, FilesStayNearLibpngsOwnSize)
{
    const struct {
        const char* name;
        int pixel_type; // 0 grey, 2 RGB
        uint32_t width, height, margin;
        std::function<uint8_t(uint32_t x, uint32_t k, uint32_t y)> value;
        bool near_libpng = true;
    } cases[] = {
        {"diagonal shading with wrapping bands", 2, 480, 320, 0,
         [](uint32_t x, uint32_t k, uint32_t y) {
             return static_cast<uint8_t>(k == 0 ? (x * 3 + y * 5) / 7 : k == 1 ? (x * 2 + y * 7) / 9 : (x + y * 2) / 5);
         }},
        {"grey shading below a blank margin", 0, 480, 320, 100,
         [](uint32_t x, uint32_t, uint32_t y) { return static_cast<uint8_t>((x * 3 + y * 5) / 11); }},
        {"grey photograph", 0, 300, 200, 0,
         [](uint32_t x, uint32_t, uint32_t y) {
             return static_cast<uint8_t>(100 + 60 * std::sin(x * 0.05) * std::cos(y * 0.07) + (x * 7919 + y * 104729) % 9);
         }},
        {"colour photograph", 2, 300, 200, 0,
         [](uint32_t x, uint32_t k, uint32_t y) {
             return static_cast<uint8_t>(90 + 50 * std::sin(x * 0.04 + k) * std::cos(y * 0.06) + (x * 31 + y * 17 + k) % 7);
         }},
        {"text: lines of dark strokes with grey edges below a margin", 2, 400, 300, 60,
         [](uint32_t x, uint32_t, uint32_t y) {
             const uint32_t stroke = ((x / 3) * 2654435761u ^ (y / 20) * 40503u) >> 13;
             return static_cast<uint8_t>(y % 20 >= 12 || stroke % 3 ? 255 : x % 3 == 0 ? 128 : 20);
         },
         false},
        {"a short image, shorter than the sample", 2, 50, 5, 2,
         [](uint32_t x, uint32_t k, uint32_t y) { return static_cast<uint8_t>(x * 5 + y * 9 + k); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const uint32_t channels = c.pixel_type == 2 ? 3 : 1, row_bytes = c.width * channels;
        Bytes source(size_t{row_bytes} * c.height, 255);
        for (uint32_t y = c.margin; y < c.height; ++y)
            for (uint32_t i = 0; i < row_bytes; ++i)
                source[size_t{y} * row_bytes + i] = c.value(i / channels, i % channels, y);
        const Bytes png = Compress(source, {c.width, c.height, static_cast<int32_t>(row_bytes), c.pixel_type, 8,
                                            nullptr, 72});
        EXPECT_EQ(ReadPng(png).rows, source);
        if (!c.near_libpng)
            continue;
        const Bytes reference = LibpngDefaultPng(source, c.width, c.height, c.pixel_type == 2 ? 2 : 0);
        ASSERT_FALSE(reference.empty());
        EXPECT_LE(png.size(), reference.size() * 11 / 10) << "libpng's own: " << reference.size();
    }
}

// Every pixel size of 8 and 16 bits per sample, with images small enough
// for zlib's stream and large enough for the one-call compressor: each of
// the five filters is written, and libpng, which checks the zlib stream's
// checksum, reads the pixels back unchanged.
TEST(PNGCompress, EveryFilterAndPixelSizeReadsBackIdentically)
{
    const struct {
        int pixel_type, bit_depth;
        size_t pixel_bytes;
    } types[] = {{0, 8, 1}, {1, 8, 2}, {2, 8, 3}, {3, 8, 4}, {0, 16, 2}, {1, 16, 4}, {2, 16, 6}, {3, 16, 8}};
    for (const auto& t : types) {
        for (uint32_t width : {40u, 300u}) {
            SCOPED_TRACE(testing::Message() << "type " << t.pixel_type << " depth " << t.bit_depth << " width "
                                            << width);
            const uint32_t height = 80;
            const size_t row_bytes = width * t.pixel_bytes;
            const Bytes source = FilterKinds(width, height, t.pixel_bytes, 2);
            const Bytes png = Compress(source, {width, height,
                                                static_cast<int32_t>(row_bytes), t.pixel_type, t.bit_depth, nullptr, 0});
            EXPECT_EQ(ReadPng(png).rows, source);
            const Bytes filters = FilterBytes(png, height, row_bytes);
            for (uint8_t f = 0; f < 5; ++f)
                EXPECT_NE(std::find(filters.begin(), filters.end(), f), filters.end()) << "filter " << int{f};
        }
    }
}

// An image of more than 32 MiB of image data, streamed through zlib with
// long white margins coded as runs: valid chunks of at most 64 KiB, the
// pixels unchanged.
TEST(PNGCompress, LargeImagesStreamInManyChunks)
{
    const uint32_t width = 4000, height = 3000;
    const Bytes source = FilterKinds(width, height, 3, 400);
    const Bytes png = Compress(source, {width, height, static_cast<int32_t>(width * 3), 2, 8, nullptr, 0});
    const std::vector<Chunk> chunks = Chunks(png);
    ASSERT_GT(chunks.size(), 4u);
    EXPECT_EQ(chunks.front().name, "IHDR");
    EXPECT_EQ(chunks.back().name, "IEND");
    for (size_t i = 2; i + 1 < chunks.size(); ++i) {
        EXPECT_EQ(chunks[i].name, "IDAT");
        EXPECT_LE(chunks[i].length, 64u * 1024);
    }
    EXPECT_EQ(ReadPng(png).rows, source);
    EXPECT_EQ(FilterBytes(png, height, width * 3).size(), height);
}

TEST(PNGCompress, EveryPixelTypeAndDepthReadsBackIdentically)
{
    const Bytes palette = Palette();
    struct Case {
        int pixel_type, bit_depth, color_type;
        uint32_t bytes_per_row; // for the odd width of 13 pixels
    } cases[] = {
        {0, 8, 0, 13},  {1, 8, 4, 26},  {2, 8, 2, 39}, {3, 8, 6, 52}, {4, 8, 3, 13},
        {0, 1, 0, 2},   {0, 16, 0, 26}, {2, 16, 2, 78}, {4, 4, 3, 7}, {7, 8, 0, 13}, // any other code is grey
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "type " << c.pixel_type << " depth " << c.bit_depth);
        const Args a{13, 5, static_cast<int32_t>(c.bytes_per_row + 2), c.pixel_type, c.bit_depth, palette.data(), 0};
        const Bytes source = PatternBytes(static_cast<size_t>(a.row_bytes) * a.height, c.pixel_type * 31 + c.bit_depth);
        const PngImage img = ReadPng(Compress(source, a));
        EXPECT_EQ(img.width, 13u);
        EXPECT_EQ(img.height, 5u);
        EXPECT_EQ(img.color_type, c.color_type);
        EXPECT_EQ(img.bit_depth, c.bit_depth);
        EXPECT_EQ(img.interlace, 0);
        ASSERT_EQ(img.row_bytes, c.bytes_per_row);
        const int channels = c.color_type == 2 ? 3 : c.color_type == 4 ? 2 : c.color_type == 6 ? 4 : 1;
        ExpectSamePixels(img, source, a.row_bytes, uint64_t{13} * channels * c.bit_depth);
    }
}

// Rows of 1, 2 and 4 bits 13 pixels wide, every byte of them set: the bits
// after the last pixel are written as zeros, so rows that differ only there
// give the same file.
TEST(PNGCompress, BitsAfterTheLastPixelAreWrittenAsZeros)
{
    const Bytes palette = Palette();
    const struct {
        int pixel_type, bit_depth;
        Bytes row; // as stored
    } cases[] = {
        {0, 1, {0xFF, 0xF8}},
        {0, 2, {0xFF, 0xFF, 0xFF, 0xC0}},
        {4, 4, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xF0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bit_depth);
        const uint32_t height = 3;
        const int32_t stride = static_cast<int32_t>(c.row.size() + 2);
        const Args a{13, height, stride, c.pixel_type, c.bit_depth, palette.data(), 0};
        const Bytes set(static_cast<size_t>(stride) * height, 0xFF);
        Bytes clear = set;
        for (uint32_t y = 0; y < height; ++y)
            std::copy(c.row.begin(), c.row.end(), clear.begin() + y * stride);
        const Bytes png = Compress(set, a);
        Bytes expected;
        for (uint32_t y = 0; y < height; ++y)
            expected.insert(expected.end(), c.row.begin(), c.row.end());
        EXPECT_EQ(ReadPng(png).rows, expected);
        EXPECT_EQ(png, Compress(clear, a));
    }
}

TEST(PNGCompress, ChunksAndPalette)
{
    const Bytes palette = Palette();
    const Bytes source = PatternBytes(4 * 3, 1);
    const PngImage pal = ReadPng(Compress(source, {4, 3, 4, 4, 8, palette.data(), 96}));
    ASSERT_GE(pal.chunks.size(), 5u);
    EXPECT_EQ(pal.chunks[0], "IHDR");
    EXPECT_EQ(pal.chunks[1], "PLTE");
    EXPECT_EQ(pal.chunks[2], "pHYs");
    EXPECT_EQ(pal.chunks.back(), "IEND");
    for (size_t i = 3; i + 1 < pal.chunks.size(); ++i)
        EXPECT_EQ(pal.chunks[i], "IDAT");
    // All 256 entries, however few the image uses.
    EXPECT_EQ(pal.palette, palette);

    // Below 8 bits PNG allows only 2^depth entries: the first ones go.
    const PngImage small = ReadPng(Compress(source, {4, 3, 4, 4, 2, palette.data(), 96}));
    EXPECT_EQ(small.palette, Bytes(palette.begin(), palette.begin() + 12));

    const PngImage rgb = ReadPng(Compress(PatternBytes(36, 2), {4, 3, 12, 2, 8, nullptr, 0}));
    EXPECT_EQ(rgb.chunks, (std::vector<std::string>{"IHDR", "pHYs", "IDAT", "IEND"}));
}

TEST(PNGCompress, PhysicalResolution)
{
    struct Case {
        double dpi;
        uint32_t per_metre;
        int unit;
    } cases[] = {{96, 3780, 1}, {72, 2835, 1}, {300, 11811, 1}, {0, 0, 0}, {-10, 0, 0}};
    const Bytes source(4, 0);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.dpi);
        const PngImage img = ReadPng(Compress(source, {2, 2, 2, 0, 8, nullptr, c.dpi}));
        ASSERT_TRUE(img.has_phys);
        EXPECT_EQ(img.x_per_unit, c.per_metre);
        EXPECT_EQ(img.y_per_unit, c.per_metre);
        EXPECT_EQ(img.phys_unit, c.unit);
    }
}

TEST(PNGCompress, ShortRowSourceRepeatsThePreviousRowBytes)
{
    const Bytes source = {1, 2, 3, 4, 5};
    const PngImage img = ReadPng(Compress(source, {3, 3, 3, 0, 8, nullptr, 0}));
    EXPECT_EQ(img.rows, (Bytes{1, 2, 3, 4, 5, 3, 4, 5, 3}));
}

TEST(PNGCompress, FailuresAndTheirMessages)
{
    const Bytes source = PatternBytes(64, 3);
    struct Case {
        const char* what;
        Args args;
        const char* message;
    } cases[] = {
        {"bit depth 3 for grey", {4, 4, 4, 0, 3, nullptr, 0}, "Error in PNG module"},
        {"bit depth 1 for RGB", {4, 4, 12, 2, 1, nullptr, 0}, "Error in PNG module"},
        {"zero width", {0, 4, 4, 0, 8, nullptr, 0}, "Error in PNG module"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        try {
            Compress(source, c.args);
            ADD_FAILURE() << "no exception";
        } catch (const Exception& e) {
            EXPECT_STREQ(e.what(), c.message);
            EXPECT_EQ(e.GetConditionalExpression(), "false");
            EXPECT_EQ(e.GetFunction(), "vqz::Filters::PNG::PNGCompress");
        }
    }
    // Refused before libpng sees them.
    EXPECT_THROW(Compress(source, {4, 4, 4, 4, 8, nullptr, 0}), Exception);  // palette type, no palette
    EXPECT_THROW(Compress(source, {4, 4, 11, 2, 8, nullptr, 0}), Exception); // row shorter than 12 bytes
}

TEST(PNGCompress, StreamFailures)
{
    // The message PNGCompress ends with when it writes into `sink`.
    const auto failure = [](vqz::Filters::Filter& sink, const Bytes& source, uint32_t width, uint32_t height) {
        ExtBufInputFilter in(source.data(), source.size());
        FilterReader rows(in);
        FilterWriter out(sink);
        try {
            PNG::PNGCompress(out, rows, height, width, static_cast<int32_t>(width * 3), 2, 8, nullptr, 0);
        } catch (const Exception& e) {
            return std::string(e.what());
        }
        return std::string("no exception");
    };
    const Bytes small = PatternBytes(12 * 4, 4);
    // The stream stops taking bytes while the signature and header go out.
    vqz::test::FullSink header_sink(20);
    EXPECT_EQ(failure(header_sink, small, 4, 4), "Error in PNG module");
    // While the rows and the end go out, the stream's own error reaches the
    // caller: a full sink, and a full disk behind a 4 KiB file buffer.
    vqz::test::FullSink rows_sink(100);
    EXPECT_EQ(failure(rows_sink, small, 4, 4), "Output stream is corrupt");
    StdFile full_disk(vqz::UString("/dev/full"), StdFile::e_write_mode, 4096);
    EXPECT_EQ(failure(full_disk, PatternBytes(3000 * 100, 5), 1000, 100),
              "Error writing to the file: No space left on device");
    // In the middle of the image data, compressed in one call and streamed.
    vqz::test::FullSink held_sink(50000);
    EXPECT_EQ(failure(held_sink, PatternBytes(3000 * 100, 6), 1000, 100), "Output stream is corrupt");
    vqz::test::FullSink streamed_sink(200000);
    EXPECT_EQ(failure(streamed_sink, FilterKinds(4000, 3000, 3, 40), 4000, 3000), "Output stream is corrupt");
}
