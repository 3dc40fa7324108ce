// The image sample converters: every output model over colour spaces,
// depths, Decode arrays and colour keys, byte for byte.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "Common/ColorValue.h"
#include "PDF/Color/ColorSpace.h"
#include "PDF/Color/ColorSpaceImpl.h"
#include "PDF/ElementTestUtil.h"
#include "PDF/Image/Image2CMYK.h"
#include "PDF/Image/Image2CMYKA.h"
#include "PDF/Image/Image2DeviceN.h"
#include "PDF/Image/Image2RGB.h"
#include "PDF/Image/Image2RGBA.h"
#include "PDF/Image/ImageByteNormalizer.h"
#include "PDF/Image/ImageTestSupport.h"
#include "SDF/Obj.h"

namespace vqz::PDF {
namespace {

using testing::Bytes;
using testing::Drain;
using testing::Raw;
using testing::Source;

// Feeds small hand-built sample strings through the image converters and compares the drained
// bytes with worked-out results. The fixture's Make turns textual colour space, Decode and key
// objects into a converter for the chosen output model, and Drain empties it. A case table covers
// ordinary conversions; separate tests cover masks, Lab, setup errors, source length, refill sizes
// and one-byte windows. The last test checks the sample normalizer on its own, without Make.
enum Out { e_rgb, e_bgr, e_cmyk, e_rgba, e_bgra, e_cmyka, e_devicen };

// Google Test builds a fresh fixture, and so a fresh document, for each test.
class Converters : public ::testing::Test {
protected:
    // Empty text yields a null object, which is how a case says that it has no Decode array or no
    // key.
    SDF::Obj* Obj(const std::string& text) {
        return text.empty() ? nullptr : testing::AddObj(m_doc, text);
    }
    ColorSpace Space(const std::string& text) { return ColorSpace(Obj(text)); }

    // A converter of `out` over `samples`; `window` bytes per source window
    // (0: all at once).
    std::unique_ptr<Filters::Filter> Make(Out out, const std::string& cs, int width, int rows, int bits,
                                          const std::string& decode, const std::string& key,
                                          const std::string& samples, uint64_t window = 0, bool mask = false) {
        const ColorSpace space = cs.empty() ? ColorSpace() : Space(cs);
        // Samples per pixel as stored in the source: an Indexed pixel is one index however many
        // components its base has. The mask flag is tested first, so the empty space of a mask is
        // not asked for a count.
        const int comps = mask ? 1 : (space.GetType() == ColorSpace::e_indexed ? 1 : space.GetComponentNum());
        SDF::Obj* d = Obj(decode);
        SDF::Obj* k = Obj(key);
        auto src = Source(samples, window);
        // Only the converters with an alpha output and the DeviceN one take the key; for e_rgb,
        // e_bgr and e_cmyk it is dropped.
        switch (out) {
        case e_rgb: return std::make_unique<Image2RGB>(width, rows, bits, comps, mask, space, d, std::move(src));
        case e_bgr: return std::make_unique<Image2BGR>(width, rows, bits, comps, mask, space, d, std::move(src));
        case e_cmyk: return std::make_unique<Image2CMYK>(width, rows, bits, comps, mask, space, d, std::move(src));
        case e_rgba:
            return std::make_unique<Image2RGBA>(width, rows, bits, comps, mask, space, d, std::move(src), k);
        case e_bgra:
            return std::make_unique<Image2BGRA>(width, rows, bits, comps, mask, space, d, std::move(src), k);
        case e_cmyka:
            return std::make_unique<Image2CMYKA>(width, rows, bits, comps, mask, space, d, std::move(src), k);
        case e_devicen:
            return std::make_unique<Image2DeviceN>(width, rows, bits, comps, mask, space, d, std::move(src), k);
        }
        return nullptr;
    }

