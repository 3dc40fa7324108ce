/*
 * Encodes small PNG files in memory, decodes them through PNGImage and compares the reported
 * properties and samples with what went in. A test fills a PNGSpec, EncodePNG turns it into file
 * bytes, InputOf wraps these as a source, and the Data helper drains the decoded samples into a
 * string. Failures come in two kinds: damaged files leave an object whose IsValid() is false,
 * while an exceeded size limit or an exception from the source reaches the caller. The decoded
 * image limit is shared state, so the test that lowers it sets it back itself.
 */
#include <gtest/gtest.h>

#include "Filters/DecodedImageLimit.h"
#include "Filters/FilterTestUtil.h"
#include "Image/PNGImage.h"
#include "Image/PNGTestFiles.h"

namespace vqz {
namespace test {
namespace {

using Img::Image;
using Img::PNGImage;

// Takes ints because values above 127, such as 0xAB, would be narrowing errors in a braced list of
// signed chars.
std::string Bytes(std::initializer_list<int> v) {
    std::string s;
    for (int b : v) s.push_back(static_cast<char>(b));
    return s;
}

std::string Data(const Image& img) {
    auto f = img.GetImageData();
    return ReadAll(*f);
}

// The 18 samples are all different, so a swapped channel, pixel or row shows up in a comparison.
PNGSpec Rgb3x2() {
    PNGSpec s;
    s.width = 3;
    s.height = 2;
    s.rows = {Bytes({1, 2, 3, 4, 5, 6, 7, 8, 9}), Bytes({10, 11, 12, 13, 14, 15, 16, 17, 18})};
    return s;
}

TEST(PNGImageTest, RgbImage) {
    PNGImage img(InputOf(EncodePNG(Rgb3x2())));
    ASSERT_TRUE(img.IsValid());
    EXPECT_EQ(img.GetImageType(), 2);
    EXPECT_EQ(img.GetWidth(), 3u);
    EXPECT_EQ(img.GetHeight(), 2u);
    EXPECT_EQ(img.GetBitsPerComponent(), 8);
    EXPECT_EQ(img.GetComponents(), 3);
    EXPECT_EQ(img.GetColorKind(), Image::e_rgb);
    EXPECT_FALSE(img.HasTransparency());
    EXPECT_EQ(img.GetRowBytes(), 9u);
    // The decoded rows follow each other directly, 9 bytes apiece, with neither PNG filter bytes
    // nor padding between them.
    EXPECT_EQ(Data(img), Rgb3x2().rows[0] + Rgb3x2().rows[1]);
    // Each call hands out an independent copy; the second block is empty.
    EXPECT_EQ(Data(img), Data(img));
    auto second = img.GetSecondaryData();
    EXPECT_EQ(ReadAll(*second), "");
    EXPECT_EQ(ThrownMessage([&] { img.GetICCProfile(); }), "GetICCProfile() cannot be called on this image.");
}

TEST(PNGImageTest, ColourTypesGiveKindsAndComponents) {
    struct Case {
        int color_type, bit_depth;
        std::string row;  // one row of 2 pixels
        int kind, components;
        bool transparency;
    } cases[] = {
        {PNG_COLOR_TYPE_GRAY, 8, Bytes({7, 9}), Image::e_gray, 1, false},
        {PNG_COLOR_TYPE_GRAY, 16, Bytes({0x12, 0x34, 0xAB, 0xCD}), Image::e_gray, 1, false},  // big-endian
        {PNG_COLOR_TYPE_GRAY, 1, Bytes({0x80}), Image::e_gray, 1, false},
        {PNG_COLOR_TYPE_GRAY_ALPHA, 8, Bytes({7, 255, 9, 0}), Image::e_gray, 2, true},
        {PNG_COLOR_TYPE_RGB_ALPHA, 8, Bytes({1, 2, 3, 4, 5, 6, 7, 8}), Image::e_rgb, 4, true},
        {PNG_COLOR_TYPE_RGB, 16, Bytes({0, 1, 0, 2, 0, 3, 1, 0, 2, 0, 3, 0}), Image::e_rgb, 3, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "colour type " << c.color_type << " depth " << c.bit_depth);
        PNGSpec s;
        s.width = 2;
        s.height = 1;
        s.color_type = c.color_type;
        s.bit_depth = c.bit_depth;
        s.rows = {c.row};
        PNGImage img(InputOf(EncodePNG(s)));
        ASSERT_TRUE(img.IsValid());
        EXPECT_EQ(img.GetColorKind(), c.kind);
        EXPECT_EQ(img.GetComponents(), c.components);
        EXPECT_EQ(img.GetBitsPerComponent(), c.bit_depth);
        EXPECT_EQ(img.HasTransparency(), c.transparency);
        // Samples come back packed as they were stored: 16-bit values keep their high byte first,
        // and the two 1-bit pixels stay in the top bits of one byte.
        EXPECT_EQ(Data(img), c.row);
    }
}

TEST(PNGImageTest, PaletteWithTransparencyGivesRgbaEntries) {
    PNGSpec s;
    s.width = 4;
    s.height = 1;
    s.color_type = PNG_COLOR_TYPE_PALETTE;
    s.bit_depth = 4;
    s.palette = {{10, 20, 30}, {40, 50, 60}, {70, 80, 90}};
    // Only two alphas for three palette entries: the PNG format makes entries past the end of the
    // list opaque, hence the 255 expected for the third.
    s.trns_alpha = {0, 128};
    // Two 4-bit indices per byte, high half first: the pixels are 0, 1, 2, 1.
    s.rows = {Bytes({0x01, 0x21})};
    PNGImage img(InputOf(EncodePNG(s)));
    ASSERT_TRUE(img.IsValid());
    EXPECT_EQ(img.GetColorKind(), Image::e_indexed);
    EXPECT_EQ(img.GetComponents(), 1);
    EXPECT_EQ(img.GetBitsPerComponent(), 4);
    EXPECT_TRUE(img.HasTransparency());
    EXPECT_EQ(img.GetPalette(), std::vector<uint8_t>({10, 20, 30, 0, 40, 50, 60, 128, 70, 80, 90, 255}));
    EXPECT_EQ(Data(img), Bytes({0x01, 0x21}));

    // Without alphas the palette shrinks from four bytes per entry to three, so a reader has to
    // check HasTransparency() before stepping through it.
    s.trns_alpha.clear();
    PNGImage opaque(InputOf(EncodePNG(s)));
    EXPECT_FALSE(opaque.HasTransparency());
    EXPECT_EQ(opaque.GetPalette(), std::vector<uint8_t>({10, 20, 30, 40, 50, 60, 70, 80, 90}));
}

TEST(PNGImageTest, ColourKeys) {
    PNGSpec grey;
    grey.width = 2;
    grey.height = 1;
    grey.color_type = PNG_COLOR_TYPE_GRAY;
    grey.rows = {Bytes({200, 3})};
    grey.trns_key = true;
    grey.key.gray = 200;
    PNGImage g(InputOf(EncodePNG(grey)));
    EXPECT_TRUE(g.HasTransparency());
    // The key has one 16-bit value per colour channel, even for 8-bit samples: one for grey, three
    // for RGB.
    EXPECT_EQ(g.GetColorKey(), std::vector<uint16_t>({200}));

    PNGSpec rgb = Rgb3x2();
    rgb.trns_key = true;
    rgb.key.red = 1;
    rgb.key.green = 2;
    rgb.key.blue = 3;
    PNGImage c(InputOf(EncodePNG(rgb)));
    EXPECT_TRUE(c.HasTransparency());
    EXPECT_EQ(c.GetColorKey(), std::vector<uint16_t>({1, 2, 3}));
}

// An 8-bit grey image of varied samples.
PNGSpec GreyPattern(uint32_t w, uint32_t h) {
    PNGSpec s;
    s.width = w;
    s.height = h;
    s.color_type = PNG_COLOR_TYPE_GRAY;
    for (uint32_t y = 0; y < h; ++y) {
        std::string row;
        // Steps of 31 across and 17 down, wrapped to a byte: the sample at x = 8, y = 6 is 350 &
        // 0xFF = 94. Neighbours differ, so misplaced pixels are noticed.
        for (uint32_t x = 0; x < w; ++x) row.push_back(static_cast<char>((x * 31 + y * 17) & 0xFF));
        s.rows.push_back(row);
    }
    return s;
}

TEST(PNGImageTest, InterlacedEqualsNonInterlaced) {
    // Adam7 works in 8 by 8 tiles. A width of 9 starts a second tile and a height of 7 leaves the
    // first one incomplete, which exercises partial passes.
    PNGSpec s = GreyPattern(9, 7);
    PNGImage plain(InputOf(EncodePNG(s)));
    s.interlaced = true;
    PNGImage interlaced(InputOf(EncodePNG(s)));
    ASSERT_TRUE(interlaced.IsValid());
    EXPECT_EQ(Data(interlaced), Data(plain));
}

TEST(PNGImageTest, Resolution) {
    struct Case {
        bool phys;
        uint32_t x, y;
        int unit;
        double dpi_x, dpi_y;
    } cases[] = {
        {false, 0, 0, 0, 96, 96},
        {true, 3780, 3780, PNG_RESOLUTION_METER, 96, 96},     // 96.012 + 0.5, truncated
        {true, 11811, 5906, PNG_RESOLUTION_METER, 300, 150},
        {true, 2, 3, PNG_RESOLUTION_UNKNOWN, 2, 3},           // aspect ratio only: as it stands
    };
    for (const Case& c : cases) {
        PNGSpec s = Rgb3x2();
        s.phys = c.phys;
        s.phys_x = c.x;
        s.phys_y = c.y;
        s.phys_unit = c.unit;
        PNGImage img(InputOf(EncodePNG(s)));
        // Pixels per metre are multiplied by 0.0254, then 0.5 is added and the fraction dropped:
        // 11811 gives 299.9994 and so 300, 5906 gives 150.0124 and so 150. Whole results make the
        // exact comparison of doubles valid. A file without pHYs reports 96.
        EXPECT_EQ(img.GetXResolution(), c.dpi_x);
        EXPECT_EQ(img.GetYResolution(), c.dpi_y);
    }
}

TEST(PNGImageTest, DamagedFilesGiveAnInvalidImageWithoutException) {
    const std::string file = EncodePNG(GreyPattern(64, 64));
    // This is the offset of the chunk type; the chunk's data starts 4 bytes later.
    const size_t idat = file.find("IDAT");
    ASSERT_NE(idat, std::string::npos);

    // Cut in the middle of the image data: the rows are sized, the rest is 0.
    testing::internal::CaptureStderr();
    PNGImage cut(InputOf(file.substr(0, idat + 40)));
    // gtest allows one stderr capture at a time, so each has to be collected before the next
    // begins, even where the text is not used.
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_FALSE(cut.IsValid());
    EXPECT_NE(err.find("libpng error"), std::string::npos) << err;
    // The full 4096 bytes are there although decoding stopped early, so code that reads by width
    // and height stays within the data.
    EXPECT_EQ(Data(cut).size(), 64u * 64u);

    // Not a PNG at all: nothing was sized.
    testing::internal::CaptureStderr();
    PNGImage junk(InputOf("definitely not a PNG file"));
    testing::internal::GetCapturedStderr();
    EXPECT_FALSE(junk.IsValid());
    EXPECT_EQ(Data(junk), "");

    // A corrupted checksum.
    std::string bad = file;
    // Changes the seventh data byte of the chunk. XOR with a nonzero value is certain to alter it,
    // so the data no longer agrees with the stored CRC.
    bad[idat + 10] = static_cast<char>(bad[idat + 10] ^ 0x55);
    testing::internal::CaptureStderr();
    PNGImage damaged(InputOf(bad));
    testing::internal::GetCapturedStderr();
    EXPECT_FALSE(damaged.IsValid());
}

TEST(PNGImageTest, ImagesBeyondTheLimitRaise) {
    const std::string file = EncodePNG(Rgb3x2());
    // The image decodes to 3 * 2 * 3 = 18 bytes, which is above 10.
    Filters::SetDecodedImageLimit(10);
    const std::string msg = ThrownMessage([&] { PNGImage img(InputOf(file)); });
    // Put back before the check, so that the limit of 10 does not carry over into later tests.
    Filters::SetDecodedImageLimit(0);
    EXPECT_NE(msg.find("more than the limit"), std::string::npos) << msg;
}

// A source that fails part-way.
class FailingSource : public Filters::BufFilter {
public:
    explicit FailingSource(std::string head) : BufFilter(nullptr, 64, true), m_head(std::move(head)) {}
    const char* GetName() const override { return "FailingSource"; }
    void Flush() override {}
    // The first call delivers the head and sets m_done; the next one throws. A reader therefore
    // sees good bytes first and the failure only when it asks for more.
    uint64_t Process() override {
        VQZ_CHECK(!m_done, "source broke");
        m_done = true;
        // The cap equals the 64 given to the base constructor. A longer head would be cut there
        // and its remainder not delivered.
        const size_t n = std::min<size_t>(m_head.size(), 64);
        std::memcpy(mp_buf_begin, m_head.data(), n);
        return n;
    }

private:
    std::string m_head;
    bool m_done = false;
};

TEST(PNGImageTest, SourceExceptionsPassThrough) {
    const std::string file = EncodePNG(Rgb3x2());
    // The signature (8 bytes) and the IHDR chunk (25) end at byte 33, so 40 bytes stop inside the
    // next chunk and force a second read. The source's own exception must then come out, not an
    // invalid image.
    EXPECT_EQ(ThrownMessage([&] { PNGImage img(std::make_unique<FailingSource>(file.substr(0, 40))); }),
              "source broke");
}

} // namespace
} // namespace test
} // namespace vqz
