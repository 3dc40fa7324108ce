/*
 * Builds small PDF dictionaries from text and checks what the soft mask and form wrappers read
 * from them. The mask tests share a fixture whose document holds the form streams, because a mask
 * accepts its form as a stream and not as a plain dictionary. The form tests need no document and
 * parse bare dictionaries. Both groups cover missing or malformed entries as well as good ones,
 * since some of these give a default, some a false result and others an exception.
 */
#include <string>

#include <gtest/gtest.h>

#include "PDF/Content/FormXObj.h"
#include "PDF/Content/SoftMask.h"
#include "PDF/Function/FunctionTestUtil.h"

namespace vqz::PDF::testing {
namespace {

class SoftMaskTest : public ::testing::Test {
protected:
    // A mask dictionary of `entries` whose G is a form with `form_entries`.
    std::unique_ptr<SDF::Obj> Mask(const std::string& entries, const std::string& form_entries) {
        auto dict = ParseObj("<< " + entries + " >>");
        SDF::Obj* form = MakeStream(m_doc, "<< " + form_entries + " >>", "");
        // The form stream is made in m_doc, while the caller owns the returned dictionary, so
        // neither the fixture nor the dictionary may go away while a mask is in use.
        dict->Put("G", form);
        return dict;
    }
    SDF::SDFDoc m_doc;
};

TEST_F(SoftMaskTest, ValidOnlyWithNameSubtypeStreamFormAndGroup) {
    auto good = Mask("/S /Luminosity /TR /Identity",
                     "/Group << /S /Transparency /CS /DeviceRGB >> /BBox [0 0 5 6] "
                     "/Matrix [1 0 0 1 3 4]");
    SoftMask mask(good.get());
    EXPECT_TRUE(mask.IsValid());
    // The mask hands back the very dictionary it was given and not a copy, so `good` has to stay
    // alive as long as the mask is used.
    EXPECT_EQ(mask.GetSDFObj(), good.get());
    EXPECT_FALSE(mask.IsAlpha());
    EXPECT_EQ(mask.GetGroupColorSpace().GetType(), ColorSpace::e_device_rgb);
    Rect box;
    EXPECT_TRUE(mask.GetBBox(box));
    // The box comes back as written, without the form's matrix: moving it by 4 would have made y2
    // 10.
    EXPECT_EQ(box.y2, 6);
    EXPECT_EQ(mask.GetMatrix(), Common::Matrix2D(1, 0, 0, 1, 3, 4));
    ASSERT_NE(mask.GetTransferFunction(), nullptr);
    EXPECT_STREQ(mask.GetTransferFunction()->GetName(), "Identity");

    auto alpha = Mask("/S /Alpha", "/Group << /S /Transparency >>");
    SoftMask alpha_mask(alpha.get());
    EXPECT_TRUE(alpha_mask.IsAlpha());
    EXPECT_TRUE(alpha_mask.GetMatrix().IsIdentity());
    // A missing TR gives a null pointer, whereas /Identity above gives a function object, so
    // callers must be ready for both.
    EXPECT_EQ(alpha_mask.GetTransferFunction(), nullptr);
    EXPECT_FALSE(alpha_mask.GetGroupColorSpace());
    EXPECT_FALSE(alpha_mask.GetBBox(box));

    auto string_subtype = Mask("/S (Alpha)", "/Group << >>");
    auto no_group = Mask("/S /Alpha", "");
    auto dict_form = ParseObj("<< /S /Alpha /G << /Group << >> >> >>");
    // Each object breaks one rule: S is a string and not a name, the form has no Group, G is a
    // dictionary and not a stream, or there is no object at all. An invalid mask also drops the
    // object it was given.
    for (SDF::Obj* obj : {string_subtype.get(), no_group.get(), dict_form.get(),
                          static_cast<SDF::Obj*>(nullptr)}) {
        SoftMask invalid(obj);
        EXPECT_FALSE(invalid.IsValid());
        EXPECT_EQ(invalid.GetSDFObj(), nullptr);
    }
    EXPECT_FALSE(SoftMask().IsValid());
}

TEST_F(SoftMaskTest, BackdropColourInTheGroupSpace) {
    struct {
        std::string bc;
        std::string cs;
        bool found;
        std::vector<double> color;
    } cases[] = {
        {"/BC [0.5]", "/CS /DeviceGray", true, {0.5}},
        {"/BC [1 0]", "/CS /DeviceRGB", true, {0, 0, 0}},
        {"/BC [0.1 0.2 0.3 0.4 0.5]", "/CS /DeviceCMYK", true, {0, 0, 0, 0}},
        {"", "/CS /DeviceRGB", false, {7}},
        {"/BC 1", "/CS /DeviceRGB", false, {7}},
    };
    // A BC array whose length differs from the component count still counts as found, but yields
    // zeros: two numbers for RGB give 0 0 0. With BC missing or not an array the result is false
    // and the colour is left alone.
    for (const auto& c : cases) {
        auto dict = Mask("/S /Luminosity " + c.bc, "/Group << /S /Transparency " + c.cs + " >>");
        // The 7 marks an untouched colour, which is how the last two cases show that nothing was
        // written.
        ColorValue color{7};
        EXPECT_EQ(SoftMask(dict.get()).GetBackdropColor(color), c.found) << c.bc;
        for (size_t i = 0; i < c.color.size(); ++i)
            EXPECT_EQ(color[i], c.color[i]) << c.bc << " " << i;
    }
    auto no_cs = Mask("/S /Luminosity /BC [0]", "/Group << /S /Transparency >>");
    ColorValue color;
    // With a BC but no group colour space the call throws instead of returning false.
    EXPECT_EQ(CaughtException([&] { SoftMask(no_cs.get()).GetBackdropColor(color); }).message,
              "NULL ColorSpace");
}

TEST(FormXObjTest, BoundingBoxMatrixAndGroup) {
    auto with_group = ParseObj("<< /BBox [1 2 3 4] /Matrix [0 1 -1 0 5 6] "
                               "/Group << /S /Transparency /I true /K 3 /CS /DeviceRGB >> >>");
    FormXObj form(with_group.get());
    Rect box;
    EXPECT_TRUE(form.GetBBox(box));
    EXPECT_EQ(box.x1, 1);
    EXPECT_EQ(box.y2, 4);
    EXPECT_EQ(form.GetMatrix(), Common::Matrix2D(0, 1, -1, 0, 5, 6));
    // Both flags start out opposite to what would hide a mistake: /I true must turn `isolated` on,
    // and the numeric K must leave `knockout` true.
    bool isolated = false;
    bool knockout = true;
    EXPECT_TRUE(form.IsTransparencyGroup(isolated, knockout));
    EXPECT_TRUE(isolated);
    EXPECT_TRUE(knockout);  // K is not a boolean: unchanged
    EXPECT_EQ(form.GetGroupColorSpace().GetType(), ColorSpace::e_device_rgb);
    // The count is one more than the components of the group's colour space: 3 + 1 for RGB here,
    // and 4 + 1 for CMYK at the end of the test. The argument plays no part in either.
    EXPECT_EQ(form.GetGroupChannelCount(2), 4);

    auto five = ParseObj("<< /BBox [1 2 3 4 5] /Group << /S /Other /CS /DeviceGray >> >>");
    FormXObj odd(five.get());
    EXPECT_FALSE(odd.GetBBox(box));
    EXPECT_EQ(box.x2, 3);
    EXPECT_FALSE(odd.IsTransparencyGroup(isolated, knockout));
    // This group's S is not Transparency, so the argument comes back; counting DeviceGray would
    // have given 1 + 1 = 2.
    EXPECT_EQ(odd.GetGroupChannelCount(4), 4);

    auto bare = ParseObj("<< >>");
    FormXObj plain(bare.get());
    EXPECT_FALSE(plain.GetBBox(box));
    // Without a BBox the result is false, yet the rectangle is still written: its x2 was 3 before
    // the call.
    EXPECT_EQ(box.x1 + box.y1 + box.x2 + box.y2, 0);
    EXPECT_TRUE(plain.GetMatrix().IsIdentity());
    // The colour space falls back to CMYK when there is no Group, but the channel count below
    // throws, so a caller has to know that a group exists before asking for the count.
    EXPECT_EQ(plain.GetGroupColorSpace().GetType(), ColorSpace::e_device_cmyk);
    EXPECT_EQ(CaughtException([&] { plain.GetGroupChannelCount(4); }).message,
              "The dictionary does not contain required key: Group");

    auto cmyk = ParseObj("<< /Group << /S /Transparency /CS /DeviceCMYK >> >>");
    EXPECT_EQ(FormXObj(cmyk.get()).GetGroupChannelCount(2), 5);
}

} // namespace
} // namespace vqz::PDF::testing
