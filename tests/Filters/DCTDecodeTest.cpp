/*
 * Encodes small images with the JPEG library and checks what DCTDecode makes of them: colour space
 * choice, progressive and subsampled data, damaged or truncated input, sources that deliver little
 * at a time or throw, and skipping rows. A JpegLayout describes the file, Gradient, Flat or
 * Texture supplies the pixels, Encode writes the file and Decode or a DCTDecode reads it back.
 * Decoding starts with the first Size call, not in the constructor, and then yields one scan line
 * per window. Since JPEG is lossy, comparisons with the input pixels go through MaxDiff and a
 * tolerance.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <jpeglib.h>

#include "Common/Exception.h"
#include "Filters/BufFilter.h"
#include "Filters/DCTDecode.h"
#include "Filters/ResumableDecoder.h"
#include "DecoderTestUtil.h"
#include "FilterTestUtil.h"

using namespace vqz::Filters;
using vqz::test::Source;
using vqz::test::ReadAll;

namespace {

// How a test JPEG is written.
struct JpegLayout {
    int width = 32;
    int height = 24;
    int components = 3;
    J_COLOR_SPACE input = JCS_RGB;  // what the pixels are
    J_COLOR_SPACE coded = JCS_YCbCr; // what the file stores
    bool adobe = false;              // write an Adobe marker
    bool jfif = false;               // write a JFIF marker
    bool progressive = false;
    bool subsample = false; // 2x2 chroma
};

// Encodes `pixels` (width × height × components) with the JPEG library.
std::string Encode(const JpegLayout& s, const std::vector<uint8_t>& pixels) {
    jpeg_compress_struct c;
    jpeg_error_mgr err;
    c.err = jpeg_std_error(&err);
    jpeg_create_compress(&c);
    // With a null pointer and size zero, jpeg_mem_dest allocates the output buffer itself and
    // leaves freeing it to the caller.
    unsigned char* out = nullptr;
    unsigned long out_size = 0;
    jpeg_mem_dest(&c, &out, &out_size);
    c.image_width = s.width;
    c.image_height = s.height;
    c.input_components = s.components;
    c.in_color_space = s.input;
    // The defaults depend on in_color_space, which must therefore be set before. They choose a
    // stored colour space of their own, so jpeg_set_colorspace has to follow.
    jpeg_set_defaults(&c);
    jpeg_set_colorspace(&c, s.coded);
    jpeg_set_quality(&c, 100, TRUE);
    // Setting the colour space also sets the sampling factors, and for YCbCr the library's default
    // halves the chroma. So the factors are written here for each component: all 1 without
    // subsampling, otherwise 2 for all but the two chroma components, including the K of YCCK.
    for (int i = 0; i < c.num_components; ++i) {
        bool chroma = s.subsample && (s.coded == JCS_YCbCr || s.coded == JCS_YCCK) && (i == 1 || i == 2);
        c.comp_info[i].h_samp_factor = (s.subsample && !chroma) ? 2 : 1;
        c.comp_info[i].v_samp_factor = (s.subsample && !chroma) ? 2 : 1;
    }
    // jpeg_set_colorspace turns these markers on or off by colour space, so the layout's choice
    // must be applied after it.
    c.write_Adobe_marker = s.adobe;
    c.write_JFIF_header = s.jfif;
    // The scan script is built from the component count and stored colour space, so it comes after
    // both are set and before compression starts.
    if (s.progressive) jpeg_simple_progression(&c);
    jpeg_start_compress(&c, TRUE);
    std::vector<uint8_t> row;
    // jpeg_write_scanlines advances next_scanline, which ends the loop.
    while (c.next_scanline < c.image_height) {
        // The row is copied because the library takes a pointer to non-const samples.
        row.assign(pixels.begin() + size_t(c.next_scanline) * s.width * s.components,
                   pixels.begin() + size_t(c.next_scanline + 1) * s.width * s.components);
        JSAMPROW r = row.data();
        jpeg_write_scanlines(&c, &r, 1);
    }
    jpeg_finish_compress(&c);
    jpeg_destroy_compress(&c);
    // The library sets the pointer and size for good only in jpeg_finish_compress, so they are
    // read after it. jpeg_destroy_compress does not free this buffer.
    std::string bytes(reinterpret_cast<char*>(out), out_size);
    std::free(out);
    return bytes;
}

// Smooth gradients that survive quality-100 coding nearly unchanged.
std::vector<uint8_t> Gradient(const JpegLayout& s) {
    // Values start at 30, rise by one per pixel across and down, and differ by 20 between
    // components. The cap of 250 keeps large images from wrapping past 255; at 32 × 24 the highest
    // value is 30 + 31 + 23 + 40 = 124.
    std::vector<uint8_t> p(size_t(s.width) * s.height * s.components);
    for (int y = 0; y < s.height; ++y)
        for (int x = 0; x < s.width; ++x)
            for (int k = 0; k < s.components; ++k)
                p[(size_t(y) * s.width + x) * s.components + k] =
                    uint8_t(std::min(250, 30 + x + y + k * 20));
    return p;
}

// A flat colour.
std::vector<uint8_t> Flat(const JpegLayout& s, std::vector<uint8_t> colour) {
    std::vector<uint8_t> p;
    for (int i = 0; i < s.width * s.height; ++i) p.insert(p.end(), colour.begin(), colour.end());
    return p;
}

// The default of -1 stands for a colour transform that was not given.
std::string Decode(const std::string& jpeg, int32_t color_transform = -1) {
    DCTDecode f(Source(jpeg), color_transform);
    return ReadAll(f);
}

int MaxDiff(const std::string& got, const std::vector<uint8_t>& want) {
    EXPECT_EQ(got.size(), want.size());
    int d = 0;
    // Stops at the shorter length, so a wrong size is reported by the check above without reading
    // out of bounds.
    for (size_t i = 0; i < std::min(got.size(), want.size()); ++i)
        d = std::max(d, std::abs(int(uint8_t(got[i])) - int(want[i])));
    return d;
}

struct ColourCase {
    const char* name;
    JpegLayout layout;
    std::vector<uint8_t> colour; // input pixel
    int32_t color_transform;
    std::vector<uint8_t> expect; // decoded pixel
};

TEST(DCTDecode, ColourTransformAndMarkersChooseTheColourSpace) {
    auto layout = [](int n, J_COLOR_SPACE in, J_COLOR_SPACE coded, bool adobe, bool jfif) {
        JpegLayout s;
        s.components = n;
        s.input = in;
        s.coded = coded;
        s.adobe = adobe;
        s.jfif = jfif;
        return s;
    };
    // The colour is flat, so an expected pixel can be worked out by hand. Pure red is stored as Y
    // = 0.299 × 255 = 76, Cb = 128 - 0.169 × 255 = 85 and Cr = 128 + 0.5 × 255, held to 255.
    // Without a marker or parameter, three components are taken as YCbCr, but four as plain CMYK.
    const std::vector<ColourCase> cases = {
        {"grey", layout(1, JCS_GRAYSCALE, JCS_GRAYSCALE, false, true), {90}, -1, {90}},
        {"YCbCr, no markers, unset", layout(3, JCS_RGB, JCS_YCbCr, false, false), {255, 0, 0}, -1,
         {255, 0, 0}},
        {"YCbCr, no markers, 1", layout(3, JCS_RGB, JCS_YCbCr, false, false), {255, 0, 0}, 1,
         {255, 0, 0}},
        // Taken as RGB: the stored Y, Cb, Cr of pure red come out unchanged.
        {"YCbCr read as RGB with 0", layout(3, JCS_RGB, JCS_YCbCr, false, true), {255, 0, 0}, 0,
         {76, 85, 255}},
        {"RGB stored, 0", layout(3, JCS_RGB, JCS_RGB, false, false), {10, 200, 60}, 0,
         {10, 200, 60}},
        // The Adobe marker (transform 0 for RGB) wins over the parameter.
        {"RGB with Adobe marker, 1", layout(3, JCS_RGB, JCS_RGB, true, false), {10, 200, 60}, 1,
         {10, 200, 60}},
        {"CMYK, no marker, unset", layout(4, JCS_CMYK, JCS_CMYK, false, false), {20, 120, 200, 40},
         -1, {20, 120, 200, 40}},
        {"YCCK, no marker, 1", layout(4, JCS_CMYK, JCS_YCCK, false, false), {20, 120, 200, 40}, 1,
         {20, 120, 200, 40}},
        {"CMYK with Adobe marker, 1", layout(4, JCS_CMYK, JCS_CMYK, true, false),
         {20, 120, 200, 40}, 1, {20, 120, 200, 40}},
        {"YCCK with Adobe marker, 0", layout(4, JCS_CMYK, JCS_YCCK, true, false),
         {20, 120, 200, 40}, 0, {20, 120, 200, 40}},
    };
    for (const ColourCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::string jpeg = Encode(c.layout, Flat(c.layout, c.colour));
        std::string out = Decode(jpeg, c.color_transform);
        ASSERT_EQ(out.size(), size_t(c.layout.width) * c.layout.height * c.expect.size());
        // Allows for rounding in the colour conversion and the transform.
        EXPECT_LE(MaxDiff(out, Flat(c.layout, c.expect)), 2);
    }

    // CMYK data read with the wrong transform really differs: the parameter is used.
    JpegLayout cmyk = layout(4, JCS_CMYK, JCS_CMYK, false, false);
    // Without an Adobe marker the parameter decides, so stored CMYK is converted as if it were
    // YCCK.
    std::string out = Decode(Encode(cmyk, Flat(cmyk, {20, 120, 200, 40})), 1);
    EXPECT_GT(MaxDiff(out, Flat(cmyk, {20, 120, 200, 40})), 20);
}

TEST(DCTDecode, DeliversOneScanLinePerRefillAndLeavesTheSourceAfterTheData) {
    JpegLayout s;
    s.width = 37;
    s.height = 5;
    std::string jpeg = Encode(s, Gradient(s));
    auto src = Source(jpeg + "TRAILER");
    // The decoder takes ownership of the source; this pointer stays usable only as long as f holds
    // it.
    Filter* raw = src.get();
    DCTDecode f(std::move(src));
    EXPECT_STREQ(f.GetName(), "DCTDecode");
    EXPECT_STREQ(f.GetDecodeName(), "DCTDecode");
    for (int y = 0; y < s.height; ++y) {
        // One line of 37 pixels with three components is 111 bytes.
        ASSERT_EQ(f.Size(), uint64_t(37 * 3)) << y;
        f.Consume(f.Size());
    }
    // The end is asked for twice to show that it is lasting; the source then stands right behind
    // the image.
    EXPECT_EQ(f.Size(), 0u);
    EXPECT_EQ(f.Size(), 0u);
    EXPECT_EQ(ReadAll(*raw), "TRAILER");
}

TEST(DCTDecode, ProgressiveAndSubsampledDataDecode) {
    JpegLayout s;
    s.width = 50;
    s.height = 30;
    std::vector<uint8_t> pixels = Gradient(s);
    std::string baseline = Decode(Encode(s, pixels));
    EXPECT_LE(MaxDiff(baseline, pixels), 4);
    s.progressive = true;
    // The same coefficients in another order: the same pixels.
    EXPECT_EQ(Decode(Encode(s, pixels)), baseline);

    s.progressive = false;
    s.subsample = true;
    std::string sub = Encode(s, pixels);
    EXPECT_LE(MaxDiff(Decode(sub), pixels), 6);
    // Read as raw Y, Cb, Cr: chroma is replicated over each 2 × 2 block, not smoothed.
    std::string ycc = Decode(sub, 0);
    auto at = [&](int x, int y, int k) { return uint8_t(ycc[(size_t(y) * s.width + x) * 3 + k]); };
    // The bounds x + 1 and y + 1 keep the whole 2 × 2 block inside the image.
    for (int y = 0; y + 1 < s.height; y += 2)
        for (int x = 0; x + 1 < s.width; x += 2)
            for (int k : {1, 2}) {
                ASSERT_EQ(at(x + 1, y, k), at(x, y, k)) << x << "," << y;
                ASSERT_EQ(at(x, y + 1, k), at(x, y, k)) << x << "," << y;
                ASSERT_EQ(at(x + 1, y + 1, k), at(x, y, k)) << x << "," << y;
            }
}

TEST(DCTDecode, GarbageBeforeTheStartMarkerIsSkipped) {
    JpegLayout s;
    std::string jpeg = Encode(s, Gradient(s));
    EXPECT_EQ(Decode("\x0d\x0a" + jpeg), Decode(jpeg));
    // The lone 0xFF bytes must not be mistaken for the start marker, which is 0xFF followed by
    // 0xD8. The explicit length keeps the zero byte in the string.
    EXPECT_EQ(Decode(std::string("\xFF\x00\xFF", 3) + jpeg), Decode(jpeg));
}

TEST(DCTDecode, TruncatedDataKeepsTheRowsBeforeTheDamage) {
    for (bool progressive : {false, true}) {
        SCOPED_TRACE(progressive ? "progressive" : "baseline");
        JpegLayout s;
        s.width = 64;
        s.height = 64;
        s.progressive = progressive;
        std::string jpeg = Encode(s, Gradient(s));
        std::string whole = Decode(jpeg);
        std::string cut = Decode(jpeg.substr(0, jpeg.size() * 2 / 3));
        // Cut data still gives an image of full size; what is missing is filled in.
        ASSERT_EQ(cut.size(), whole.size());
        // A progressive file spreads every row over several scans, so a cut can change rows
        // anywhere and no part is sure to match.
        if (!progressive) {
            // The first block row (8 lines) came before the cut.
            EXPECT_EQ(cut.substr(0, 8 * 64 * 3), whole.substr(0, 8 * 64 * 3));
            EXPECT_NE(cut, whole);
        }
    }
}

TEST(DCTDecode, LibraryErrorsRaiseWithTheStage) {
    struct Case {
        std::string data;
        const char* message;
        const char* function;
    };
    JpegLayout s;
    std::string jpeg = Encode(s, Gradient(s));
    // A header claiming 65000 × 65000 pixels.
    std::string huge = jpeg;
    size_t sof = huge.find("\xFF\xC0");
    ASSERT_NE(sof, std::string::npos);
    // After the two marker bytes come two of length and one of precision, so the height is at +5
    // and +6 and the width at +7 and +8. 0xFDE8 is 65,000.
    huge[sof + 5] = huge[sof + 7] = char(0xFD);
    huge[sof + 6] = huge[sof + 8] = char(0xE8);
    const std::vector<Case> cases = {
        {std::string("\xFF\xD8\xFF\xD9", 4), "JPEG datastream contains no image",
         "vqz::Filters::DCTDecode::Initialize"},
        // Skipping stops at the window's last byte; the library then meets
        // that byte and the end-of-image marker handed out for dry input.
        {"PK\x03\x04 not a jpeg", "Not a JPEG file: starts with 0x67 0xff",
         "vqz::Filters::DCTDecode::Initialize"},
        {"", "Not a JPEG file: starts with 0xff 0xd9", "vqz::Filters::DCTDecode::Initialize"},
        {huge, "JPEG image of 65000 x 65000 pixels with 3 components is too large",
         "vqz::Filters::DCTDecode::Initialize"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        DCTDecode f(Source(c.data));
        try {
            // The header is read here, which is why building the decoder can stay outside the try
            // block.
            f.Size();
            ADD_FAILURE() << "no exception";
        } catch (const vqz::Common::Exception& e) {
            EXPECT_EQ(e.GetMessage(), c.message);
            EXPECT_EQ(e.GetFunction(), c.function);
            EXPECT_EQ(e.GetConditionalExpression(), "false");
        }
        // Ended for good: nothing more, no second failure.
        EXPECT_EQ(f.Size(), 0u);
    }
}

TEST(DCTDecode, DamagedDataEndsOrRaisesButNeverOverruns) {
    for (bool progressive : {false, true}) {
        JpegLayout s;
        s.progressive = progressive;
        const std::string jpeg = Encode(s, Gradient(s));
        // A fixed seed, set anew for each kind of file, makes a failure repeatable.
        std::srand(3);
        for (int i = 0; i < 300; ++i) {
            std::string bad = jpeg;
            // Overwrites one to eight bytes, and the position may fall on a header, a table or the
            // coded data.
            for (int k = 0; k < 1 + i % 8; ++k) bad[std::rand() % bad.size()] = char(std::rand());
            DCTDecode f(Source(bad));
            try {
                std::string out = ReadAll(f);
                // Whatever the damage, the output must consist of whole rows.
                EXPECT_EQ(out.size() % (size_t(s.width) * 3), 0u);
            } catch (const vqz::Common::Exception& e) {
                EXPECT_FALSE(e.GetMessage().empty());
            }
        }
    }
}

TEST(DCTDecode, ReleasingTheSourceReportsWhatWasUsedAndEndsTheData) {
    JpegLayout s;
    s.width = 64;
    s.height = 64;
    const std::string jpeg = Encode(s, Gradient(s));
    DCTDecode f(Source(jpeg));
    ASSERT_EQ(f.Size(), 64u * 3);
    f.Consume(f.Size());
    std::unique_ptr<Filter> src = f.ReleaseAttachedFilter();
    EXPECT_GT(src->Count(), 0u);
    // The source reports only what the decoder used, not the whole window it had on offer.
    EXPECT_LT(src->Count(), jpeg.size());
    // The rest of the image comes out as for data cut there.
    EXPECT_EQ(ReadAll(f).size(), 63u * 64 * 3);
}

// Hands out its bytes in 16-byte windows; at the end it either ends or throws.
class ChunkedSource : public BufFilter {
public:
    // There is no source behind this filter; m_data supplies the bytes.
    ChunkedSource(std::string data, bool throw_at_end)
        : BufFilter(nullptr, 16, true), m_data(std::move(data)), m_throw(throw_at_end) {}
    const char* GetName() const override { return "ChunkedSource"; }
    void Flush() override {}
    // Fills the buffer from the start and returns the byte count; 0 means the end.
    uint64_t Process() override {
        if (m_pos >= m_data.size()) {
            if (m_throw) VQZ_THROW("disk went away");
            return 0;
        }
        // Must not exceed the 16 passed to BufFilter.
        size_t n = std::min<size_t>(16, m_data.size() - m_pos);
        std::memcpy(mp_buf_begin, m_data.data() + m_pos, n);
        m_pos += n;
        return n;
    }

private:
    std::string m_data;
    size_t m_pos = 0;
    bool m_throw;
};

TEST(DCTDecode, ReadsSmallWindowsButSkipsGarbageOnlyInTheFirst) {
    JpegLayout s;
    std::string jpeg = Encode(s, Gradient(s));
    // Two stray bytes and the start marker fit into the first 16-byte window, so the skip finds
    // the marker.
    DCTDecode chunked(std::make_unique<ChunkedSource>("xy" + jpeg, false));
    EXPECT_EQ(ReadAll(chunked), Decode(jpeg));

    // Twenty stray bytes fill the first window and run into the second. The skip stops at the last
    // byte of the first, and the library meets two x characters, 0x78 0x78.
    DCTDecode late(std::make_unique<ChunkedSource>(std::string(20, 'x') + jpeg, false));
    EXPECT_EQ(vqz::test::ThrownMessage([&] { late.Size(); }),
              "Not a JPEG file: starts with 0x78 0x78");
}

TEST(DCTDecode, SourceExceptionsPassThroughTheLibrary) {
    JpegLayout s;
    std::string jpeg = Encode(s, Gradient(s));
    // Ten bytes make the source fail within the header, half the file only once the image data is
    // being read.
    for (size_t keep : {size_t(10), jpeg.size() / 2}) {
        DCTDecode f(std::make_unique<ChunkedSource>(jpeg.substr(0, keep), true));
        EXPECT_EQ(vqz::test::ThrownMessage([&] { ReadAll(f); }), "disk went away") << keep;
        // After the exception the decoder reports the end instead of raising again.
        EXPECT_EQ(f.Size(), 0u);
    }
}


// Texture in every channel: rows passed over wrongly show in the rows after.
std::vector<uint8_t> Texture(const JpegLayout& s) {
    std::vector<uint8_t> p(size_t(s.width) * s.height * s.components);
    uint32_t seed = 5;
    for (uint8_t& b : p) {
        // A linear congruential generator gives the same texture on every run; the top byte is
        // used because the low bits of such a generator repeat after short periods.
        seed = seed * 1103515245u + 12345u;
        b = uint8_t(seed >> 24);
    }
    return p;
}

TEST(DCTDecode, RowsPassedOverLeaveTheRowsAfterThemAsRead) {
    struct Case {
        const char* name;
        bool progressive;
        bool subsample;  // 2 x 2 chroma: the library's skip from inside a
                         // block row would garble the rows after it
        int components;
    };
    const Case cases[] = {{"baseline", false, false, 3},
                          {"subsampled", false, true, 3},
                          {"progressive subsampled", true, true, 3},
                          {"grey", false, false, 1}};
    // (first row, rows passed, bytes more): inside the first block row and
    // across the next, from a boundary over whole block rows, a part of a
    // row, and to the end.
    const int spans[][3] = {{7, 9, 0}, {1, 30, 0}, {16, 32, 0}, {0, 5, 7}, {3, 60, 0}, {21, 1000, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        JpegLayout s;
        // Neither 45 nor 83 is a multiple of 8 or 16, so the last blocks in both directions are
        // only partly used.
        s.width = 45;
        s.height = 83;
        s.progressive = c.progressive;
        s.subsample = c.subsample;
        s.components = c.components;
        if (c.components == 1) s.input = s.coded = JCS_GRAYSCALE;
        const std::string jpeg = Encode(s, Texture(s));
        const std::string whole = Decode(jpeg);
        const size_t row = size_t(s.width) * c.components;
        ASSERT_EQ(whole.size(), row * s.height);
        // The span {7, 9, 0} passes over rows 7 to 15; {0, 5, 7} stops seven bytes into row 5, so
        // the rest of that row must still come out. {21, 1000, 0} asks for more than there is and
        // is cut to the 62 rows left.
        for (const auto& [first, rows, more] : spans) {
            SCOPED_TRACE(testing::Message() << "from row " << first << ", " << rows << " rows");
            DCTDecode f(Source(jpeg));
            const std::string head = vqz::test::ReadN(f, first * row);
            const size_t want = std::min(rows * row + more, whole.size() - head.size());
            EXPECT_EQ(PassOverBytes(f, rows * row + more), want);
            // Bytes passed over count as consumed, just like those read.
            EXPECT_EQ(f.Count(), head.size() + want);
            // Zeros stand in for the skipped bytes on both sides, so a reported difference is an
            // offset into the whole image.
            EXPECT_EQ(vqz::test::FirstDifference(head + std::string(want, '\0') + ReadAll(f),
                                                 whole.substr(0, head.size()) + std::string(want, '\0') +
                                                     whole.substr(head.size() + want)),
                      -1);
        }
    }
}

TEST(DCTDecode, HeldBytesAreTheCoefficientsOfProgressiveDataOnly) {
    JpegLayout s;
    s.width = 400;
    s.height = 300;
    for (bool progressive : {false, true}) {
        s.progressive = progressive;
        DCTDecode f(Source(Encode(s, Gradient(s))));
        f.Size();  // started
        // Three components of 2-byte coefficients for every sample.
        const uint64_t coefficients = uint64_t(s.width) * s.height * 3 * 2;
        // Here 400 × 300 × 3 × 2 = 720,000 bytes. Progressive scans keep refining the same
        // coefficients, so all of them must be held until the end; baseline data is decoded block
        // row by block row and needs far less.
        if (progressive)
            EXPECT_GE(f.HeldBytes(), coefficients);
        else
            EXPECT_LT(f.HeldBytes(), coefficients / 10);
    }
}

} // namespace
