#include <gtest/gtest.h>

#include "Filters/DecodedImageLimit.h"
#include "Filters/JPXDecode.h"
#include "Filters/ResumableDecoder.h"
#include "Filters/FilterTestUtil.h"
#include "Filters/JPXTestImages.h"

namespace vqz {
namespace test {
namespace {

using Filters::JPXDecode;

std::string Decode(const std::string& data, int32_t components, int32_t bits, bool raw,
                   JPXDecode** out = nullptr) {
    JPXDecode f(InputOf(data), components, bits, raw);
    if (out) *out = &f;
    EXPECT_EQ(std::string(f.GetName()), "JPXDecode");
    return ReadAll(f);
}

std::string Bytes(std::initializer_list<int> v) {
    std::string s;
    for (int b : v) s.push_back(static_cast<char>(b));
    return s;
}

// 4 x 3 gradient with distinct values per component.
JPXComponent Gradient(int base, uint32_t prec = 8) {
    return MakeComponent(4, 3, [=](uint32_t x, uint32_t y) { return base + int(y * 4 + x); }, prec);
}

TEST(JPXDecodeTest, GreyImageDecodesThroughTheStripeEngine) {
    for (bool jp2 : {true, false}) {
        SCOPED_TRACE(jp2 ? "JP2 file" : "raw codestream");
        const std::string data = EncodeJPX({4, 3, {Gradient(10)}, jp2, OPJ_CLRSPC_GRAY});
        JPXDecode f(InputOf(data), 1, 8, false);
        EXPECT_EQ(f.GetWidth(), 4);
        EXPECT_EQ(f.GetHeight(), 3);
        EXPECT_EQ(f.GetComponents(), 1);
        std::string expected;
        for (int i = 0; i < 12; ++i) expected.push_back(static_cast<char>(10 + i));
        EXPECT_EQ(ReadAll(f), expected);
        EXPECT_EQ(f.Size(), 0u);  // stays at the end
    }
}

TEST(JPXDecodeTest, RgbImageComposesToRgbRows) {
    for (bool jp2 : {true, false}) {
        SCOPED_TRACE(jp2 ? "JP2 file" : "raw codestream");
        const std::string data =
            EncodeJPX({4, 3, {Gradient(0), Gradient(100), Gradient(200)}, jp2, OPJ_CLRSPC_SRGB, true});
        JPXDecode f(InputOf(data), 3, 8, false);
        EXPECT_EQ(f.GetComponents(), 3);
        const std::string rows = ReadAll(f);
        ASSERT_EQ(rows.size(), 3u * 4u * 3u);
        for (int i = 0; i < 12; ++i) {
            EXPECT_EQ(uint8_t(rows[3 * i]), i);
            EXPECT_EQ(uint8_t(rows[3 * i + 1]), 100 + i);
            EXPECT_EQ(uint8_t(rows[3 * i + 2]), 200 + i);
        }
    }
}

TEST(JPXDecodeTest, FourComponentsAsRawComponents) {
    const std::string data = EncodeJPX({4, 3, {Gradient(0), Gradient(50), Gradient(100), Gradient(150)}, true});
    const std::string rows = Decode(data, 4, 8, true);
    ASSERT_EQ(rows.size(), 4u * 4u * 3u);
    EXPECT_EQ(rows.substr(0, 8), Bytes({0, 50, 100, 150, 1, 51, 101, 151}));
    // Composed, the same image gives its first three channels as RGB.
    const std::string rgb = Decode(data, 4, 8, false);
    ASSERT_EQ(rgb.size(), 3u * 4u * 3u);
    EXPECT_EQ(rgb.substr(0, 6), Bytes({0, 50, 100, 1, 51, 101}));
}

TEST(JPXDecodeTest, FewerRawComponentsThanTheCodestreamHolds) {
    // A mask or a palette index asks for one component: the first one comes,
    // one byte a pixel, whatever follows it in the codestream.
    const std::string data = EncodeJPX({4, 3, {Gradient(0), Gradient(50), Gradient(100)}, true});
    JPXDecode f(InputOf(data), 1, 8, true);
    EXPECT_EQ(f.GetComponents(), 1);
    const std::string rows = ReadAll(f);
    ASSERT_EQ(rows.size(), 4u * 3u);
    EXPECT_EQ(rows.substr(0, 4), Bytes({0, 1, 2, 3}));
    // Two of three as raw components.
    EXPECT_EQ(Decode(data, 2, 8, true).substr(0, 4), Bytes({0, 50, 1, 51}));
}

TEST(JPXDecodeTest, SubsampledChromaIsUpsampled) {
    // Luma full size, chroma at half size in both directions (4:2:0).
    auto luma = MakeComponent(4, 4, [](uint32_t x, uint32_t y) { return 100 + x + 10 * y; });
    auto cb = MakeComponent(4, 4, [](uint32_t x, uint32_t y) { return 20 + x + 2 * y; }, 8, 2, 2);
    auto cr = MakeComponent(4, 4, [](uint32_t x, uint32_t y) { return 60 + x + 2 * y; }, 8, 2, 2);
    const std::string data = EncodeJPX({4, 4, {luma, cb, cr}, false});
    // Raw components: each chroma sample covers 2 x 2 output pixels.
    const std::string raw = Decode(data, 3, 8, true);
    ASSERT_EQ(raw.size(), 4u * 4u * 3u);
    auto at = [&](int x, int y, int c) { return int(uint8_t(raw[(y * 4 + x) * 3 + c])); };
    EXPECT_EQ(at(0, 0, 0), 100);
    EXPECT_EQ(at(3, 3, 0), 133);
    EXPECT_EQ(at(1, 1, 1), 20);
    EXPECT_EQ(at(2, 1, 1), 21);
    EXPECT_EQ(at(3, 3, 2), 63);
    // Composed: subsampled chroma marks YCC, converted to RGB.
    const std::string rgb = Decode(data, 3, 8, false);
    ASSERT_EQ(rgb.size(), 4u * 4u * 3u);
    const double Y = 100, Cb = 20 - 128.0, Cr = 60 - 128.0;
    EXPECT_NEAR(uint8_t(rgb[0]), std::clamp(Y + 1.402 * Cr, 0.0, 255.0), 1.0);
    EXPECT_NEAR(uint8_t(rgb[1]), std::clamp(Y - 0.344136 * Cb - 0.714136 * Cr, 0.0, 255.0), 1.0);
    EXPECT_NEAR(uint8_t(rgb[2]), std::clamp(Y + 1.772 * Cb, 0.0, 255.0), 1.0);
}

TEST(JPXDecodeTest, ComposedColourConvertsToRgb) {
    auto flat = [](int v) { return MakeComponent(4, 4, [=](uint32_t, uint32_t) { return v; }); };
    auto opacity = [&](int v) {
        JPXComponent c = flat(v);
        c.alpha = true;
        return c;
    };
    struct Case {
        const char* what;
        std::vector<JPXComponent> comps;
        OPJ_COLOR_SPACE cs;
        std::string pixel;
    } cases[] = {
        {"grey", {flat(77)}, OPJ_CLRSPC_GRAY, Bytes({77, 77, 77})},
        {"cmyk cyan", {flat(255), flat(0), flat(0), flat(0)}, OPJ_CLRSPC_CMYK, Bytes({0, 255, 255})},
        {"cmyk half black", {flat(0), flat(0), flat(0), flat(128)}, OPJ_CLRSPC_CMYK, Bytes({127, 127, 127})},
        {"rgb opaque", {flat(10), flat(20), flat(30), opacity(255)}, OPJ_CLRSPC_SRGB, Bytes({10, 20, 30})},
        {"rgb transparent", {flat(10), flat(20), flat(30), opacity(0)}, OPJ_CLRSPC_SRGB, Bytes({255, 255, 255})},
        {"grey half covered", {flat(0), opacity(128)}, OPJ_CLRSPC_GRAY, Bytes({127, 127, 127})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string data = EncodeJPX({4, 4, c.comps, true, c.cs});
        if (c.cs == OPJ_CLRSPC_CMYK) {
            // OpenJPEG writes no CMYK colour box (colr): set the
            // enumerated colour space of the colr box to 12 (CMYK).
            const size_t colr = data.find("colr");
            ASSERT_NE(colr, std::string::npos);
            data.replace(colr + 7, 4, Bytes({0, 0, 0, 12}));
        }
        const std::string rows = Decode(data, 3, 8, false);
        ASSERT_EQ(rows.size(), 4u * 4u * 3u);
        EXPECT_EQ(rows.substr(0, 3), c.pixel);
        EXPECT_EQ(rows.substr(45, 3), c.pixel);
    }
}

TEST(JPXDecodeTest, SamplesAreScaledToTheRequestedDepth) {
    struct Case {
        uint32_t prec;
        bool sgnd;
        int32_t sample;
        int32_t bits;
        int expected;
    } cases[] = {
        {16, false, 0x1234, 8, 18},    // 0x1234 * 255 / 65535, rounded
        {16, false, 0xFFFF, 8, 255},
        {16, false, 0, 8, 0},
        {1, false, 1, 8, 255},         // full range, not a bare shift
        {8, true, -128, 8, 0},         // signed samples are offset
        {8, true, 127, 8, 255},
        {8, true, 0, 8, 128},
        {8, false, 200, 4, 12},        // 200 * 15 / 255, rounded
        {8, false, 255, 1, 1},
        {4, false, 9, 0, 9},           // depth 0: own precision, as palette indices
        {12, false, 4095, 0, 255},     // ... but never beyond a byte
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "prec " << c.prec << " sample " << c.sample << " bits " << c.bits);
        auto comp = MakeComponent(4, 4, [&](uint32_t, uint32_t) { return c.sample; }, c.prec, 1, 1, c.sgnd);
        const std::string rows = Decode(EncodeJPX({4, 4, {comp}, true}), 1, c.bits, false);
        ASSERT_EQ(rows.size(), 16u);
        EXPECT_EQ(uint8_t(rows[0]), c.expected);
    }
}

TEST(JPXDecodeTest, TruncatedDataEndsWithoutException) {
    auto big = MakeComponent(64, 64, [](uint32_t x, uint32_t y) { return (x * 7 + y * 13) & 0xFF; });
    const std::string data = EncodeJPX({64, 64, {big}, true});
    // Cut inside the tile data, and right after the tile header.
    const size_t sot = data.find("\xFF\x90");
    ASSERT_NE(sot, std::string::npos);
    for (size_t length : {data.size() * 2 / 3, sot + 14}) {
        for (bool raw : {true, false}) {
            SCOPED_TRACE(testing::Message() << length << (raw ? " raw" : " composed"));
            const std::string cut = data.substr(0, length);
            std::string rows;
            EXPECT_NO_THROW(rows = Decode(cut, raw ? 1 : 3, 8, raw));
            EXPECT_LE(rows.size(), 64u * 64u * (raw ? 1u : 3u));
            EXPECT_EQ(rows.size() % (64u * (raw ? 1u : 3u)), 0u);
        }
    }
}

TEST(JPXDecodeTest, UnreadableDataRaisesFromTheConstructor) {
    // Where OpenJPEG gives a reason, the message names it.
    const struct {
        std::string data;
        const char* message;
    } cases[] = {
        {"", "JPXDecode: An error occurred reading the image"},
        {"garbage, not an image", "JPXDecode: OpenJPEG: Expected a SOC marker"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ThrownMessage([&] { JPXDecode f(InputOf(c.data), 3, 8, false); }), c.message);
        EXPECT_EQ(ThrownMessage([&] { JPXDecode f(InputOf(c.data), 1, 8, false); }), c.message);
    }
    EXPECT_EQ(ThrownMessage([] { Filters::JP2StripeImpl e(nullptr, 8); }), "NULL stream");
    EXPECT_EQ(ThrownMessage([] { Filters::JP2CompImpl e(nullptr); }), "NULL stream");
}

TEST(JPXDecodeTest, MotionJpeg2000DecodesItsFirstFrame) {
    // Frames of 4 x 3: the one expected, and another to tell them apart.
    const std::string frame = EncodeJPX({4, 3, {Gradient(10), Gradient(60), Gradient(110)}, false});
    const std::string other = EncodeJPX({4, 3, {Gradient(200), Gradient(200), Gradient(200)}, false});
    const std::string expected = Decode(frame, 3, 8, false);
    ASSERT_EQ(expected.size(), 36u);
    const struct {
        const char* what;
        std::vector<MotionTrack> tracks;
    } cases[] = {
        {"one video track", {{1, "vide", frame}}},
        {"a bare codestream as the sample", {{1, "vide", frame, false}}},
        {"the lowest track number first", {{7, "vide", other}, {3, "vide", frame}, {5, "vide", other}}},
        {"sound tracks left out", {{1, "soun", other}, {2, "vide", frame}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string file = MotionJPEG2000(c.tracks);
        EXPECT_EQ(Decode(file, 3, 8, false), expected);
        // Raw components: the same samples, from the stripe engine.
        EXPECT_EQ(Decode(file, 3, 8, true), expected);
    }
    // No video frame to be found: refused when the filter is made.
    for (const std::string& file : {MotionJPEG2000({{1, "soun", frame}}), MotionJPEG2000({{1, "vide", frame}}, 1u << 30),
                                    MotionJPEG2000({{1, "vide", "not a codestream"}})}) {
        const std::string msg = ThrownMessage([&] { JPXDecode f(InputOf(file), 3, 8, false); });
        EXPECT_NE(msg.find("JPXDecode"), std::string::npos) << msg;
    }
}

TEST(JPXDecodeTest, ImagesBeyondTheLimitAreRefusedBeforeDecoding) {
    std::string data = EncodeJPX({4, 3, {Gradient(0)}, false});
    // Xsiz, Ysiz and the tile size of the SIZ marker (FF 51 after SOC) claim
    // one tile of 100000 x 100000.
    ASSERT_EQ(uint8_t(data[2]), 0xFF);
    ASSERT_EQ(uint8_t(data[3]), 0x51);
    const std::string huge = Bytes({0x00, 0x01, 0x86, 0xA0});
    data.replace(8, 4, huge);
    data.replace(12, 4, huge);
    data.replace(24, 4, huge);
    data.replace(28, 4, huge);
    const std::string msg = ThrownMessage([&] { JPXDecode f(InputOf(data), 1, 8, false); });
    EXPECT_NE(msg.find("more than the limit"), std::string::npos) << msg;

    // A lowered limit refuses an ordinary image too.
    const std::string small = EncodeJPX({4, 3, {Gradient(0)}, true});
    Filters::SetDecodedImageLimit(16);
    const std::string refused = ThrownMessage([&] { JPXDecode f(InputOf(small), 1, 8, false); });
    Filters::SetDecodedImageLimit(0);
    EXPECT_NE(refused.find("more than the limit"), std::string::npos) << refused;
    EXPECT_EQ(Filters::GetDecodedImageLimit(), Filters::kDefaultDecodedImageLimit);
}

TEST(JPXDecodeTest, BandsAndRowsPassedOverGiveTheRowsOfTheWholeImage) {
    constexpr uint32_t kWidth = 150, kHeight = 230;
    auto texture = [](uint32_t seed) {
        return [seed](uint32_t x, uint32_t y) { return int((x * 37 + y * 91 + ((x * y) ^ seed)) & 0xFF); };
    };
    auto plane = [&](uint32_t seed, uint32_t d = 1, uint32_t dy = 0) {
        return MakeComponent(kWidth, kHeight, texture(seed), 8, d, dy > 0 ? dy : d);
    };
    auto cb4 = [&](bool lossy) {
        JPXLayout layout{kWidth, kHeight, {plane(11)}, false, OPJ_CLRSPC_GRAY, false, lossy, 8};
        layout.code_block = 4;
        return layout;
    };
    struct Case {
        const char* name;
        JPXLayout layout;
        int32_t components;
        bool raw;
        size_t cut;  // bytes of the data kept; 0: all
        // Bands of at most the rows asked for; else of the rows between
        // aligned rows, or the whole image once.
        bool within_limit = true;
    };
    // Chroma at half height: a band must start on a row where every
    // component's rows start, or its chroma would be taken a row low.
    const JPXLayout subsampled{kWidth, kHeight, {plane(1), plane(2, 2), plane(3, 2)}, true,
                               OPJ_CLRSPC_UNSPECIFIED, false, true, 5};
    const Case cases[] = {
        {"lossy, chroma subsampled, composed", subsampled, 3, false, 0},
        {"lossy, chroma subsampled, raw", subsampled, 3, true, 0},
        {"lossy RGB", {kWidth, kHeight, {plane(4), plane(5), plane(6)}, false, OPJ_CLRSPC_SRGB, true, true, 4}, 3,
         false, 0},
        {"lossless grey in tiles", {kWidth, kHeight, {plane(7)}, false, OPJ_CLRSPC_GRAY, false, false, 3, 64}, 1,
         true, 0},
        // Cut inside its only tile: the tile's rows come from the whole
        // image, decoded once.
        {"lossy RGB, cut short", {kWidth, kHeight, {plane(4), plane(5), plane(6)}, false, OPJ_CLRSPC_SRGB, true,
                                  true, 4},
         3, false, 2, false},
        // Bands of the lossy wavelet start and end on the coarsest
        // resolution's rows (here 128), which code blocks of 4 need; the
        // reversible wavelet's anywhere.
        {"lossy grey, 8 resolutions, code blocks of 4", cb4(true), 1, true, 0, false},
        {"lossless grey, 8 resolutions, code blocks of 4", cb4(false), 1, true, 0},
        // Rows of 127, 131 and 137 on the grid start together once in more
        // rows than bands are aligned on: the whole image is decoded, once.
        {"rows subsampled by 127, 131 and 137",
         {kWidth, kHeight, {plane(8), plane(9, 1, 127), plane(10, 1, 131), plane(12, 1, 137)}, false}, 4, true, 0,
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string data = EncodeJPX(c.layout);
        if (c.cut != 0) data.resize(data.size() * 2 / 3);
        const std::string whole = Decode(data, c.components, 8, c.raw);
        const size_t row = size_t(kWidth) * size_t(c.components);
        ASSERT_EQ(whole.size(), row * kHeight);
        for (uint32_t band : {0u, 70u}) {
            for (uint32_t first : {0u, 1u, 37u, 101u, 229u}) {
                SCOPED_TRACE(testing::Message() << "bands of " << band << " rows, from row " << first);
                JPXDecode f(InputOf(data), c.components, 8, c.raw);
                const uint64_t limit = f.HeldBytes() + band * row;
                if (band != 0) f.LimitHeldBytes(limit);
                EXPECT_EQ(Filters::PassOverBytes(f, first * row), first * row);
                EXPECT_EQ(f.Count(), first * row);
                EXPECT_EQ(FirstDifference(ReadAll(f), whole.substr(first * row)), -1);
                if (band != 0 && c.within_limit) {
                    EXPECT_LE(f.HeldBytes(), limit);
                }
            }
        }
    }
}

TEST(JPXDecodeTest, BandsOfALargeImageGiveTheRowsOfTheWholeImage) {
    // 1111 x 1453 RGB, lossy and cut short (LossyBandsImage, CutTiledImage).
    // Bands of odd heights, read from the first row and from rows passed
    // over, end in many places.
    constexpr uint32_t kWidth = 1111, kHeight = 1453;
    // Fewer bands of the cut image: TiledDataCutShortDecodeAlikeInBandsOfEveryHeight
    // tries more.
    const struct {
        const char* name;
        std::string data;
        std::vector<uint32_t> bands;
        std::vector<uint32_t> firsts;
    } cases[] = {
        {"lossy, 8 resolutions, code blocks of 16", LossyBandsImage(), {64, 71, 97, 131, 203}, {0, 29}},
        {"cut at half, tiles of 300 x 257", CutTiledImage(), {131, 0}, {29, 700}},
    };
    const size_t row = size_t(kWidth) * 3;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string whole = Decode(c.data, 3, 8, false);
        ASSERT_EQ(whole.size(), row * kHeight);
        for (uint32_t band : c.bands) {
            for (uint32_t first : c.firsts) {
                SCOPED_TRACE(testing::Message() << "bands of " << band << " rows, from row " << first);
                JPXDecode f(InputOf(c.data), 3, 8, false);
                if (band != 0) f.LimitHeldBytes(f.HeldBytes() + band * row);
                EXPECT_EQ(Filters::PassOverBytes(f, first * row), first * row);
                const int64_t at = FirstDifference(ReadAll(f), whole.substr(first * row));
                EXPECT_EQ(at, -1) << "row " << first + at / int64_t(row);
            }
        }
    }
}

TEST(JPXDecodeTest, TiledDataCutShortDecodeAlikeInBandsOfEveryHeight) {
    // 301 x 517 RGB in tiles of 100 x 96, cut in many places: inside a
    // tile-part, at a tile-part's end, inside the next one's header, in
    // the first tile. Bands of any height, read from the first row or from
    // rows passed over, give the rows of the whole image (no band fails,
    // rows past the data are the whole image's), and every decoder says
    // where the data end.
    constexpr uint32_t kWidth = 301, kHeight = 517;
    auto layout = [&](bool lossy, bool jp2) {
        JPXLayout l{kWidth, kHeight, PhotoLikePlanes(kWidth, kHeight), jp2, OPJ_CLRSPC_SRGB, true, lossy, 4, 100};
        l.tile_height = 96;
        return l;
    };
    const size_t row = size_t(kWidth) * 3;
    for (const bool lossy : {false, true}) {
        for (const bool jp2 : {false, true}) {
            const std::string data = EncodeJPX(layout(lossy, jp2));
            // The tile-parts' starts, where the data may end between them
            // or inside a header.
            std::vector<size_t> sot;
            for (size_t i = data.find("\xFF\x90"); i != std::string::npos; i = data.find("\xFF\x90", i + 1))
                sot.push_back(i);
            ASSERT_GE(sot.size(), 12u);
            for (const size_t cut : {data.size() * 4 / 5, data.size() / 2, sot[9], sot[9] + 7, sot[1] - 50}) {
                SCOPED_TRACE(testing::Message() << (lossy ? "lossy" : "lossless") << (jp2 ? " JP2" : " codestream")
                                                << ", cut at " << cut << " of " << data.size());
                const std::string part = data.substr(0, cut);
                const std::string whole = Decode(part, 3, 8, false);
                ASSERT_EQ(whole.size(), row * kHeight);
                for (const uint32_t band : {64u, 97u, 150u}) {
                    for (const uint32_t first : {0u, 29u, 200u}) {
                        SCOPED_TRACE(testing::Message() << "bands of " << band << " rows, from row " << first);
                        JPXDecode f(InputOf(part), 3, 8, false);
                        f.LimitHeldBytes(f.HeldBytes() + band * row);
                        EXPECT_EQ(Filters::PassOverBytes(f, first * row), first * row);
                        const int64_t at = FirstDifference(ReadAll(f), whole.substr(first * row));
                        EXPECT_EQ(at, -1) << "row " << first + at / int64_t(row);
                        // Never more than a band's rows and the data, or
                        // the whole image where a band meets the tile cut
                        // short (OpenJPEG does not decode an area of it
                        // safely).
                        EXPECT_LE(f.HeldBytes(), part.size() + 2 + std::max(2 * (band + 64) * row, whole.size() + row));
                        EXPECT_NE(f.GetLeftOut().find("the data end"), std::string::npos) << f.GetLeftOut();
                    }
                }
            }
            JPXDecode intact(InputOf(data), 3, 8, false);
            EXPECT_EQ(ReadAll(intact).size(), row * kHeight);
            EXPECT_EQ(intact.GetLeftOut(), "");
        }
    }
}

TEST(JPXDecodeTest, DataThatLackNothingButTheirEndMarkerAreWhole) {
    // A raw codestream, in 16 tiles and in one: its last tile-part's length
    // given as 0 ("to the end of the codestream") with a byte past the end
    // marker (a /Length that counts an end of line), and without its end
    // marker, every tile there. Each decodes to the intact image's rows,
    // whole and in bands, says nothing is missing and is never held whole.
    constexpr uint32_t kSide = 256;
    const size_t row = size_t(kSide) * 3;
    for (const uint32_t tile : {64u, 0u}) {
        const std::string data =
            EncodeJPX({kSide, kSide, PhotoLikePlanes(kSide, kSide), false, OPJ_CLRSPC_SRGB, true, false, 4, tile});
        const std::string intact = Decode(data, 3, 8, false);
        ASSERT_EQ(intact.size(), row * kSide);
        std::string to_end = data;
        to_end.replace(TileParts(data).back() + 6, 4, std::string(4, '\0'));
        const struct {
            const char* name;
            std::string data;
        } cases[] = {{"last length 0", to_end},
                     {"last length 0, a byte past the end marker", to_end + "\n"},
                     {"no end marker", data.substr(0, data.size() - 2)}};
        for (const auto& c : cases) {
            SCOPED_TRACE(testing::Message() << (tile ? "16 tiles, " : "one tile, ") << c.name);
            JPXDecode whole(InputOf(c.data), 3, 8, false);
            EXPECT_EQ(FirstDifference(ReadAll(whole), intact), -1);
            EXPECT_EQ(whole.GetLeftOut(), "");
            for (const uint32_t first : {0u, 29u}) {
                SCOPED_TRACE(testing::Message() << "bands of 40 rows from row " << first);
                JPXDecode f(InputOf(c.data), 3, 8, false);
                f.LimitHeldBytes(f.HeldBytes() + 40 * row);
                EXPECT_EQ(Filters::PassOverBytes(f, first * row), first * row);
                uint64_t held = 0;
                std::string rows;
                for (std::string some; !(some = ReadN(f, 20 * row)).empty();) {
                    rows += some;
                    held = std::max(held, f.HeldBytes());
                }
                EXPECT_EQ(FirstDifference(rows, intact.substr(first * row)), -1);
                EXPECT_EQ(f.GetLeftOut(), "");
                EXPECT_LT(held, c.data.size() + 2 + intact.size() / 2);
            }
        }
    }
}

TEST(JPXDecodeTest, ReadImageInfoReadsJp2HeadersOnly) {
    auto wide = MakeComponent(5, 2, [](uint32_t x, uint32_t) { return x; }, 12);
    const std::string jp2 = EncodeJPX({5, 2, {wide, wide, wide}, true, OPJ_CLRSPC_SRGB});
    int32_t w = 0, h = 0, n = 0, bits = 0;
    auto f = InputOf(jp2);
    ASSERT_TRUE(Filters::JPXReadImageInfo(*f, w, h, n, bits));
    EXPECT_EQ(w, 5);
    EXPECT_EQ(h, 2);
    EXPECT_EQ(n, 3);
    EXPECT_EQ(bits, 12);

    const std::string codestream = EncodeJPX({5, 2, {wide}, false});
    for (const std::string& data : {codestream, std::string("not a jpeg 2000 file at all"), std::string()}) {
        auto in = InputOf(data);
        EXPECT_FALSE(Filters::JPXReadImageInfo(*in, w, h, n, bits));
    }
}

} // namespace
} // namespace test
} // namespace vqz
