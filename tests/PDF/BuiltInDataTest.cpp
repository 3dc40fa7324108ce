// The built-in byte arrays next to the resource document: the default RGB and
// CMYK profiles and the one-byte identity CMap, each a zlib stream.
#include "Common/ResourceData.h"
#include "ResourceDocView.h"

#include <gtest/gtest.h>
#include <lcms2.h>

#include <memory>
#include <string>

using namespace vqz::PDF::Resource;
using vqz::test::Inflate;

namespace {

// The tests inflate each built-in array and check that the result is usable: the profiles by
// opening them in Little CMS and running colours through them, the CMap by searching its text.
// Profile owns the library's handle, so it is closed even when an ASSERT leaves the test early.
// The header checks are driven by a table with one row per profile.
struct ProfileCloser {
    void operator()(void* p) const { cmsCloseProfile(p); }
};
using Profile = std::unique_ptr<void, ProfileCloser>;

// Data the library rejects gives a null handle, hence an empty Profile that closes nothing;
// callers must test it before use.
Profile Open(const std::string& bytes) {
    return Profile(cmsOpenProfileFromMem(bytes.data(), static_cast<cmsUInt32Number>(bytes.size())));
}

struct ProfileCase {
    const char* what;
    const unsigned char* data;
    const size_t* size;
    cmsColorSpaceSignature space;
    cmsProfileClassSignature deviceClass;
    cmsColorSpaceSignature pcs;
    // Both ends are inclusive: the RGB row pins 2.1 exactly, the CMYK row accepts 2.0 to 2.4.
    double minVersion, maxVersion;
};

} // namespace

TEST(BuiltInData, ProfilesDecodeAndOpen) {
    const ProfileCase cases[] = {
        {"RGB", kDefaultRGBProfile, &kDefaultRGBProfileSize, cmsSigRgbData, cmsSigDisplayClass,
         cmsSigXYZData, 2.1, 2.1},
        {"CMYK", kDefaultCMYKProfile, &kDefaultCMYKProfileSize, cmsSigCmykData, cmsSigOutputClass,
         cmsSigLabData, 2.0, 2.4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string bytes = Inflate(c.data, *c.size);
        // An ICC header takes 128 bytes. Stopping here on short data also keeps the substr at 36
        // in range, where the "acsp" signature stands.
        ASSERT_GT(bytes.size(), 128u);
        EXPECT_EQ(bytes.substr(36, 4), "acsp");
        const Profile p = Open(bytes);
        ASSERT_TRUE(p);
        EXPECT_EQ(cmsGetColorSpace(p.get()), c.space);
        EXPECT_EQ(cmsGetDeviceClass(p.get()), c.deviceClass);
        EXPECT_EQ(cmsGetPCS(p.get()), c.pcs);
        // The version comes back as a double, so a small tolerance keeps rounding from failing an
        // exact 2.1.
        EXPECT_GE(cmsGetProfileVersion(p.get()), c.minVersion - 1e-6);
        EXPECT_LE(cmsGetProfileVersion(p.get()), c.maxVersion + 1e-6);
    }
}

// Paper white and solid black of the press profile land near white and black
// of the RGB profile, and sRGB's primaries come back as themselves.
TEST(BuiltInData, ProfilesTransformPlausibly) {
    // The inflated string dies with this statement; Little CMS copies a block opened for reading,
    // so the profile outlives it.
    const Profile rgb = Open(Inflate(kDefaultRGBProfile, kDefaultRGBProfileSize));
    const Profile cmyk = Open(Inflate(kDefaultCMYKProfile, kDefaultCMYKProfileSize));
    ASSERT_TRUE(rgb && cmyk);

    cmsHTRANSFORM toRgb = cmsCreateTransform(cmyk.get(), TYPE_CMYK_8, rgb.get(), TYPE_RGB_8,
                                             INTENT_RELATIVE_COLORIMETRIC, 0);
    ASSERT_NE(toRgb, nullptr);
    // In 8-bit CMYK 0 is no ink and 255 full ink: bare paper, then all four inks solid.
    const unsigned char in[2][4] = {{0, 0, 0, 0}, {255, 255, 255, 255}};
    unsigned char out[2][3] = {};
    // The count is in pixels, not bytes: 2 pixels read 8 bytes and write 6.
    cmsDoTransform(toRgb, in, out, 2);
    cmsDeleteTransform(toRgb);
    for (int k = 0; k < 3; ++k) {
        EXPECT_GE(out[0][k], 245) << "paper white, channel " << k;
        EXPECT_LE(out[1][k], 40) << "solid black, channel " << k;
    }

    cmsHTRANSFORM rgbToRgb =
        cmsCreateTransform(rgb.get(), TYPE_RGB_8, rgb.get(), TYPE_RGB_8, INTENT_PERCEPTUAL, 0);
    ASSERT_NE(rgbToRgb, nullptr);
    const unsigned char primaries[3][3] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}};
    unsigned char back[3][3] = {};
    cmsDoTransform(rgbToRgb, primaries, back, 3);
    cmsDeleteTransform(rgbToRgb);
    // Source and destination are the same profile, so 255 may come back as 254 through rounding,
    // but no further off.
    for (int i = 0; i < 3; ++i)
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(back[i][k], primaries[i][k], 1) << i << "," << k;
}

TEST(BuiltInData, IdentityCMapIsTheOneByteIdentity) {
    const std::string text = Inflate(kIdentityCMap, kIdentityCMapSize);
    EXPECT_EQ(text.rfind("%!PS-Adobe-3.0 Resource-CMap", 0), 0u);
    // Each piece must appear exactly as written, letter case and line breaks included, but in any
    // order. The last range starts at CID 0, so code <41> maps to CID 65.
    for (const char* line : {
             "%%Title: (Identity-H Veltrax Identity 0)",
             "/CIDInit /ProcSet findresource begin",
             "  /Registry (Veltrax) def",
             "  /Ordering (Identity) def",
             "  /Supplement 0 def",
             "/CMapName /Identity def",
             "/CMapVersion 1.0 def",
             "/CMapType 1 def",
             "/WMode 0 def",
             "1 begincodespacerange\n  <00> <FF>\nendcodespacerange",
             "1 begincidrange\n<00> <ff> 0\nendcidrange",
             "CMapName currentdict /CMap defineresource pop",
         }) {
        EXPECT_NE(text.find(line), std::string::npos) << line;
    }
    // Only the presence of the entry is checked, not its numbers.
    EXPECT_NE(text.find("/XUID ["), std::string::npos);
}
