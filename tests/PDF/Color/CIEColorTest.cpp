// CalGray, CalRGB and Lab against their formulas, and Lab through the engine.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "PDF/Color/ColorSpaceImpl.h"
#include "PDF/Color/ColorTestUtil.h"

namespace vqz::PDF {
namespace {

using namespace testing;

// Parses calibrated and Lab spaces from PDF text, converts single colours and byte rows through
// ColorSpace, and compares the results with numbers worked out by hand. The engine kind is
// process-wide state, so each test that converts first declares an EngineKind: kind 2 leaves the
// built-in formulas to do the work, kind 0 brings in the engine. Formula results are held to tight
// tolerances, most engine results to a few byte steps. The row test takes the single-colour
// conversion as its reference, so it leans on the formula test.
TEST(CIEColor, FormulasWithoutAnEngine) {
    EngineKind none(2);
    SDF::SDFDoc doc;
    // Without a Gamma entry the exponent is 1, and the linear value is then encoded with a square
    // root: 0.25 stays 0.25 and comes out as 0.5.
    const ColorSpace gray1 = SpaceOf(doc, "[/CalGray << /WhitePoint [0.9505 1.0 1.089] >>]");
    const ColorSpace gray22 =
        SpaceOf(doc, "[/CalGray << /WhitePoint [0.9505 1.0 1.089] /Gamma 2.2 >>]");
    // Gamma and Matrix are both left to their defaults, so the components act as X, Y and Z
    // themselves. The blue of pure X is 0.0612 before the root and about 0.2474 after it.
    const ColorSpace rgb_identity = SpaceOf(doc, "[/CalRGB << /WhitePoint [1 1 1] >>]");
    // Matrix lists the X, Y, Z of each component in turn. Full components add up to the white
    // point (X: 0.4124 + 0.3576 + 0.1805 = 0.9505), which is why {1, 1, 1} must give white.
    const ColorSpace rgb_gamma = SpaceOf(
        doc, "[/CalRGB << /WhitePoint [0.9505 1 1.089] /BlackPoint [0 0 0] /Gamma [2 2 2]"
             " /Matrix [0.4124 0.2126 0.0193 0.3576 0.7152 0.1192 0.1805 0.0722 0.9505] >>]");
    const ColorSpace lab = SpaceOf(doc, "[/Lab << /WhitePoint [0.9505 1.0 1.089] >>]");
    // Linear RGB of pure X under a white point of (1, 1, 1): R over-range,
    // G negative, B 0.055643 / 0.908846 before the square root.
    const double x_blue = std::sqrt(0.055643 / (0.055643 - 0.204026 + 1.057229));
    const double grey22 = std::sqrt(std::pow(0.5, 2.2));
    // L* 50 gives (50 + 16) / 116 = 0.569, cubed 0.1842, root about 0.4292. With a* and b* at 0
    // the three channels are equal, and in CMYK the remainder 0.5708 is all black.
    const double lab50 = std::sqrt(std::pow(66.0 / 116.0, 3));
    struct Case {
        const ColorSpace* cs;
        Model to;
        std::vector<double> in, want;
    } cases[] = {
        {&gray1, e_to_rgb, {1}, {1, 1, 1}},
        {&gray1, e_to_rgb, {0}, {0, 0, 0}},
        {&gray1, e_to_rgb, {0.25}, {0.5, 0.5, 0.5}},
        {&gray1, e_to_rgb, {1.5}, {1, 1, 1}},  // limited to 1 first
        {&gray22, e_to_rgb, {0.5}, {grey22, grey22, grey22}},
        {&gray1, e_to_gray, {0.25}, {0.5}},
        {&gray1, e_to_cmyk, {0.25}, {0, 0, 0, 0.5}},
        {&rgb_identity, e_to_rgb, {1, 1, 1}, {1, 1, 1}},
        {&rgb_identity, e_to_rgb, {1, 0, 0}, {1, 0, x_blue}},
        {&rgb_identity, e_to_rgb, {0, 0, 0}, {0, 0, 0}},
        {&rgb_gamma, e_to_rgb, {1, 1, 1}, {1, 1, 1}},
        {&rgb_gamma, e_to_gray, {1, 1, 1}, {1}},
        {&rgb_gamma, e_to_gray, {0.2, 0.4, 0.6}, {0.299 * 0.2 + 0.587 * 0.4 + 0.114 * 0.6}},
        // Without the engine CMYK comes from the samples themselves.
        {&rgb_gamma, e_to_cmyk, {0.9, 0.5, 0.2}, {0, 0.4, 0.7, 0.1}},
        {&lab, e_to_rgb, {100, 0, 0}, {1, 1, 1}},
        {&lab, e_to_rgb, {0, 0, 0}, {0, 0, 0}},
        {&lab, e_to_rgb, {50, 0, 0}, {lab50, lab50, lab50}},
        {&lab, e_to_gray, {50, 0, 0}, {lab50}},
        {&lab, e_to_cmyk, {50, 0, 0}, {0, 0, 0, 1 - lab50}},
        {&lab, e_to_rgb, {150, 0, 0}, {1, 1, 1}},  // L* limited to 100
    };
    for (const auto& c : cases)
        ExpectNear(Convert(*c.cs, c.to, c.in), c.want, 1e-6,
                   "type " + std::to_string(c.cs->GetType()) + " to " + std::to_string(c.to));

    // An a* beyond the Range converts as the Range's end.
    ExpectNear(Convert(lab, e_to_rgb, {60, 250, -30}), Convert(lab, e_to_rgb, {60, 100, -30}), 1e-12,
               "a* limited");
}

TEST(CIEColor, ParametersAndRanges) {
    SDF::SDFDoc doc;
    const ColorSpace lab =
        SpaceOf(doc, "[/Lab << /WhitePoint [0.9505 1.0 1.089] /Range [-128 127 -128 127] >>]");
    EXPECT_EQ(lab.GetType(), ColorSpace::e_lab);
    EXPECT_EQ(lab.GetComponentNum(), 3);
    std::vector<double> low, range;
    // The second vector receives spans, not upper ends: 127 - (-128) = 255 for a* and b*. L* runs
    // 0 to 100 whatever Range says.
    lab.InitComponentRanges(low, range);
    EXPECT_EQ(low, (std::vector<double>{0, -128, -128}));
    EXPECT_EQ(range, (std::vector<double>{100, 255, 255}));

    const ColorSpace cal_gray = SpaceOf(doc, "[/CalGray << /WhitePoint [1 1 1] >>]");
    EXPECT_EQ(cal_gray.GetType(), ColorSpace::e_cal_gray);
    // The vectors still hold three Lab entries; the call has to replace them, not append or
    // overwrite in part.
    cal_gray.InitComponentRanges(low, range);
    EXPECT_EQ(low, (std::vector<double>{0}));
    EXPECT_EQ(range, (std::vector<double>{1}));

    // WhitePoint is required; a short or non-numeric array is the object
    // layer's error.
    const auto missing = Thrown([&] { SpaceOf(doc, "[/CalRGB << /Gamma [1 1 1] >>]"); });
    EXPECT_EQ(missing.GetMessage(), "The dictionary does not contain required key: WhitePoint");
    EXPECT_THROW(SpaceOf(doc, "[/CalRGB << /WhitePoint [1 1] >>]"), Common::Exception);
    EXPECT_THROW(SpaceOf(doc, "[/Lab << /WhitePoint [1 1 /x] >>]"), Common::Exception);
    // A bare name has no dictionary beside it, so there is nowhere to take the required WhitePoint
    // from.
    EXPECT_THROW(SpaceOf(doc, "/CalGray"), Common::Exception);
}

TEST(CIEColor, LabRowsSpreadBytesOverTheRange) {
    EngineKind none(2);
    SDF::SDFDoc doc;
    const ColorSpace lab = SpaceOf(doc, "[/Lab << /WhitePoint [0.9505 1.0 1.089] >>]");
    const std::vector<uint8_t> row = {255, 128, 128, 0, 128, 0};
    const double mid = 200 * 128 / 255.0 - 100;  // a* and b* of byte 128
    // The factor is 100 / 255 cut short, so byte 255 is L* 100 up to rounding. Byte 128 lands on
    // 0.392 rather than 0, and byte 0 on the low end, -100.
    const std::vector<std::vector<double>> lab_values = {{255 * 0.39215686274509, mid, mid}, {0, mid, -100}};
    const auto rgb = ConvertRow(lab, e_to_rgb, row, 2);
    const auto grey = ConvertRow(lab, e_to_gray, row, 2);
    for (size_t px = 0; px < 2; ++px) {
        const auto want = Convert(lab, e_to_rgb, lab_values[px]);
        // Rows truncate to bytes; the 1e-9 keeps a product a hair below a whole number from
        // dropping to the next lower byte.
        for (size_t i = 0; i < 3; ++i)
            EXPECT_EQ(rgb[3 * px + i], static_cast<uint8_t>(255 * want[i] + 1e-9)) << px << " " << i;
        // The row to grey reads the bytes as L*, a*, b* too.
        EXPECT_EQ(grey[px], static_cast<uint8_t>(255 * Convert(lab, e_to_gray, lab_values[px])[0] + 1e-9));
    }
    // An absolute bound, so that the row and the single conversion cannot agree on a wrong value
    // for near-white.
    EXPECT_GE(grey[0], 253);
}

TEST(CIEColor, LabThroughTheEngine) {
    EngineKind lcms(0);
    SDF::SDFDoc doc;
    const ColorSpace lab = SpaceOf(doc, "[/Lab << /WhitePoint [0.9642 1.0 0.8249] >>]");
    // Both ranges contain a* 40 and b* -20, so no limiting hides a difference when the two spaces
    // are compared.
    const ColorSpace wide =
        SpaceOf(doc, "[/Lab << /WhitePoint [0.9642 1.0 0.8249] /Range [-128 127 -128 127] >>]");
    ExpectNear(Convert(lab, e_to_rgb, {100, 0, 0}), {1, 1, 1}, 2.5 / 255, "white");
    ExpectNear(Convert(lab, e_to_rgb, {0, 0, 0}), {0, 0, 0}, 2.5 / 255, "black");
    // Mid grey: L* 50 is sRGB 119.
    ExpectNear(Convert(lab, e_to_rgb, {50, 0, 0}), {119 / 255.0, 119 / 255.0, 119 / 255.0}, 3.0 / 255,
               "grey");
    // A colour converts alike whatever Range the space declares.
    ExpectNear(Convert(lab, e_to_rgb, {50, 40, -20}), Convert(wide, e_to_rgb, {50, 40, -20}), 1e-12,
               "range independent");
    // Only the order of the channels is checked, since the engine's exact values for a saturated
    // colour are not fixed here.
    const auto red = Convert(lab, e_to_rgb, {50, 60, 40});
    EXPECT_GT(red[0], red[1] + 0.3);
    const auto cmyk = Convert(lab, e_to_cmyk, {100, 0, 0});
    for (double v : cmyk) EXPECT_LT(v, 0.05);
    EXPECT_NEAR(Convert(lab, e_to_gray, {100, 0, 0})[0], 1, 2.5 / 255);
}

} // namespace
} // namespace vqz::PDF