    SDF::SDFDoc m_doc;
};

// One row of ConvertTable: the arguments for Make and the exact bytes that must come out.
struct Case {
    const char* what;
    Out out;
    const char* cs;
    int width;
    int rows;
    int bits;
    const char* decode;
    const char* key;
    std::string samples;
    std::vector<uint8_t> expected;
};

// Hival 2 gives three entries, red, green and blue, so an 8-bit sample of 3 or more lies outside
// the palette.
const char* kIndexedRGB = "[/Indexed /DeviceRGB 2 <FF0000 00FF00 0000FF>]";
// Sixteen greys where entry i is i * 17, so every 4-bit index is in range: index 8 gives 0x88.
const char* kIndexedGray16 = "[/Indexed /DeviceGray 15 <00112233445566778899AABBCCDDEEFF>]";
// A minimum and maximum for each component. The pixel 5, 5, 5 lies inside all three ranges and is
// masked; 5, 20, 5 fails on the second and stays opaque.
const char* kKeyRGB = "[0 10 0 10 0 10]";

// Packed samples are read from the high bits down: in the 2-bit row 0x1B is 00 01 10 11, or greys
// 0, 85, 170, 255, which become black ink 255, 170, 85, 0. From RGB, black is 255 minus the
// largest component and is taken out of the other inks: 5, 20, 5 gives 15, 0, 15 and black 235.
TEST_F(Converters, ConvertTable) {
    // Key ranges are in unscaled sample units: in the 4-bit RGB row a blue of 15 matches the range
    // 15 15, though the same sample is written as 255 in the pixel that stays. An undecoded index
    // past hival comes out black, but under Decode [255 0] sample 0 becomes 255 and comes out as
    // the last entry, blue.
    const std::vector<Case> cases = {
        {"1-bit grey: 0 black, 1 white", e_rgb, "/DeviceGray", 4, 1, 1, "", "", Raw({0xA0}),
         Bytes({255, 255, 255, 0, 0, 0, 255, 255, 255, 0, 0, 0})},
        {"1-bit grey, Decode [1 0]", e_rgb, "/DeviceGray", 4, 1, 1, "[1 0]", "", Raw({0xA0}),
         Bytes({0, 0, 0, 255, 255, 255, 0, 0, 0, 255, 255, 255})},
        {"2-bit grey to CMYK: black ink only", e_cmyk, "/DeviceGray", 4, 1, 2, "", "", Raw({0x1B}),
         Bytes({0, 0, 0, 255, 0, 0, 0, 170, 0, 0, 0, 85, 0, 0, 0, 0})},
        {"4-bit RGB of odd width drops the padding nibble", e_rgb, "/DeviceRGB", 1, 2, 4, "", "",
         Raw({0xF0, 0x8C, 0x0F, 0x0C}), Bytes({255, 0, 136, 0, 255, 0})},
        {"BGR swaps the first and third byte", e_bgr, "/DeviceRGB", 1, 2, 4, "", "", Raw({0xF0, 0x8C, 0x0F, 0x0C}),
         Bytes({136, 0, 255, 0, 255, 0})},
        {"16-bit RGB keeps the high bytes", e_rgb, "/DeviceRGB", 1, 1, 16, "", "",
         Raw({0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC}), Bytes({0x12, 0x56, 0x9A})},
        {"16-bit grey takes the general path", e_rgb, "/DeviceGray", 2, 1, 16, "", "", Raw({0x80, 0xFF, 0x01, 0x00}),
         Bytes({0x80, 0x80, 0x80, 0x01, 0x01, 0x01})},
        {"Decode shorter than the components: the rest keep their ranges", e_rgb, "/DeviceRGB", 1, 1, 8, "[1 0]",
         "", Raw({0x00, 0x40, 0x80}), Bytes({255, 0x40, 0x80})},
        {"RGB Decode inverts every component", e_cmyk, "/DeviceRGB", 1, 1, 8, "[1 0 1 0 1 0]", "",
         Raw({255, 255, 255}), Bytes({0, 0, 0, 255})},
        {"Indexed: samples beyond hival are black", e_rgb, kIndexedRGB, 4, 1, 8, "", "", Raw({0, 1, 2, 3}),
         Bytes({255, 0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0})},
        {"Indexed to CMYK: beyond hival is black ink", e_cmyk, kIndexedRGB, 2, 1, 8, "", "", Raw({1, 200}),
         Bytes({255, 0, 255, 0, 0, 0, 0, 255})},
        {"Indexed Decode [0 255] keeps indices", e_rgb, kIndexedRGB, 2, 1, 8, "[0 255]", "", Raw({2, 0}),
         Bytes({0, 0, 255, 255, 0, 0})},
        {"Indexed Decode [255 0] inverts indices within the palette", e_rgb, kIndexedRGB, 3, 1, 8, "[255 0]", "",
         Raw({255, 254, 0}), Bytes({255, 0, 0, 0, 255, 0, 0, 0, 255})},
        {"4-bit Indexed over grey", e_rgb, kIndexedGray16, 3, 1, 4, "", "", Raw({0x0F, 0x80}),
         Bytes({0, 0, 0, 0xFF, 0xFF, 0xFF, 0x88, 0x88, 0x88})},
        {"CMYK copies through CMYK", e_cmyk, "/DeviceCMYK", 1, 1, 8, "", "", Raw({1, 2, 3, 4}), Bytes({1, 2, 3, 4})},
        {"colour key masks pixels whose samples all lie in the key", e_rgba, "/DeviceRGB", 2, 1, 8, "", kKeyRGB,
         Raw({5, 5, 5, 5, 20, 5}), Bytes({0, 0, 0, 0, 5, 20, 5, 255})},
        {"BGRA", e_bgra, "/DeviceRGB", 2, 1, 8, "", kKeyRGB, Raw({5, 5, 5, 5, 20, 30}),
         Bytes({0, 0, 0, 0, 30, 20, 5, 255})},
        {"CMYKA: a keyed-out pixel is white paper", e_cmyka, "/DeviceRGB", 2, 1, 8, "", kKeyRGB,
         Raw({5, 5, 5, 5, 20, 5}), Bytes({255, 255, 255, 255, 0, 15, 0, 15, 235, 255})},
        {"CMYKA of CMYK without key copies and is opaque", e_cmyka, "/DeviceCMYK", 1, 1, 8, "", "",
         Raw({1, 2, 3, 4}), Bytes({1, 2, 3, 4, 255})},
        {"a key of the wrong size is ignored", e_rgba, "/DeviceRGB", 1, 1, 8, "", "[0 10 0 10 0]", Raw({5, 5, 5}),
         Bytes({5, 5, 5, 255})},
        {"key on 1-bit grey compares raw samples", e_rgba, "/DeviceGray", 3, 1, 1, "", "[1 1]", Raw({0x40}),
         Bytes({0, 0, 0, 255, 0, 0, 0, 0, 0, 0, 0, 255})},
        {"key on 4-bit RGB compares the widened samples", e_rgba, "/DeviceRGB", 2, 1, 4, "", "[0 1 0 1 15 15]",
         Raw({0x01, 0xF2, 0x1F}), Bytes({0, 0, 0, 0, 34, 17, 255, 255})},
        {"Indexed key compares the index", e_rgba, kIndexedRGB, 2, 1, 8, "", "[1 1]", Raw({1, 2}),
         Bytes({0, 0, 0, 0, 0, 0, 255, 255})},
        {"a longer key counts with its first two numbers per component (six on an Indexed image)", e_rgba,
         kIndexedRGB, 2, 1, 8, "", "[1 1 0 0 0 0]", Raw({1, 2}), Bytes({0, 0, 0, 0, 0, 0, 255, 255})},
        {"a longer RGB key drops the numbers after the sixth", e_rgba, "/DeviceRGB", 2, 1, 8, "",
         "[0 10 0 10 0 10 255]", Raw({5, 5, 5, 5, 20, 5}), Bytes({0, 0, 0, 0, 5, 20, 5, 255})},
        {"DeviceN of 1-bit Indexed over CMYK: palette rows", e_devicen,
         "[/Indexed /DeviceCMYK 1 <00FF8000 10203040>]", 2, 1, 1, "", "", Raw({0x40}),
         Bytes({0x00, 0xFF, 0x80, 0x00, 0x10, 0x20, 0x30, 0x40})},
        {"DeviceN grey with Decode", e_devicen, "/DeviceGray", 2, 1, 8, "[1 0]", "", Raw({0, 200}), Bytes({255, 55})},
        {"DeviceN with key appends alpha", e_devicen, "/DeviceRGB", 2, 1, 8, "", kKeyRGB, Raw({5, 5, 5, 9, 20, 30}),
         Bytes({0, 0, 0, 0, 9, 20, 30, 255})},
        {"DeviceN of RGB without Decode or key copies", e_devicen, "/DeviceRGB", 1, 1, 8, "", "", Raw({9, 20, 30}),
         Bytes({9, 20, 30})},
    };
    for (const Case& c : cases) {
        auto conv = Make(c.out, c.cs, c.width, c.rows, c.bits, c.decode, c.key, c.samples);
        EXPECT_EQ(Drain(*conv), c.expected) << c.what;
    }
}

// 0x50 holds the samples 0, 1, 0, 1. The mask flag makes the empty colour space acceptable, and
// one byte comes out per pixel.
TEST_F(Converters, ImageMasksDeliverCoverageInDeviceN) {
    // Sample 0 paints (coverage 255), as the one-bit tables have it; with
    // Decode [1 0] the other way round.
    auto plain = Make(e_devicen, "", 4, 1, 1, "", "", Raw({0x50}), 0, true);
    EXPECT_EQ(Drain(*plain), Bytes({255, 0, 255, 0}));
    auto inverted = Make(e_devicen, "", 4, 1, 1, "[1 0]", "", Raw({0x50}), 0, true);
    EXPECT_EQ(Drain(*inverted), Bytes({0, 255, 0, 255}));
}

TEST_F(Converters, LabKeepsNegativeAAndBWithAlpha) {
    const char* lab = "[/Lab << /WhitePoint [0.9505 1 1.089] /Range [-128 127 -128 127] >>]";
    // Maps a byte s to L* = s * 100 / 255 and to a* or b* = s - 128. The first pixel, 128, 0, 255,
    // is therefore about L* 50.2, a* -128, b* 127.
    const char* decode = "[0 100 -128 127 -128 127]";
    const std::string px = Raw({128, 0, 255, 200, 40, 60});
    auto rgb = Make(e_rgb, lab, 2, 1, 8, decode, "", px);
    // The key matches only an all-zero pixel, so neither pixel is masked and the colours stay
    // comparable, yet a key is present.
    auto rgba = Make(e_rgba, lab, 2, 1, 8, decode, "[0 0 0 0 0 0]", px);
    const std::vector<uint8_t> a = Drain(*rgb);
    const std::vector<uint8_t> b = Drain(*rgba);
    ASSERT_EQ(a.size(), 6u);
    ASSERT_EQ(b.size(), 8u);
    // The colour as the space gives it for the decoded values.
    ColorValue in{128 * 100 / 255.0, -128.0, 127.0}, out;
    out.Resize(4);
    Space(lab).Convert2RGB(in, out);
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(a[static_cast<size_t>(k)], Color::ComponentToByte(out[static_cast<size_t>(k)])) << k;
        EXPECT_EQ(b[static_cast<size_t>(k)], a[static_cast<size_t>(k)]) << k;
        EXPECT_EQ(b[static_cast<size_t>(4 + k)], a[static_cast<size_t>(3 + k)]) << k;
    }
    // Strong negative a* is green: it must not come out as a grey.
    EXPECT_GT(a[1], a[0]);
}

// Nothing is drained here: construction itself must throw, and where the function is checked, the
// error names the Init of the class concerned.
TEST_F(Converters, SetupErrors) {
    using testing::Thrown;
    auto e = Thrown([&] { Make(e_rgb, kIndexedRGB, 1, 1, 8, "[0 300]", "", Raw({0})); });
    EXPECT_EQ(e.GetMessage(), "Invalid image decode array");
    EXPECT_EQ(e.GetFunction(), "vqz::PDF::Image2RGB::Init");
    e = Thrown([&] { Make(e_devicen, kIndexedRGB, 1, 1, 8, "[-1 2]", "", Raw({0})); });
    EXPECT_EQ(e.GetMessage(), "Invalid image decode array");
    EXPECT_EQ(e.GetFunction(), "vqz::PDF::Image2DeviceN::Init");
    // Built directly because Make derives the component count from the space and so cannot produce
    // this mismatch: here three components with an empty space, further down four with DeviceRGB.
    e = Thrown([&] { Image2CMYK(1, 1, 8, 3, false, ColorSpace(), nullptr, Source("abc")); });
    EXPECT_EQ(e.GetMessage(), "Bad cs");
    EXPECT_EQ(e.GetFunction(), "vqz::PDF::Image2CMYK::Init");
    e = Thrown([&] { Image2RGB(1, 1, 8, 4, false, Space("/DeviceRGB"), nullptr, Source("abcd")); });
    EXPECT_EQ(e.GetMessage(), "Bad cs");
}

TEST_F(Converters, ShortSourcesAndOutputLimits) {
    // Two pixels asked for, one and a half delivered: the half pixel's
    // missing samples read as 0, and nothing more comes.
    auto rgb = Make(e_bgr, "/DeviceRGB", 2, 1, 8, "", "", Raw({1, 2, 3, 4, 5}));
    EXPECT_EQ(Drain(*rgb), Bytes({3, 2, 1, 0, 5, 4}));
    // Never more than width x rows pixels, whatever the source holds.
    auto gray = Make(e_cmyk, "/DeviceGray", 2, 1, 8, "", "", Raw({0, 0, 0, 0, 0}));
    EXPECT_EQ(Drain(*gray).size(), 8u);
    // Two of three pixels are delivered. The third has no sample at all, so it is left out, not
    // filled with zeros: 2 x 4 = 8 bytes.
    auto table = Make(e_rgba, kIndexedRGB, 3, 1, 8, "", "", Raw({0, 1}));
    EXPECT_EQ(Drain(*table).size(), 8u);
}

// The two sizes together pin the refill limit at 4095 bytes: with 4096 a 1024th CMYK pixel would
// fit, and with 4094 the 1365th RGB pixel would not. With 3000 samples the source does not run out
// first.
TEST_F(Converters, TablePathBuffersWholePixelsPerRefill) {
    // 1023 CMYK pixels a refill (4092 bytes), 1365 RGB pixels.
    const std::string samples(3000, '\x01');
    auto cmyk = Make(e_cmyk, "/DeviceGray", 3000, 1, 8, "", "", samples);
    EXPECT_EQ(cmyk->Size(), 4092u);
    auto rgb = Make(e_rgb, "/DeviceGray", 3000, 1, 8, "", "", samples);
    EXPECT_EQ(rgb->Size(), 4095u);
}

// With one-byte windows, 16-bit samples and multi-component pixels straddle window borders, so
// partial pixels must be carried over. The output must equal that of the same samples given in one
// piece.
TEST_F(Converters, WindowsOfOneByteGiveTheSameRows) {
    struct Setup {
        Out out;
        const char* cs;
        int bits;
        const char* decode;
        const char* key;
    };
    const std::vector<Setup> setups = {
        {e_bgr, "/DeviceRGB", 8, "", ""},
        {e_bgr, "/DeviceRGB", 4, "[1 0 0 1 0.5 1]", ""},
        {e_cmyk, "/DeviceRGB", 16, "", ""},
        {e_rgb, "/DeviceGray", 2, "[1 0]", ""},
        {e_cmyk, kIndexedGray16, 4, "", ""},
        {e_bgra, "/DeviceRGB", 8, "", "[0 100 0 255 50 200]"},
        {e_cmyka, kIndexedRGB, 1, "", "[1 1]"},
        {e_devicen, "/DeviceCMYK", 8, "[1 0 1 0 1 0 1 0]", ""},
        {e_devicen, kIndexedRGB, 2, "", "[0 0]"},
    };
    const int width = 37, rows = 5;
    for (const Setup& s : setups) {
        const ColorSpace cs = Space(s.cs);
        const int comps = cs.GetType() == ColorSpace::e_indexed ? 1 : cs.GetComponentNum();
        // The division rounds each row up to whole bytes before multiplying by the rows. For 4-bit
        // RGB, 37 x 3 x 4 = 444 bits, or 56 bytes a row and 280 in all.
        const std::string samples = vqz::test::Pattern(static_cast<size_t>((width * comps * s.bits + 7) / 8 * rows));
        auto whole = Make(s.out, s.cs, width, rows, s.bits, s.decode, s.key, samples);
        auto trickle = Make(s.out, s.cs, width, rows, s.bits, s.decode, s.key, samples, 1);
        const std::vector<uint8_t> expected = Drain(*whole);
        // Guards against two empty outputs passing as equal.
        EXPECT_FALSE(expected.empty()) << s.cs;
        EXPECT_EQ(Drain(*trickle, 1), expected) << s.cs << " " << s.bits;
    }
}

// With the last argument true, samples are scaled to 0-255, here by 255 / 3 = 85; with false they
// keep their values. 0x1B yields 0, 1, 2 and 0xE4 yields 3, 2, 1.
TEST(ImageByteNormalizer, WidensPackedSamplesPerRow) {
    // Three 2-bit samples a row: the fourth pair of every byte is padding.
    ImageByteNormalizer scaled(Source(Raw({0x1B, 0xE4})), 3, 1, 2, true);
    EXPECT_EQ(Drain(scaled), Bytes({0, 85, 170, 255, 170, 85}));
    ImageByteNormalizer raw(Source(Raw({0x1B, 0xE4}), 1), 3, 1, 2, false);
    EXPECT_EQ(Drain(raw), Bytes({0, 1, 2, 3, 2, 1}));
    // Only high bytes survive at 16 bits, so the second sample is still delivered although the
    // source ends before its low byte.
    ImageByteNormalizer wide(Source(Raw({0xAB, 0xCD, 0xEF})), 2, 1, 16, true);
    EXPECT_EQ(Drain(wide), Bytes({0xAB, 0xEF}));
    // A depth of 12 bits yields no output instead of an error.
    ImageByteNormalizer odd(Source(Raw({1, 2, 3})), 2, 1, 12, true);
    EXPECT_TRUE(Drain(odd).empty());
}

} // namespace
} // namespace vqz::PDF
