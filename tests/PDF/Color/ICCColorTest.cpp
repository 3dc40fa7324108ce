// ICCBased spaces over profiles made with Little CMS in the test: conversion
// through the profile, and the alternate space whenever the profile cannot
// be used.
#include <gtest/gtest.h>
#include <lcms2.h>

#include <cmath>
#include <string>
#include <vector>

#include "CMS/CMSBase.h"
#include "PDF/Color/ColorSpaceImpl.h"
#include "PDF/Color/ColorTestUtil.h"
#include "PDF/Color/SharedICCTransforms.h"
#include "PDF/Resource.h"
#include "SDF/Obj.h"

namespace vqz::PDF {
namespace {

using namespace testing;

// The bytes of a profile; the handle is closed.
std::string Saved(cmsHPROFILE profile) {
    cmsUInt32Number size = 0;
    cmsSaveProfileToMem(profile, nullptr, &size);
    std::string bytes(size, '\0');
    cmsSaveProfileToMem(profile, bytes.data(), &size);
    cmsCloseProfile(profile);
    return bytes;
}

std::string SRGBProfile() { return Saved(cmsCreate_sRGBProfile()); }

// A grey profile on D50 with the given gamma.
std::string GrayProfile(double gamma) {
    cmsToneCurve* curve = cmsBuildGamma(nullptr, gamma);
    const std::string bytes = Saved(cmsCreateGrayProfile(cmsD50_xyY(), curve));
    cmsFreeToneCurve(curve);
    return bytes;
}

// [/ICCBased stream] with the stream's dictionary `dict` and data `profile`.
ColorSpace IccSpace(SDF::SDFDoc& doc, const std::string& dict, const std::string& profile) {
    SDF::Obj* stream = MakeStream(doc, dict, profile);
    SDF::Obj* arr = AddObj(doc, "[/ICCBased]");
    arr->PushBack(stream);
    return ColorSpace(arr);
}

TEST(ICCColor, ConvertsThroughItsProfile) {
    EngineKind lcms(0);
    SDF::SDFDoc doc;
    const ColorSpace srgb = IccSpace(doc, "<< /N 3 >>", SRGBProfile());
    ASSERT_EQ(srgb.GetType(), ColorSpace::e_icc);
    EXPECT_EQ(srgb.GetComponentNum(), 3);
    ASSERT_NE(srgb.GetImpl()->GetColorProfile(), nullptr);
    // sRGB into the built-in sRGB profile stays where it was.
    ExpectNear(Convert(srgb, e_to_rgb, {0.2, 0.4, 0.6}), {0.2, 0.4, 0.6}, 3.0 / 255, "sRGB");
    ExpectNear(Convert(srgb, e_to_cmyk, {1, 1, 1}), {0, 0, 0, 0}, 3.0 / 255, "white ink");
    const auto row = ConvertRow(srgb, e_to_rgb, {51, 102, 153, 255, 255, 255}, 2);
    EXPECT_NEAR(row[0], 51, 3);
    EXPECT_NEAR(row[5], 255, 2);

    // A linear grey profile: grey 0.5 is light in sRGB; its alternate, for
    // comparison, keeps 0.5.
    const ColorSpace linear = IccSpace(doc, "<< /N 1 >>", GrayProfile(1.0));
    const auto rgb = Convert(linear, e_to_rgb, {0.5});
    EXPECT_NEAR(rgb[0], 0.735, 0.02);
    EXPECT_NEAR(rgb[0], rgb[2], 2.0 / 255);
    EXPECT_NEAR(Convert(linear, e_to_gray, {0.5})[0], 0.73, 0.03);  // grey 2.2 target
}

TEST(ICCColor, ColoursConvertedTogetherAreTheBytesOfEachOne) {
    // Convert2RGBBytes gives, for every colour, the bytes whose values / 255
    // Convert2RGB gives: components out of range, NaN and missing ones too.
    EngineKind lcms(0);
    SDF::SDFDoc doc;
    const struct {
        const char* name;
        ColorSpace cs;
    } cases[] = {
        {"sRGB", IccSpace(doc, "<< /N 3 >>", SRGBProfile())},
        {"grey 1.8", IccSpace(doc, "<< /N 1 >>", GrayProfile(1.8))},
    };
    std::vector<ColorValue> colours;
    for (int i = 0; i < 300; ++i)
        colours.push_back({i / 299.0, (i % 7) / 6.0, 1 - i / 299.0});
    colours.push_back({-0.3, 1.7, std::nan("")});
    colours.push_back({0.5});  // one component of three: the others read as 0
    colours.push_back(colours.front());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> bytes(colours.size() * 3);
        ASSERT_TRUE(c.cs.Convert2RGBBytes(colours.data(), static_cast<int>(colours.size()), bytes.data()));
        for (size_t i = 0; i < colours.size(); ++i) {
            ColorValue one;
            c.cs.Convert2RGB(colours[i], one);
            for (int k = 0; k < 3; ++k) EXPECT_EQ(one[k], bytes[i * 3 + k] / 255.0) << i;
        }
    }
    // Other families, and ICC spaces without an engine, convert one by one.
    uint8_t unused[3];
    EXPECT_FALSE(ColorSpace::CreateDeviceRGB().Convert2RGBBytes(colours.data(), 1, unused));
    Resource::SetColorManagement(2);
    const ColorSpace unmanaged = IccSpace(doc, "<< /N 3 >>", SRGBProfile());
    EXPECT_FALSE(unmanaged.Convert2RGBBytes(colours.data(), 1, unused));
}

// Spaces of the same profile bytes share one transform (a document may embed
// one profile in every image); other bytes, or other engine settings, get
// their own.
TEST(ICCColor, SpacesOfOneProfileShareItsTransform) {
    EngineKind lcms(0);
    Color::SharedICCTransforms::Clear();
    SDF::SDFDoc doc;
    const std::string srgb = SRGBProfile();
    const ColorSpace first = IccSpace(doc, "<< /N 3 >>", srgb);
    const ColorSpace second = IccSpace(doc, "<< /N 3 /Alternate /DeviceRGB >>", srgb);
    const std::vector<double> colour = {0.2, 0.4, 0.6};
    const auto want = Convert(first, e_to_rgb, colour);
    EXPECT_EQ(Color::SharedICCTransforms::Count(), 1u);
    EXPECT_EQ(Convert(second, e_to_rgb, colour), want);
    EXPECT_EQ(ConvertRow(second, e_to_rgb, {51, 102, 153}, 1), ConvertRow(first, e_to_rgb, {51, 102, 153}, 1));
    EXPECT_EQ(Color::SharedICCTransforms::Count(), 1u) << "the second space found the first one's";
    Convert(second, e_to_cmyk, colour);
    EXPECT_EQ(Color::SharedICCTransforms::Count(), 2u) << "another destination";
    const ColorSpace linear = IccSpace(doc, "<< /N 1 >>", GrayProfile(1.0));
    Convert(linear, e_to_rgb, {0.5});
    EXPECT_EQ(Color::SharedICCTransforms::Count(), 3u) << "other bytes";

    // A new default RGB profile: spaces made after convert through it.
    Resource::GetCMS()->SetDeviceRGBProfile(Resource::GetCMS()->CreateLabProfile(0.9642, 1.0, 0.8249));
    const ColorSpace third = IccSpace(doc, "<< /N 3 >>", srgb);
    const auto lab = Convert(third, e_to_rgb, colour);
    EXPECT_GT(std::abs(lab[0] - want[0]) + std::abs(lab[2] - want[2]), 0.1) << "not the sRGB transform";
    EXPECT_EQ(Color::SharedICCTransforms::Count(), 1u) << "those of the old settings are gone";
    Color::SharedICCTransforms::Clear();
}

TEST(ICCColor, UnusableProfilesConvertThroughTheAlternate) {
    EngineKind lcms(0);
    SDF::SDFDoc doc;
    const std::string srgb = SRGBProfile();
    const ColorSpace cmyk_alt = ColorSpace::CreateDeviceCMYK();
    const ColorSpace gray_alt = ColorSpace::CreateDeviceGray();
    const ColorSpace rgb_alt = ColorSpace::CreateDeviceRGB();
    struct Case {
        const char* what;
        std::string dict, data;
        const ColorSpace* alternate;
        std::vector<double> in;
    } cases[] = {
        // A three-channel profile in a space of four components.
        {"N mismatch", "<< /N 4 >>", srgb, &cmyk_alt, {0.1, 0.2, 0.3, 0.4}},
        {"truncated", "<< /N 3 >>", srgb.substr(0, 200), &rgb_alt, {0.9, 0.5, 0.2}},
        {"not a profile", "<< /N 1 >>", std::string(500, 'x'), &gray_alt, {0.3}},
        {"empty", "<< /N 3 >>", "", &rgb_alt, {0.9, 0.5, 0.2}},
        {"alternate named", "<< /N 3 /Alternate /DeviceCMYK >>", "junk", &cmyk_alt, {0.1, 0.2, 0.3}},
    };
    for (const Case& c : cases) {
        const ColorSpace icc = IccSpace(doc, c.dict, c.data);
        for (Model to : {e_to_gray, e_to_rgb, e_to_cmyk})
            ExpectNear(Convert(icc, to, c.in), Convert(*c.alternate, to, c.in), 1e-12, c.what);
        const std::vector<uint8_t> row(c.in.size() * 2, 200);
        EXPECT_EQ(ConvertRow(icc, e_to_rgb, row, 2), ConvertRow(*c.alternate, e_to_rgb, row, 2)) << c.what;
        EXPECT_EQ(icc.GetAlternateColorSpace().GetType(), c.alternate->GetType()) << c.what;
    }
}

TEST(ICCColor, WithoutAnEngineTheAlternateConverts) {
    EngineKind none(2);
    SDF::SDFDoc doc;
    const ColorSpace icc = IccSpace(doc, "<< /N 1 >>", GrayProfile(1.0));
    EXPECT_EQ(icc.GetImpl()->GetColorProfile(), nullptr);
    ExpectNear(Convert(icc, e_to_rgb, {0.5}), {0.5, 0.5, 0.5}, 1e-12, "grey");
    // A bare profile stream with /N is an ICCBased space too.
    SDF::Obj* bare = MakeStream(doc, "<< /N 3 >>", SRGBProfile());
    const ColorSpace direct(bare);
    EXPECT_EQ(direct.GetType(), ColorSpace::e_icc);
    ExpectNear(Convert(direct, e_to_cmyk, {1, 0, 0}), {0, 1, 1, 0}, 1e-12, "bare stream");
}

TEST(ICCColor, ComponentCountsRangesAndAlternates) {
    SDF::SDFDoc doc;
    const auto no_alt = Thrown([&] { IccSpace(doc, "<< /N 2 >>", ""); });
    EXPECT_EQ(no_alt.GetMessage(), "N in ICC must be 1, 3, or 4");
    EXPECT_EQ(no_alt.GetFunction(), "vqz::PDF::Color::ICC::SetAltCSFromCompNum");
    EXPECT_EQ(Thrown([&] { IccSpace(doc, "<< >>", ""); }).GetMessage(),
              "The dictionary does not contain required key: N");
    EXPECT_THROW(IccSpace(doc, "<< /N 40 /Alternate /DeviceGray >>", ""), Common::Exception);

    ColorSpace two = IccSpace(doc, "<< /N 2 /Alternate /DeviceGray >>", "");
    EXPECT_EQ(two.GetComponentNum(), 2);
    ColorValue c({7, 7, 7, 7});
    two.InitColor(c);
    EXPECT_EQ(c[0], 7);  // left as it was
    two.SetAlternateColorSpace(ColorSpace::CreateDeviceRGB());
    EXPECT_EQ(two.GetAlternateColorSpace().GetType(), ColorSpace::e_device_gray);

    const ColorSpace lab_like =
        IccSpace(doc, "<< /N 3 /Range [0 100 -128 127 -128 127] >>", "");
    std::vector<double> low, range;
    lab_like.InitComponentRanges(low, range);
    EXPECT_EQ(low, (std::vector<double>{0, -128, -128}));
    EXPECT_EQ(range, (std::vector<double>{100, 255, 255}));
    lab_like.InitColor(c);
    EXPECT_EQ(c[0], 0);
    EXPECT_EQ(c[2], 0);
    EXPECT_EQ(c[3], 7);
}

} // namespace
} // namespace vqz::PDF
