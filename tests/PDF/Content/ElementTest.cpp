// The element object beyond paths and text: colours and default colour
// spaces, q/Q, XObjects, inline images, marked content, structure and
// bounding boxes.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "Filters/Filter.h"
#include "Filters/FilterTestUtil.h"
#include "PDF/Color/ColorSpace.h"
#include "PDF/Content/ElementBuilderImpl.h"
#include "PDF/Content/GStateImpl.h"
#include "PDF/Content/IFormXObj.h"
#include "PDF/ElementTestUtil.h"
#include "PDF/Image/ImageBitmap.h"
#include "SDF/Name.h"

namespace vqz::PDF {
namespace {

using testing::AddObj;
using testing::MakeStream;
using testing::ParseObj;
using testing::Thrown;

class ElementTest : public ::testing::Test {
protected:
    ElementTest() { m_e.Reset(); }
    GStateImpl& State() { return *m_e.GetGStateImpl(); }

    SDF::SDFDoc m_doc;
    ElementBuilderImpl m_e;
};

TEST_F(ElementTest, DeviceColoursClampButComponentsDoNot) {
    m_e.SetFillRGB(1.5, -0.2, 0.5);
    EXPECT_EQ(State().GetFillColorSpace().GetType(), ColorSpace::e_device_rgb);
    EXPECT_EQ(State().GetFillColor()[0], 1.0);
    EXPECT_EQ(State().GetFillColor()[1], 0.0);
    EXPECT_EQ(State().GetFillColor()[2], 0.5);
    m_e.SetFillColor1(1.5);
    EXPECT_EQ(State().GetFillColor()[0], 1.5);
    EXPECT_EQ(State().GetFillColor()[2], 0.5);  // later components are kept
    m_e.SetStrokeCMYK(0, 0, 0, 2);
    EXPECT_EQ(State().GetStrokeColorSpace().GetType(), ColorSpace::e_device_cmyk);
    EXPECT_EQ(State().GetStrokeColor()[3], 1.0);
}

TEST_F(ElementTest, ColourSpaceByNameIsHeldByTheState) {
    m_e.SetFillColorSpaceByName(std::make_unique<SDF::Name>("DeviceCMYK"));
    EXPECT_EQ(State().GetFillColorSpace().GetType(), ColorSpace::e_device_cmyk);
    EXPECT_EQ(State().GetFillColor()[3], 1.0);  // the initial colour of CMYK
}

TEST_F(ElementTest, DefaultSpacesReplaceDeviceSpacesPerUse) {
    // The Pattern space over DeviceRGB is shared through the document.
    SDF::Obj* pattern_obj = AddObj(m_doc, "[/Pattern /DeviceRGB]");
    const ColorSpace shared(pattern_obj);
    m_e.SetDefaultColorSpace(ElementBuilderImpl::e_default_rgb, pattern_obj,
                             ColorSpace::CreateDeviceGray());
    m_e.SetFillRGB(0.2, 0.2, 0.2);
    EXPECT_EQ(State().GetFillColorSpace().GetType(), ColorSpace::e_device_gray);

    m_e.SetFillColorSpace(shared);
    const ColorSpace used = State().GetFillColorSpace();
    EXPECT_EQ(used.GetType(), ColorSpace::e_pattern);
    EXPECT_EQ(used.GetBaseColorSpace().GetType(), ColorSpace::e_device_gray);
    // Other users of the shared space keep DeviceRGB.
    EXPECT_EQ(shared.GetBaseColorSpace().GetType(), ColorSpace::e_device_rgb);
    EXPECT_EQ(ColorSpace(pattern_obj).GetBaseColorSpace().GetType(), ColorSpace::e_device_rgb);
    // The copy is made once per space.
    m_e.SetStrokeColorSpace(shared);
    EXPECT_EQ(State().GetStrokeColorSpace().GetImpl(), used.GetImpl());

    // Reset drops the level's defaults.
    m_e.Reset();
    m_e.SetFillRGB(0.2, 0.2, 0.2);
    EXPECT_EQ(State().GetFillColorSpace().GetType(), ColorSpace::e_device_rgb);
}

TEST_F(ElementTest, ShadingSubstitutionDoesNotReachTheCache) {
    SDF::Obj* sh = MakeStream(m_doc, "<< /ShadingType 7 /ColorSpace /DeviceCMYK >>", "");
    m_e.SetDefaultColorSpace(ElementBuilderImpl::e_default_cmyk, sh,
                             ColorSpace::CreateDeviceGray());
    m_e.SetShadingObj(sh);
    EXPECT_EQ(m_e.GetType(), Element::e_shading);
    EXPECT_EQ(m_e.GetXObject(), sh);
    EXPECT_EQ(m_e.GetShading()->GetColorSpace().GetType(), ColorSpace::e_device_gray);
    EXPECT_EQ(Shading(sh)->GetColorSpace().GetType(), ColorSpace::e_device_cmyk);
}

TEST_F(ElementTest, QAndQNeverPopTheLevelsOwnState) {
    State().SetLineWidth(3);
    m_e.PushGState();
    State().SetLineWidth(7);
    m_e.PopGState();
    EXPECT_EQ(State().GetLineWidth(), 3);
    m_e.PopGState();  // unmatched: ignored
    ASSERT_NE(m_e.GetGStateImpl(), nullptr);
    EXPECT_EQ(State().GetLineWidth(), 3);

    // Reset starts from a copy of the given state.
    GStateImpl given;
    given.SetLineWidth(9);
    m_e.Reset(&given);
    EXPECT_EQ(State().GetLineWidth(), 9);
    State().SetLineWidth(1);
    EXPECT_EQ(given.GetLineWidth(), 9);
}

TEST_F(ElementTest, XObjectsBySubtype) {
    SDF::Obj* image = MakeStream(m_doc, "<< /BitsPerComponent 8 >>", "");
    EXPECT_FALSE(m_e.SetXObjectFromObj(image));
    EXPECT_EQ(m_e.GetType(), Element::e_image);
    EXPECT_STREQ(image->GetDirectObj()->FindObj("Subtype")->GetName(), "Image");
    EXPECT_EQ(m_e.GetSDFObj(), image);
    EXPECT_EQ(Thrown([&] { m_e.GetFormXObj(); }).GetMessage(), "Not an e_form");

    m_e.PrepareNext();
    SDF::Obj* form = MakeStream(m_doc, "<< /BBox [0 0 10 20] /Matrix [1 0 0 1 5 5] >>", "");
    EXPECT_FALSE(m_e.SetXObjectFromObj(form));
    EXPECT_EQ(m_e.GetType(), Element::e_form);
    EXPECT_STREQ(form->GetDirectObj()->FindObj("Subtype")->GetName(), "Form");
    PDF::Rect box;
    ASSERT_TRUE(m_e.GetFormXObj()->GetBBox(box));
    EXPECT_EQ(box.x2, 10);
    m_e.ConcatMatrix(2, 0, 0, 2, 0, 0);
    ASSERT_TRUE(m_e.GetBBox(box));
    EXPECT_EQ(box.x1, 10);
    EXPECT_EQ(box.y2, 50);

    // A turned form covers the box of all four corners of its /BBox, in
    // either order of the /BBox numbers: here a quarter turn, then the CTM
    // (the scale by 2 above).
    for (const char* bbox : {"[0 0 10 20]", "[0 20 10 0]"}) {
        SCOPED_TRACE(bbox);
        m_e.PrepareNext();
        SDF::Obj* turned = MakeStream(m_doc, std::string("<< /BBox ") + bbox + " /Matrix [0 1 -1 0 100 0] >>", "");
        EXPECT_FALSE(m_e.SetXObjectFromObj(turned));
        ASSERT_TRUE(m_e.GetBBox(box));
        EXPECT_EQ(box.x1, 160);
        EXPECT_EQ(box.y1, 0);
        EXPECT_EQ(box.x2, 200);
        EXPECT_EQ(box.y2, 20);
        // A turn of 45 degrees: the corners reach from 20 / sqrt(2) left of
        // the origin to 10 / sqrt(2) right of it and 30 / sqrt(2) above it,
        // twice that after the CTM.
        m_e.PrepareNext();
        const double h = std::sqrt(0.5);
        SDF::Obj* slanted = MakeStream(m_doc,
                                       std::string("<< /BBox ") + bbox + " /Matrix [" + std::to_string(h) + " " +
                                           std::to_string(h) + " " + std::to_string(-h) + " " + std::to_string(h) +
                                           " 0 0] >>",
                                       "");
        EXPECT_FALSE(m_e.SetXObjectFromObj(slanted));
        ASSERT_TRUE(m_e.GetBBox(box));
        EXPECT_NEAR(box.x1, -40 * h, 1e-4);
        EXPECT_NEAR(box.y1, 0, 1e-4);
        EXPECT_NEAR(box.x2, 20 * h, 1e-4);
        EXPECT_NEAR(box.y2, 60 * h, 1e-4);
    }

    // SetXObject retypes by the new object's subtype.
    m_e.SetXObject(image);
    EXPECT_EQ(m_e.GetType(), Element::e_image);

    m_e.PrepareNext();
    SDF::Obj* ps = MakeStream(m_doc, "<< /Subtype /Form /Subtype2 /PS >>", "");
    EXPECT_TRUE(m_e.SetXObjectFromObj(ps));
    EXPECT_FALSE(m_e.ElementReady());
    EXPECT_EQ(m_e.GetXObject(), nullptr);
    const auto e = Thrown([&] { m_e.SetXObject(image); });
    EXPECT_EQ(e.GetMessage(), "Bad xobj");
    EXPECT_EQ(e.GetConditionalExpression(),
              "xobject && (m_element_type == e_image || m_element_type == e_form)");
}

TEST_F(ElementTest, InlineImage) {
    auto src = vqz::test::InputOf(std::string("\x12\x34", 2));
    EXPECT_FALSE(m_e.SetInlineImage(3, 2, 8, 1, *src, nullptr,
                                    std::make_unique<SDF::Name>("DeviceGray"), nullptr, nullptr,
                                    false, true, 2));
    EXPECT_EQ(m_e.GetType(), Element::e_inline_image);
    EXPECT_EQ(m_e.GetImageDataSize(), 6u);
    EXPECT_EQ(m_e.GetInlineImageData(), (std::vector<uint8_t>{0x12, 0x34, 0, 0, 0, 0}));
    EXPECT_EQ(m_e.GetImageColorSpace().GetType(), ColorSpace::e_device_gray);
    EXPECT_EQ(m_e.GetImageRenderingIntent(), 2);
    EXPECT_TRUE(m_e.IsImageInterpolate());
    EXPECT_EQ(m_e.GetSDFObj(), nullptr);
    auto data = m_e.GetImageData();
    EXPECT_EQ(vqz::test::ReadAll(*data).size(), 6u);
    auto bmp = m_e.GetBitmap();
    EXPECT_EQ(bmp->GetPixel(0, 0), 0xff121212u);
    PDF::Rect box;
    ASSERT_TRUE(m_e.GetBBox(box));
    EXPECT_EQ(box.x2, 1);
    m_e.PrepareNext();
    EXPECT_TRUE(m_e.GetInlineImageData().empty());

    // An absurd size is refused before anything is allocated.
    auto empty = vqz::test::InputOf("");
    EXPECT_NE(Thrown([&] {
                  m_e.SetInlineImage(1 << 30, 1 << 30, 16, 4, *empty, nullptr, nullptr, nullptr,
                                     nullptr, false, false, 4);
              }).GetMessage(),
              "no exception");
    EXPECT_NE(Thrown([&] {
                  m_e.SetInlineImage(-1, 3, 8, 1, *empty, nullptr, nullptr, nullptr, nullptr,
                                     false, false, 4);
              }).GetMessage(),
              "no exception");
}

TEST_F(ElementTest, InlineImageWithoutColourSpace) {
    auto src = vqz::test::InputOf("");
    m_e.SetInlineImage(8, 1, 1, 1, *src, nullptr, nullptr, nullptr, nullptr, false, false, 4);
    EXPECT_EQ(m_e.GetImageColorSpace().GetType(), ColorSpace::e_device_gray);
    m_e.PrepareNext();
    m_e.SetInlineImage(1, 1, 8, 1, *src, nullptr, nullptr, nullptr, nullptr, false, false, 4);
    const auto e = Thrown([&] { m_e.GetImageColorSpace(); });
    EXPECT_EQ(e.GetMessage(), "Bad cs");
    EXPECT_EQ(e.GetFunction(), "vqz::PDF::ElementBuilderImpl::GetImageColorSpace");
}

TEST_F(ElementTest, MarkedContentAndStructure) {
    SDF::Obj* parents = AddObj(m_doc, "[<< /S /P /K 0 >> 5]");
    m_e.SetStructParents(parents);
    EXPECT_EQ(m_e.GetStructMCID(), -1);
    m_e.BeginMarkedContentProps(std::make_unique<SDF::Name>("P"),
                                ParseObj(m_doc, "<< /MCID 0 >>"), nullptr);
    EXPECT_EQ(m_e.GetType(), Element::e_marked_content_begin);
    EXPECT_STREQ(m_e.GetMCTag()->GetName(), "P");
    EXPECT_EQ(m_e.GetStructMCID(), 0);
    StructElement se = m_e.GetParentStructElement();
    ASSERT_NE(se.mp_obj, nullptr);
    EXPECT_EQ(se.mp_k->GetNumber(), 0);

    // A number entry or an MCID beyond the array gives no element.
    m_e.PrepareNext();
    SDF::Obj* resource = AddObj(m_doc, "<< /MCID 1 >>");
    m_e.BeginMarkedContentProps(std::make_unique<SDF::Name>("Span"),
                                ParseObj(m_doc, "<< /MCID 0 >>"), resource);
    EXPECT_EQ(m_e.GetMCPropertyDict(), resource);
    EXPECT_EQ(m_e.GetParentStructElement().mp_obj, nullptr);
    m_e.PrepareNext();
    m_e.MarkedContentPointProps(std::make_unique<SDF::Name>("X"),
                                ParseObj(m_doc, "<< /MCID 9 >>"), nullptr);
    EXPECT_EQ(m_e.GetType(), Element::e_marked_content_point);
    EXPECT_EQ(m_e.GetParentStructElement().mp_obj, nullptr);
    m_e.PrepareNext();
    EXPECT_EQ(m_e.GetMCTag(), nullptr);

    m_e.EndMarkedContent();
    EXPECT_EQ(m_e.GetType(), Element::e_marked_content_end);
    EXPECT_EQ(m_e.GetMCPropertyDict(), nullptr);
}

TEST_F(ElementTest, PathBoundingBoxes) {
    PDF::Rect box;
    // A stroked rectangle with miter joins grows by half the width only.
    State().SetLineWidth(2);
    m_e.Rect(0, 0, 10, 10);
    m_e.PaintPath(true, false, false, true);
    ASSERT_TRUE(m_e.GetBBox(box));
    EXPECT_EQ(box.x1, -1);
    EXPECT_EQ(box.y2, 11);

    // A slanted corner may reach out miter limit x width.
    m_e.PrepareNext();
    m_e.MoveTo(0, 0);
    m_e.LineTo(10, 5);
    m_e.LineTo(20, 0);
    m_e.PaintPath(true, false, false, true);
    ASSERT_TRUE(m_e.GetBBox(box));
    EXPECT_EQ(box.x1, -10);

    // A single segment is not mitred.
    m_e.PrepareNext();
    m_e.MoveTo(0, 0);
    m_e.LineTo(10, 5);
    m_e.PaintPath(true, false, false, true);
    ASSERT_TRUE(m_e.GetBBox(box));
    EXPECT_EQ(box.x1, -1);

    // Hairlines grow by 0.001 in page space; CTM applies.
    m_e.PrepareNext();
    State().SetLineWidth(0);
    m_e.ConcatMatrix(2, 0, 0, 2, 0, 0);
    m_e.MoveTo(1, 1);
    m_e.CurveTo(2, 0, 3, 4, 5, 1);
    m_e.PaintPath(true, false, false, true);
    ASSERT_TRUE(m_e.GetBBox(box));
    EXPECT_DOUBLE_EQ(box.x1, 2 - 0.001);
    EXPECT_DOUBLE_EQ(box.y2, 8 + 0.001);

    // A closepath alone has no extent.
    m_e.PrepareNext();
    const uint8_t close = Element::e_closepath;
    m_e.SetPathOperators(&close, 1);
    m_e.PaintPath(false, true, false, true);
    EXPECT_FALSE(m_e.GetBBox(box));

    // The image's box is the CTM's image of the unit square.
    m_e.PrepareNext();
    auto src = vqz::test::InputOf("");
    m_e.SetInlineImage(1, 1, 8, 1, *src, nullptr, nullptr, nullptr, nullptr, false, false, 4);
    ASSERT_TRUE(m_e.GetBBox(box));
    EXPECT_EQ(box.x2, 2);
    EXPECT_EQ(box.y2, 2);
}

} // namespace
} // namespace vqz::PDF
