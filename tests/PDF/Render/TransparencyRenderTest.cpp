// Transparency groups and soft masks drawn end to end on a 100 x 20 point
// page at 72 dpi (pixel row 0 is the top of the page, PDF y = 20).
#include <gtest/gtest.h>

#include <string>

#include "PDF/Render/OnePageRender.h"
#include "PDF/Resource.h"

namespace vqz::PDF {
namespace {

using test::OnePageRender;

// A form over the whole page with the /Group entries `group` and `content`.
OnePageRender::Object GroupForm(const std::string& group, const std::string& content,
                                const std::string& resources = "")
{
    return OnePageRender::Stream("/Type /XObject /Subtype /Form /BBox [0 0 100 20] /Group << /S /Transparency " +
                                     group + " >> /Resources << " + resources + " >>",
                                 content);
}

void ExpectRGB(const OnePageRender& page, int x, int y, int r, int g, int b, int tolerance = 2)
{
    const auto p = page.Pixel(x, y);
    EXPECT_NEAR(p[0], r, tolerance) << "red at " << x << "," << y;
    EXPECT_NEAR(p[1], g, tolerance) << "green at " << x << "," << y;
    EXPECT_NEAR(p[2], b, tolerance) << "blue at " << x << "," << y;
}

class TransparencyRenderTest : public ::testing::Test {
protected:
    OnePageRender m_page;
};

TEST_F(TransparencyRenderTest, GroupComposesItsContentAsOneObject)
{
    // Two overlapping opaque red rectangles in a group of opacity 0.5: the
    // overlap is no darker than the rest (drawn one by one it would be).
    m_page.Render("/XObject << /G 5 0 R >> /ExtGState << /H << /ca 0.5 >> >>", "/H gs /G Do",
                  {GroupForm("", "1 0 0 rg 0 0 60 20 re f 40 0 60 20 re f")});
    EXPECT_TRUE(m_page.Errors().empty()) << m_page.FirstError();
    for (int x : {20, 50, 80})
        ExpectRGB(m_page, x, 10, 255, 128, 128);
}

TEST_F(TransparencyRenderTest, OpaqueGroupMatchesDirectDrawing)
{
    m_page.Render("/XObject << /G 5 0 R >>", "0 1 0 rg 0 0 100 20 re f /G Do",
                  {GroupForm("", "0 0 1 rg 0 0 50 20 re f")});
    EXPECT_TRUE(m_page.Errors().empty()) << m_page.FirstError();
    ExpectRGB(m_page, 25, 10, 0, 0, 255);
    ExpectRGB(m_page, 75, 10, 0, 255, 0);
}

TEST_F(TransparencyRenderTest, KnockoutGroupReplacesEarlierElements)
{
    // Red then blue, each at opacity 0.5, overlapping in x 40..60: in a
    // knockout group the blue replaces the red and lies over the white
    // backdrop only; without knockout it lies over the red.
    const std::string content = "/H gs 1 0 0 rg 0 0 60 20 re f 0 0 1 rg 40 0 60 20 re f";
    const std::string resources = "/ExtGState << /H << /ca 0.5 >> >>";
    m_page.Render("/XObject << /G 5 0 R >>", "/G Do", {GroupForm("/K true", content, resources)});
    EXPECT_TRUE(m_page.Errors().empty()) << m_page.FirstError();
    ExpectRGB(m_page, 20, 10, 255, 128, 128);
    ExpectRGB(m_page, 50, 10, 128, 128, 255);
    ExpectRGB(m_page, 80, 10, 128, 128, 255);

    m_page.Render("/XObject << /G 5 0 R >>", "/G Do", {GroupForm("", content, resources)});
    ExpectRGB(m_page, 50, 10, 128, 64, 191);
}

TEST_F(TransparencyRenderTest, AlphaIsShapeInAKnockoutGroup)
{
    // Opaque red, then blue (x 40..100) at constant alpha 0.5. As opacity
    // (/AIS false) the blue replaces the red at half strength over the white
    // backdrop; as shape (/AIS true) it covers half of the pixel, leaving
    // half of the red.
    const std::string content = "1 0 0 rg 0 0 60 20 re f /A gs 0 0 1 rg 40 0 60 20 re f";
    for (const bool shape : {false, true}) {
        SCOPED_TRACE(shape ? "alpha is shape" : "alpha is opacity");
        const std::string resources =
            std::string("/ExtGState << /A << /ca 0.5 /AIS ") + (shape ? "true" : "false") + " >> >>";
        m_page.Render("/XObject << /G 5 0 R >>", "/G Do", {GroupForm("/K true", content, resources)});
        EXPECT_TRUE(m_page.Errors().empty()) << m_page.FirstError();
        ExpectRGB(m_page, 20, 10, 255, 0, 0);
        if (shape)
            ExpectRGB(m_page, 50, 10, 128, 0, 127);
        else
            ExpectRGB(m_page, 50, 10, 128, 128, 255);
        ExpectRGB(m_page, 80, 10, 128, 128, 255);
    }

    // The same soft mask (grey 0.5): as shape it leaves part of the red; it
    // also acts once more as opacity, as for every masked pixel.
    const OnePageRender::Object mask = OnePageRender::Stream(
        "/Type /XObject /Subtype /Form /BBox [0 0 100 20] /Group << /S /Transparency /CS /DeviceGray >>",
        "0.5 g 0 0 100 20 re f");
    for (const bool shape : {false, true}) {
        SCOPED_TRACE(shape ? "mask is shape" : "mask is opacity");
        const std::string resources = std::string("/ExtGState << /A << /SMask << /S /Luminosity /G 6 0 R >> /AIS ") +
                                      (shape ? "true" : "false") + " >> >>";
        m_page.Render("/XObject << /G 5 0 R >>", "/G Do", {GroupForm("/K true", content, resources), mask});
        EXPECT_TRUE(m_page.Errors().empty()) << m_page.FirstError();
        if (shape)
            ExpectRGB(m_page, 50, 10, 191, 64, 128, 3);
        else
            ExpectRGB(m_page, 50, 10, 127, 127, 255, 3);
    }

    // A group inside the knockout group, composed at its opacity 0.5: with
    // its own /AIS true that opacity scales its shape too.
    const OnePageRender::Object inner = GroupForm("/I true", "0 0 1 rg 40 0 60 20 re f");
    for (const bool shape : {false, true}) {
        SCOPED_TRACE(shape ? "group alpha is shape" : "group alpha is opacity");
        const std::string resources = std::string("/XObject << /N 6 0 R >> /ExtGState << /A << /ca 0.5 /AIS ") +
                                      (shape ? "true" : "false") + " >> >>";
        m_page.Render("/XObject << /G 5 0 R >>", "/G Do",
                      {GroupForm("/K true", "1 0 0 rg 0 0 60 20 re f /A gs /N Do", resources), inner});
        EXPECT_TRUE(m_page.Errors().empty()) << m_page.FirstError();
        if (shape)
            ExpectRGB(m_page, 50, 10, 191, 64, 128, 3);
        else
            ExpectRGB(m_page, 50, 10, 128, 128, 255, 3);
    }

    // Outside a knockout group alpha-is-shape changes nothing.
    m_page.Render("/ExtGState << /A << /ca 0.5 /AIS true >> >>", "/A gs 1 0 0 rg 0 0 100 20 re f");
    ExpectRGB(m_page, 50, 10, 255, 128, 128);
}

TEST_F(TransparencyRenderTest, OpacityZeroKnocksOutInAKnockoutGroup)
{
    // Over a green page, a knockout group paints red (x 0..60), then an
    // element of opacity 0 over x 40..100: it leaves nothing of its own but
    // knocks the red out, so the group's initial backdrop (the green page,
    // or nothing for an isolated group over it) shows at x 40..60.
    const OnePageRender::Object inner = GroupForm("", "0 0 1 rg 40 0 60 20 re f");
    const struct {
        const char* name;
        std::string paint;
    } elements[] = {
        {"fill", "/Z gs 0 0 1 rg 40 0 60 20 re f"},
        {"stroke", "/Z gs 0 0 1 RG 20 w 40 10 m 100 10 l S"},
        {"group", "/Z gs /N Do"},
        {"image", "/Z gs q 60 0 0 20 40 0 cm /I Do Q"},
    };
    const OnePageRender::Object image = OnePageRender::Stream(
        "/Type /XObject /Subtype /Image /Width 1 /Height 1 /ColorSpace /DeviceRGB /BitsPerComponent 8",
        std::string("\0\0\xff", 3));
    for (const char* group : {"/K true /I true", "/K true"}) {
        for (const auto& element : elements) {
            SCOPED_TRACE(std::string(group) + ", " + element.name);
            m_page.Render("/XObject << /G 5 0 R >>", "0 1 0 rg 0 0 100 20 re f /G Do",
                          {GroupForm(group, "1 0 0 rg 0 0 60 20 re f " + element.paint,
                                     "/ExtGState << /Z << /ca 0 /CA 0 >> >> /XObject << /N 6 0 R /I 7 0 R >>"),
                           inner, image});
            EXPECT_TRUE(m_page.Errors().empty()) << m_page.FirstError();
            ExpectRGB(m_page, 20, 10, 255, 0, 0);
            ExpectRGB(m_page, 50, 10, 0, 255, 0);
            ExpectRGB(m_page, 80, 10, 0, 255, 0);
        }
    }

    // With alpha as shape, opacity 0 is no shape: nothing is knocked out.
    m_page.Render("/XObject << /G 5 0 R >>", "0 1 0 rg 0 0 100 20 re f /G Do",
                  {GroupForm("/K true", "1 0 0 rg 0 0 60 20 re f /Z gs 0 0 1 rg 40 0 60 20 re f",
                             "/ExtGState << /Z << /ca 0 /AIS true >> >>")});
    EXPECT_TRUE(m_page.Errors().empty()) << m_page.FirstError();
    ExpectRGB(m_page, 50, 10, 255, 0, 0);

    // Outside a knockout group opacity 0 paints nothing at all.
    m_page.Render("/ExtGState << /Z << /ca 0 >> >>", "0 1 0 rg 0 0 100 20 re f /Z gs 1 0 0 rg 0 0 60 20 re f");
    ExpectRGB(m_page, 20, 10, 0, 255, 0);
}

TEST_F(TransparencyRenderTest, GroupBlendModeAppliesToTheComposedGroup)
{
    // Red multiplied onto green gives black; Screen gives yellow.
    const std::string page = "0 1 0 rg 0 0 100 20 re f /M gs /G Do";
    m_page.Render("/XObject << /G 5 0 R >> /ExtGState << /M << /BM /Multiply >> >>", page,
                  {GroupForm("/I true", "1 0 0 rg 0 0 50 20 re f")});
    EXPECT_TRUE(m_page.Errors().empty()) << m_page.FirstError();
    ExpectRGB(m_page, 25, 10, 0, 0, 0);
    ExpectRGB(m_page, 75, 10, 0, 255, 0);
    m_page.Render("/XObject << /G 5 0 R >> /ExtGState << /M << /BM /Screen >> >>", page,
                  {GroupForm("/I true", "1 0 0 rg 0 0 50 20 re f")});
    ExpectRGB(m_page, 25, 10, 255, 255, 0);
}

TEST_F(TransparencyRenderTest, IsolatedGroupInAnotherColourModel)
{
    m_page.Render("/XObject << /G 5 0 R >>", "/G Do",
                  {GroupForm("/I true /CS /DeviceRGB", "1 0 0 rg 0 0 50 20 re f")}, PDFDraw::e_cmyk);
    EXPECT_TRUE(m_page.Errors().empty()) << m_page.FirstError();
    const auto red = m_page.Pixel(25, 10);
    EXPECT_LT(red[0], 30);
    EXPECT_GT(red[1], 200);
    EXPECT_GT(red[2], 200);
    EXPECT_LT(red[3], 30);
    const auto paper = m_page.Pixel(75, 10);
    EXPECT_EQ(paper[0] + paper[1] + paper[2] + paper[3], 0);

    // And the other way: a CMYK group, half transparent, on an RGB page.
    m_page.Render("/XObject << /G 5 0 R >> /ExtGState << /H << /ca 0.5 >> >>", "/G Do",
                  {GroupForm("/I true /CS /DeviceCMYK", "/H gs 0 1 1 0 k 0 0 50 20 re f",
                             "/ExtGState << /H << /ca 0.5 >> >>")});
    EXPECT_TRUE(m_page.Errors().empty()) << m_page.FirstError();
    const auto pink = m_page.Pixel(25, 10);
    EXPECT_GT(pink[0], 230);
    EXPECT_NEAR(pink[1], 128, 30);
    EXPECT_NEAR(pink[2], 128, 30);
    ExpectRGB(m_page, 75, 10, 255, 255, 255);
}

TEST_F(TransparencyRenderTest, GroupUnderAClipPathKeepsToItsShape)
{
    // A triangle clip (lower left half of the page): the group's rectangle
    // is cut to it when composed.
    m_page.Render("/XObject << /G 5 0 R >> /ExtGState << /H << /ca 0.5 >> >>", "0 0 m 100 0 l 0 20 l h W n /H gs /G Do",
                  {GroupForm("/I true", "0 0 1 rg 0 0 100 20 re f")});
    EXPECT_TRUE(m_page.Errors().empty()) << m_page.FirstError();
    ExpectRGB(m_page, 5, 15, 128, 128, 255);
    ExpectRGB(m_page, 90, 2, 255, 255, 255);
}

TEST_F(TransparencyRenderTest, EmptyGroupDrawsNothing)
{
    m_page.Render("/XObject << /G 5 0 R >> /ExtGState << /M << /BM /Difference >> >>",
                  "0 0 1 rg 0 0 100 20 re f /M gs /G Do", {GroupForm("", "")});
    EXPECT_TRUE(m_page.Errors().empty()) << m_page.FirstError();
    ExpectRGB(m_page, 50, 10, 0, 0, 255);
}

// ---- Soft masks ------------------------------------------------------------

// A mask group of the entries `group` whose content paints the left half
// (x 0..50) in grey `level`; its /BBox covers x 0..80.
OnePageRender::Object MaskGroup(const std::string& group, const std::string& content = "1 g 0 0 50 20 re f")
{
    return OnePageRender::Stream("/Type /XObject /Subtype /Form /BBox [0 0 80 20] /Group << /S /Transparency " +
                                     group + " >>",
                                 content);
}

// Paints the whole page red through the soft mask `mask` (its /G is 5 0 R).
void RenderMasked(OnePageRender& page, const std::string& mask, const OnePageRender::Object& group)
{
    page.Render("/ExtGState << /S << /SMask << /Type /Mask /G 5 0 R " + mask + " >> >> >>",
                "/S gs 1 0 0 rg 0 0 100 20 re f", {group});
}

TEST_F(TransparencyRenderTest, LuminosityMaskShowsWhereTheGroupIsLight)
{
    RenderMasked(m_page, "/S /Luminosity", MaskGroup("/CS /DeviceRGB"));
    EXPECT_TRUE(m_page.Errors().empty()) << m_page.FirstError();
    ExpectRGB(m_page, 25, 10, 255, 0, 0);
    // Inside the mask the black backdrop hides; outside it the backdrop's
    // luminosity (0) does too.
    ExpectRGB(m_page, 65, 10, 255, 255, 255);
    ExpectRGB(m_page, 90, 10, 255, 255, 255);
}

TEST_F(TransparencyRenderTest, LuminosityBackdropNeedsTheGroupColourSpace)
{
    // /BC white with a grey group: the right part shows, inside and outside
    // the mask's bounds.
    RenderMasked(m_page, "/S /Luminosity /BC [1]", MaskGroup("/CS /DeviceGray", "0.5 g 0 0 50 20 re f"));
    EXPECT_TRUE(m_page.Errors().empty()) << m_page.FirstError();
    ExpectRGB(m_page, 25, 10, 255, 128, 128, 3);
    ExpectRGB(m_page, 65, 10, 255, 0, 0);
    ExpectRGB(m_page, 90, 10, 255, 0, 0);

    // /BC without /CS: the black default, and no error.
    RenderMasked(m_page, "/S /Luminosity /BC [1]", MaskGroup(""));
    EXPECT_TRUE(m_page.Errors().empty()) << m_page.FirstError();
    ExpectRGB(m_page, 25, 10, 255, 0, 0);
    ExpectRGB(m_page, 65, 10, 255, 255, 255);
    ExpectRGB(m_page, 90, 10, 255, 255, 255);
}

// The luminosity of a mask group is that of the group's own colour values:
// a grey group's luminosity is its grey, and device colours reach the group
// by the device formulas, with or without colour management. (Through the
// colour-managed grey-to-CMYK transform 0.5 grey became 104 and black 4.)
TEST_F(TransparencyRenderTest, LuminosityOfTheGroupsOwnColours)
{
    const std::string cal_gray = "/CS [/CalGray << /WhitePoint [0.9505 1 1.089] /Gamma 2.2 >>]";
    struct Case {
        std::string group;
        std::string content;
        int mask;  // the luminosity, 0..255, left of x 50 (the mask's content)
    } cases[] = {
        {"/CS /DeviceGray", "0.5 g", 128},
        {"/CS /DeviceGray", "0.25 g", 64},
        {"/CS /DeviceGray", "0 g", 0},
        {"/CS /DeviceGray", "0 0 1 rg", 29},  // 0.114
        {"/CS /DeviceGray", "0 0 0 0.25 k", 191},
        {cal_gray, "0.25 g", 64},
        {cal_gray, "1 0 0 rg", 76},
        {"", "0.25 g", 64},
        {"", "0 1 0 rg", 150},
        {"/CS /DeviceCMYK", "0.25 g", 64},
        {"/CS /DeviceCMYK", "0.5 0.5 0.5 rg", 128},
        {"/CS /DeviceRGB", "0.25 g", 64},
        {"/CS /DeviceRGB", "0 g", 0},
    };
    for (const int engine : {0, 2}) {
        Resource::SetColorManagement(engine);
        for (const Case& c : cases) {
            SCOPED_TRACE(c.group + " " + c.content + (engine == 0 ? " managed" : " unmanaged"));
            RenderMasked(m_page, "/S /Luminosity", MaskGroup(c.group, c.content + " 0 0 50 20 re f"));
            EXPECT_TRUE(m_page.Errors().empty()) << m_page.FirstError();
            ExpectRGB(m_page, 25, 10, 255, 255 - c.mask, 255 - c.mask, 1);
        }
        // The backdrop /BC too: inside the mask's bounds and outside them.
        RenderMasked(m_page, "/S /Luminosity /BC [0.25]", MaskGroup("/CS /DeviceGray", ""));
        ExpectRGB(m_page, 65, 10, 255, 191, 191, 1);
        ExpectRGB(m_page, 90, 10, 255, 191, 191, 1);
    }
    Resource::SetColorManagement(2);
}

TEST_F(TransparencyRenderTest, AlphaMaskThroughATransferFunction)
{
    // The transfer function inverts: where the group is opaque nothing shows,
    // elsewhere (inside the mask and outside it) everything does.
    RenderMasked(m_page, "/S /Alpha /TR << /FunctionType 2 /Domain [0 1] /C0 [1] /C1 [0] /N 1 >>", MaskGroup(""));
    EXPECT_TRUE(m_page.Errors().empty()) << m_page.FirstError();
    ExpectRGB(m_page, 25, 10, 255, 255, 255);
    ExpectRGB(m_page, 65, 10, 255, 0, 0);
    ExpectRGB(m_page, 90, 10, 255, 0, 0);

    // Without the transfer function the group's alpha is the mask.
    RenderMasked(m_page, "/S /Alpha", MaskGroup(""));
    ExpectRGB(m_page, 25, 10, 255, 0, 0);
    ExpectRGB(m_page, 65, 10, 255, 255, 255);
}

TEST_F(TransparencyRenderTest, MaskThatMissesTheElementHidesIt)
{
    const OnePageRender::Object far = OnePageRender::Stream(
        "/Type /XObject /Subtype /Form /BBox [200 0 300 20] /Group << /S /Transparency /CS /DeviceGray >>",
        "1 g 200 0 100 20 re f");
    RenderMasked(m_page, "/S /Luminosity", far);
    EXPECT_TRUE(m_page.Errors().empty()) << m_page.FirstError();
    ExpectRGB(m_page, 50, 10, 255, 255, 255);
    // With a white backdrop every pixel takes its luminosity.
    RenderMasked(m_page, "/S /Luminosity /BC [1]", far);
    ExpectRGB(m_page, 50, 10, 255, 0, 0);
}

TEST_F(TransparencyRenderTest, GroupWithASoftMask)
{
    m_page.Render("/XObject << /G 6 0 R >> /ExtGState << /S << /SMask << /Type /Mask /S /Luminosity /G 5 0 R >> >> >>",
                  "/S gs /G Do", {MaskGroup("/CS /DeviceRGB"), GroupForm("", "0 0 1 rg 0 0 100 20 re f")});
    EXPECT_TRUE(m_page.Errors().empty()) << m_page.FirstError();
    ExpectRGB(m_page, 25, 10, 0, 0, 255);
    ExpectRGB(m_page, 65, 10, 255, 255, 255);
}

// ---- Content that contains itself ------------------------------------------

TEST_F(TransparencyRenderTest, SelfNestingGroupsAndMasksEnd)
{
    // A group that draws itself.
    m_page.Render("/XObject << /G 5 0 R >>", "/G Do",
                  {GroupForm("", "0 0 1 rg 0 0 50 20 re f /G Do", "/XObject << /G 5 0 R >>")});
    ExpectRGB(m_page, 25, 10, 0, 0, 255);

    // A soft mask whose group paints through the same soft mask.
    m_page.Render("/ExtGState << /S 6 0 R >>", "/S gs 1 0 0 rg 0 0 100 20 re f",
                  {OnePageRender::Stream("/Type /XObject /Subtype /Form /BBox [0 0 100 20] /Group << /S /Transparency "
                                         "/CS /DeviceRGB >> /Resources << /ExtGState << /S 6 0 R >> >>",
                                         "/S gs 1 g 0 0 50 20 re f"),
                   OnePageRender::Plain("<< /SMask << /Type /Mask /S /Luminosity /G 5 0 R >> >>")});
    ExpectRGB(m_page, 75, 10, 255, 255, 255);

    // A group whose soft mask's group draws the group again.
    m_page.Render("/XObject << /G 5 0 R >>", "/G Do",
                  {GroupForm("", "/S gs 0 0 1 rg 0 0 100 20 re f",
                             "/ExtGState << /S << /SMask << /S /Luminosity /G 5 0 R >> >> >>")});
    SUCCEED();
}

} // namespace
} // namespace vqz::PDF
