// Device colour conversions with and without the colour-management engine.
#include <gtest/gtest.h>

#include <vector>

#include "CMS/CMSBase.h"
#include "Common/ColorValue.h"
#include "PDF/Color/ColorSpace.h"
#include "PDF/Color/ColorTestUtil.h"
#include "PDF/Resource.h"

namespace vqz::PDF {
namespace {

using namespace testing;

// Converts single colours and byte rows of the three device spaces, first with the engine off,
// where results must match plain formulas, then with it on, where they must equal what the
// engine's own transforms return. The last test covers switching between engine kinds. The kind is
// process-wide, so each test sets it before converting and leaves kind 2 behind for whatever runs
// next.
TEST(DeviceColor, FormulasWithoutAnEngine) {
    EngineKind none(2);
    // Stops the test if an engine is still active, because the expected numbers below belong to
    // the formulas alone.
    ASSERT_EQ(Resource::GetCMS(), nullptr);
    const ColorSpace gray = ColorSpace::CreateDeviceGray();
    const ColorSpace rgb = ColorSpace::CreateDeviceRGB();
    const ColorSpace cmyk = ColorSpace::CreateDeviceCMYK();

    // At the mid-tone every corner weighs 1/16: the mean of each channel's corners.
    const double mid_r = (1 + 0.1373 + 1 + 0.1098 + 0.9255 + 0.1412 + 0.9294 + 0.1333 + 0.1804 +
                          0.2118) / 16;
    // Eleven of the sixteen corners are listed; the others, such as all four inks at full, have 0
    // in this channel and add nothing, yet the divisor stays 16. The result is about 0.259.
    const double mid_g = (1 + 0.1216 + 0.949 + 0.102 + 0.1098 + 0.6784 + 0.0588 + 0.651 +
                          0.0745 + 0.1922 + 0.2119) / 16;
    const double mid_b = (1 + 0.1255 + 0.549 + 0.1412 + 0.9373 + 0.1412 + 0.3137 + 0.5725 +
                          0.0078 + 0.2235) / 16;
    // Grey from CMYK is 1 - K minus the weighted inks: for {0.1, 0.2, 0.3, 0.25} that is 0.75 -
    // 0.0299 - 0.1174 - 0.0342 = 0.5685. CMYK from RGB puts 1 minus the largest channel in K and
    // each channel's distance from the largest in its ink: {0.9, 0.5, 0.2} has K 0.1 and inks 0,
    // 0.4, 0.7.
    struct Case {
        const ColorSpace* cs;
        int to;
        std::vector<double> in, want;
    } cases[] = {
        {&cmyk, 3, {0, 0, 0, 0}, {1, 1, 1}},
        {&cmyk, 3, {0, 0, 0, 1}, {0.1373, 0.1216, 0.1255}},
        {&cmyk, 3, {1, 0, 0, 0}, {0, 0.6784, 0.9373}},
        {&cmyk, 3, {0, 1, 1, 0}, {0.9294, 0.1098, 0.1412}},
        {&cmyk, 3, {1, 1, 1, 1}, {0, 0, 0}},
        {&cmyk, 3, {0.5, 0.5, 0.5, 0.5}, {mid_r, mid_g, mid_b}},
        {&cmyk, 1, {0, 0, 0, 1}, {0}},
        {&cmyk, 1, {0.2, 0.2, 0.2, 0.9}, {0}},  // -0.1 limited to 0
        {&cmyk, 1, {0.1, 0.2, 0.3, 0.25}, {1 - 0.25 - 0.0299 - 0.1174 - 0.0342}},
        {&cmyk, 4, {0.1, 0.2, 0.3, 0.4}, {0.1, 0.2, 0.3, 0.4}},
        {&rgb, 4, {1, 0, 0}, {0, 1, 1, 0}},
        {&rgb, 4, {0.2, 0.2, 0.2}, {0, 0, 0, 0.8}},
        {&rgb, 4, {0.9, 0.5, 0.2}, {0, 0.4, 0.7, 0.1}},
        {&rgb, 1, {1, 1, 1}, {1}},
        {&rgb, 1, {0.2, 0.4, 0.6}, {0.299 * 0.2 + 0.587 * 0.4 + 0.114 * 0.6}},
        {&rgb, 3, {0.2, 0.4, 0.6}, {0.2, 0.4, 0.6}},
        {&gray, 4, {0.25}, {0, 0, 0, 0.75}},
        {&gray, 3, {0.25}, {0.25, 0.25, 0.25}},
        {&gray, 1, {0.25}, {0.25}},
    };
    for (const auto& c : cases) {
        const auto got = Convert(*c.cs, c.to, c.in);
        // Sizes must agree before indexing; a mismatch ends the whole test, not just this case.
        ASSERT_EQ(got.size(), c.want.size());
        for (size_t i = 0; i < got.size(); ++i)
            EXPECT_NEAR(got[i], c.want[i], 1e-9)
                << "type " << c.cs->GetType() << " to " << c.to << " channel " << i;
    }
}

TEST(DeviceColor, RowsWithoutAnEngine) {
    EngineKind none(2);
    const ColorSpace gray = ColorSpace::CreateDeviceGray();
    const ColorSpace rgb = ColorSpace::CreateDeviceRGB();
    const ColorSpace cmyk = ColorSpace::CreateDeviceCMYK();

    const uint8_t grey_row[2] = {64, 255};
    // Sized for two CMYK pixels, the widest result here. It is reused, so after an RGB conversion
    // only the first six bytes are meaningful.
    uint8_t out[8] = {};
    // The second argument counts source bytes, not pixels: 2 for two grey pixels, 6 for RGB, 8 for
    // CMYK. Grey 64 becomes black ink 255 - 64 = 191.
    gray.Convert2CMYK(grey_row, 2, out);
    EXPECT_EQ(std::vector<uint8_t>(out, out + 8), (std::vector<uint8_t>{0, 0, 0, 191, 0, 0, 0, 0}));
    gray.Convert2RGB(grey_row, 2, out);
    EXPECT_EQ(std::vector<uint8_t>(out, out + 6), (std::vector<uint8_t>{64, 64, 64, 255, 255, 255}));

    const uint8_t rgb_row[6] = {255, 255, 255, 255, 0, 0};
    rgb.Convert2CMYK(rgb_row, 6, out);
    EXPECT_EQ(std::vector<uint8_t>(out, out + 8), (std::vector<uint8_t>{0, 0, 0, 0, 0, 255, 255, 0}));

    // CMYK bytes 0,0,0,255 are black: trunc(255 x 0.1373) = 35 and so on.
    const uint8_t cmyk_row[8] = {0, 0, 0, 255, 0, 0, 0, 0};
    cmyk.Convert2RGB(cmyk_row, 8, out);
    EXPECT_EQ(std::vector<uint8_t>(out, out + 6), (std::vector<uint8_t>{35, 31, 32, 255, 255, 255}));

    // Grey rows of device spaces read bytes as components of 0..1.
    uint8_t grey[2] = {};
    rgb.Convert2Gray(rgb_row, 6, grey);
    EXPECT_EQ(grey[0], 255);
    EXPECT_EQ(grey[1], 76);  // trunc(255 x 0.299)
    cmyk.Convert2Gray(cmyk_row, 8, grey);
    EXPECT_EQ(grey[0], 0);
    EXPECT_EQ(grey[1], 255);

    // Same-model rows copy, also in place.
    uint8_t same[6] = {1, 2, 3, 4, 5, 6};
    // Source and destination are the same buffer, so the copy must tolerate full overlap.
    rgb.Convert2RGB(same, 6, same);
    EXPECT_EQ(same[5], 6);
    rgb.Convert2RGB(rgb_row, 6, out);
    EXPECT_EQ(std::vector<uint8_t>(out, out + 6), std::vector<uint8_t>(rgb_row, rgb_row + 6));
}

TEST(DeviceColor, ConversionsGoThroughTheEngineWhileItExists) {
    // Declared first and so destroyed last: the engine and its transforms stay selected until
    // every other local is gone.
    EngineKind lcms(0);
    CMS::CMSBase* cms = Resource::GetCMS();
    ASSERT_NE(cms, nullptr);
    const ColorSpace gray = ColorSpace::CreateDeviceGray();
    const ColorSpace rgb = ColorSpace::CreateDeviceRGB();
    const ColorSpace cmyk = ColorSpace::CreateDeviceCMYK();

    struct Case {
        const ColorSpace* cs;
        int to;
        std::vector<double> in;
        // Fetched from the engine under test, so the cases check that a conversion takes the right
        // transform, not that the colours are accurate.
        CMS::ColorTransform* transform;
    } cases[] = {
        {&cmyk, 3, {1, 0, 0, 0}, cms->GetCMYK2RGBTransform()},
        {&rgb, 4, {0.9, 0.5, 0.2}, cms->GetRGB2CMYKTransform()},
        {&gray, 3, {0.25}, cms->GetGray2RGBTransform()},
        {&gray, 4, {0.25}, cms->GetGray2CMYKTransform()},
    };
    for (const auto& c : cases) {
        ASSERT_NE(c.transform, nullptr);
        double want[4] = {};
        c.transform->TransformColor(c.in.data(), want);
        const auto got = Convert(*c.cs, c.to, c.in);
        // Exact equality is intended: the same transform on the same input gives the same doubles,
        // and any extra step in between would show.
        for (size_t i = 0; i < got.size(); ++i) EXPECT_EQ(got[i], want[i]);
    }
    // The formulas are not what the engine gives for pure cyan.
    EXPECT_NE(Convert(cmyk, 3, {1, 0, 0, 0})[1], 0.6784);

    // Rows go whole through the engine; grey to CMYK rows stay pure black ink.
    const uint8_t cmyk_row[8] = {255, 0, 0, 0, 0, 0, 0, 255};
    uint8_t out[6], want[6];
    cmyk.Convert2RGB(cmyk_row, 8, out);
    cms->GetCMYK2RGBTransform()->TransformRow(cmyk_row, 8, want);
    EXPECT_EQ(std::vector<uint8_t>(out, out + 6), std::vector<uint8_t>(want, want + 6));
    const uint8_t grey_row[1] = {64};
    uint8_t ink[4];
    gray.Convert2CMYK(grey_row, 1, ink);
    // Byte 64 must give 255 - 64 = 191 in K alone, as it does without an engine, although the
    // single-colour grey case above goes through the transform.
    EXPECT_EQ(std::vector<uint8_t>(ink, ink + 4), (std::vector<uint8_t>{0, 0, 0, 191}));
}

// Switches kinds by hand without the EngineKind guard, so its last switch has to be to kind 2.
TEST(DeviceColor, EngineSelection) {
    Resource::SetColorManagement(0);
    CMS::CMSBase* first = Resource::GetCMS();
    ASSERT_NE(first, nullptr);
    // The engine reports the same number that selected it.
    EXPECT_EQ(first->GetEngineType(), 0);
    Resource::SetColorManagement(0);
    EXPECT_EQ(Resource::GetCMS(), first);  // the same kind keeps its engine
    // The platform colour system is absent here: no engine, as with kind 2.
    Resource::SetColorManagement(1);
    EXPECT_EQ(Resource::GetCMS(), nullptr);
    Resource::SetColorManagement(2);
    EXPECT_EQ(Resource::GetCMS(), nullptr);
}

} // namespace
} // namespace vqz::PDF
