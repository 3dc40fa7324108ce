// Saved graphics states as a page shows them: q/Q nested far deeper than
// real content restores exactly, and nested content (a form, a group, a
// glyph, a soft mask, an appearance) that leaves q and clips open hands the
// page back as it found it.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "PDF/Content/ElementBuilderImpl.h"
#include "OnePageRender.h"

namespace vqz::PDF {
namespace {

std::string Repeat(const std::string& text, size_t n)
{
    std::string out;
    out.reserve(text.size() * n);
    for (size_t i = 0; i < n; ++i)
        out += text;
    return out;
}

// Pixels whose channels are all below `level` (ink), and those that are pure
// blue.
size_t Dark(const test::OnePageRender& page, int level = 128)
{
    size_t n = 0;
    const std::vector<uint8_t>& px = page.Bytes();
    for (size_t i = 0; i + 2 < px.size(); i += 3)
        n += px[i] < level && px[i + 1] < level && px[i + 2] < level;
    return n;
}

size_t Blue(const test::OnePageRender& page)
{
    size_t n = 0;
    const std::vector<uint8_t>& px = page.Bytes();
    for (size_t i = 0; i + 2 < px.size(); i += 3)
        n += px[i] < 40 && px[i + 1] < 40 && px[i + 2] > 215;
    return n;
}

// Balanced q/Q restores exactly at every depth, and nothing is said: the
// matrix each level moved is undone, and so is a clip set below them all.
TEST(SavedStatesRenderTest, BalancedNestingRestoresExactlyAtAnyDepth)
{
    for (size_t n : {size_t{1100}, size_t{20000}, size_t{100000}}) {
        SCOPED_TRACE(n);
        // Each level moves the page a hundredth of a point to the right.
        test::OnePageRender shifted;
        shifted.Render("", Repeat("q 1 0 0 1 0.01 0 cm\n", n) + Repeat("Q\n", n) + "0 0 1 rg 0 0 20 20 re f",
                       {}, PDFDraw::e_rgb, "0 0 100 100");
        EXPECT_TRUE(shifted.Errors().empty());
        EXPECT_EQ(Blue(shifted), 400u);
        EXPECT_EQ(shifted.Pixel(0, 99)[2], 255);   // the square starts at x 0
        EXPECT_EQ(shifted.Pixel(20, 99)[0], 255);  // and ends before x 20

        // A clip to the lower left quarter, levels nested inside it, then
        // its Q: the whole page is filled afterwards.
        test::OnePageRender clipped;
        clipped.Render("", "q 0 0 50 50 re W n\n" + Repeat("q\n", n) + "1 0 0 rg 0 0 10 10 re f\n" +
                               Repeat("Q\n", n) + "Q\n0 g 0 0 100 100 re f",
                       {}, PDFDraw::e_rgb, "0 0 100 100");
        EXPECT_TRUE(clipped.Errors().empty());
        EXPECT_EQ(Dark(clipped), 10000u);
    }
}

// Past the bound of saved states (here by unmatched q before a balanced
// part), the state the page started with is never forgotten: the page ends
// in it, and the bound is told once, as it is.
TEST(SavedStatesRenderTest, PastTheBoundThePageEndsInItsOwnState)
{
    const size_t n = ElementBuilderImpl::kMaxSavedStates + 50;
    test::OnePageRender page;
    page.Render("", Repeat("q 1 0 0 1 0.01 0 cm\n", n) + Repeat("Q\n", n) + "0 0 1 rg 0 0 20 20 re f", {},
                PDFDraw::e_rgb, "0 0 100 100");
    ASSERT_EQ(page.Errors().size(), 1u);
    EXPECT_NE(page.Errors()[0].find("More than " + std::to_string(ElementBuilderImpl::kMaxSavedStates) +
                                    " graphics states are saved at once"),
              std::string::npos);
    EXPECT_EQ(Blue(page), 400u);
    EXPECT_EQ(page.Pixel(0, 99)[2], 255);
}

// The states a form leaves saved are given back when it ends: the page's
// own saves afterwards have the whole budget.
TEST(SavedStatesRenderTest, StatesLeftSavedByAFormAreGivenBack)
{
    const size_t n = ElementBuilderImpl::kMaxSavedStates - 100;
    test::OnePageRender page;
    page.Render("/XObject << /Fm 5 0 R >>",
                "/Fm Do " + Repeat("q 1 0 0 1 0.01 0 cm\n", 1000) + Repeat("Q\n", 1000) + "0 0 1 rg 0 0 20 20 re f",
                {test::OnePageRender::Stream("/Type /XObject /Subtype /Form /BBox [0 0 10 10]", Repeat("q ", n))},
                PDFDraw::e_rgb, "0 0 100 100");
    EXPECT_TRUE(page.Errors().empty());
    EXPECT_EQ(Blue(page), 400u);
}

// Nested content that leaves a q and a clip open: what follows it on the
// page is drawn exactly as when the content closes them itself.
TEST(SavedStatesRenderTest, NestedContentLeftOpenGivesThePageBackAsItFoundIt)
{
    const std::string open = "q 0 0 10 10 re W n 0 g 0 0 10 10 re f";
    const std::string glyph = "10 0 0 0 10 10 d1 ";
    const std::string type3 =
        "/Type /Font /Subtype /Type3 /FontBBox [0 0 10 10] /FontMatrix [1 0 0 1 0 0] /CharProcs << /a 6 0 R >> "
        "/Encoding << /Type /Encoding /Differences [97 /a] >> /FirstChar 97 /LastChar 97 /Widths [10]";
    // Drawn after the nested content: the right half of the page, and a
    // clip nine points wide. Its right edge lies a pixel inside the 10 x 10
    // clip's bounds, which the path hinter would align it to (widening it a
    // pixel) were the nested content's levels left open in the hinter.
    const std::string after = " 0.5 g 50 0 50 100 re f q 0 0 9 100 re W n 0.5 g 0 0 100 100 re f Q";
    struct Case {
        const char* name;
        std::string resources;
        std::string content;
        // The nested content with `body` in it.
        std::function<std::vector<test::OnePageRender::Object>(const std::string& body)> objects;
        bool annotations = false;
    };
    const std::vector<Case> cases = {
        {"form", "/XObject << /Fm 5 0 R >>", "/Fm Do" + after,
         [](const std::string& body) {
             return std::vector{test::OnePageRender::Stream("/Type /XObject /Subtype /Form /BBox [0 0 10 10]", body)};
         }},
        {"form nested in a form", "/XObject << /Fm 5 0 R >>", "/Fm Do" + after,
         [](const std::string& body) {
             return std::vector{
                 test::OnePageRender::Stream("/Type /XObject /Subtype /Form /BBox [0 0 100 100] "
                                             "/Resources << /XObject << /In 6 0 R >> >>",
                                             "/In Do 0 0 1 rg 20 20 10 10 re f"),
                 test::OnePageRender::Stream("/Type /XObject /Subtype /Form /BBox [0 0 10 10]", body)};
         }},
        {"transparency group", "/XObject << /Fm 5 0 R >>", "/Fm Do" + after,
         [](const std::string& body) {
             return std::vector{test::OnePageRender::Stream(
                 "/Type /XObject /Subtype /Form /BBox [0 0 10 10] /Group << /S /Transparency >>", body)};
         }},
        {"Type 3 glyph", "/Font << /T3 5 0 R >>", "BT /T3 1 Tf (a) Tj ET" + after,
         [&](const std::string& body) {
             return std::vector{test::OnePageRender::Plain("<< " + type3 + " >>"),
                                test::OnePageRender::Stream("", glyph + body)};
         }},
        {"soft-mask group", "/ExtGState << /M 5 0 R >>", "q /M gs 0 0 1 rg 0 0 40 40 re f Q" + after,
         [](const std::string& body) {
             return std::vector{
                 test::OnePageRender::Plain("<< /Type /ExtGState /SMask << /S /Luminosity /G 6 0 R >> >>"),
                 test::OnePageRender::Stream(
                     "/Type /XObject /Subtype /Form /BBox [0 0 100 100] /Group << /S /Transparency >>",
                     "1 g " + body)};
         }},
        {"annotation appearance", "", after.substr(1),
         [](const std::string& body) {
             return std::vector{
                 test::OnePageRender::Plain("<< /Type /Annot /Subtype /Stamp /Rect [0 0 10 10] /AP << /N 6 0 R >> >>"),
                 test::OnePageRender::Stream("/Type /XObject /Subtype /Form /BBox [0 0 10 10]", body),
                 test::OnePageRender::Plain("<< /Type /Annot /Subtype /Stamp /Rect [20 20 60 60] /AP << /N 8 0 R >> >>"),
                 test::OnePageRender::Stream("/Type /XObject /Subtype /Form /BBox [0 0 40 40]", "1 0 0 rg 0 0 40 40 re f")};
         },
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto render = [&](test::OnePageRender& page, const std::string& body) {
            page.SetSetup([&](RasterizerBase& r) { r.SetDrawAnnotations(c.annotations); });
            if (c.annotations)
                page.SetPageEntries("/Annots [5 0 R 7 0 R]");
            page.Render(c.resources, c.content, c.objects(body), PDFDraw::e_rgb, "0 0 100 100");
        };
        test::OnePageRender left_open;
        render(left_open, open);
        test::OnePageRender closed;
        render(closed, open + " Q");
        EXPECT_EQ(left_open.Bytes(), closed.Bytes());
        EXPECT_EQ(left_open.Errors(), closed.Errors());
        // The fill after it covers its half of the page, not the 10 x 10
        // clip.
        EXPECT_EQ(Dark(left_open, 250), Dark(closed, 250));
        EXPECT_LT(left_open.Pixel(80, 10)[0], 255);
        // The clip after it is nine pixels wide.
        EXPECT_EQ(left_open.Pixel(8, 50)[0], 128);
        EXPECT_EQ(left_open.Pixel(9, 50)[0], 255);
    }
}

} // namespace
} // namespace vqz::PDF
