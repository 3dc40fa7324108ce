// Whole pages through the page renderer: documents built in memory, read by
// the element reader, drawn into a white BGRA buffer at 72 dpi (one point,
// one pixel) with the page's y axis pointing up.
#include "PDF/Render/PDFAGG/RenderPage.h"
#include "PDF/Render/PDFAGG/EnhancedPathHinter.h"
#include "PDF/Render/PDFAGG/ImageRendererCollection.h"
#include "PDF/Render/PDFAGG/PathHinter.h"
#include "PDF/Render/PDFAGG/RenderState.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "PDF/Content/ElementReaderImpl.h"
#include "PDF/PDFDoc.h"
#include "PDF/Page.h"
#include "support/PdfBuilder.h"
#include "support/TestFiles.h"

namespace vqz {
namespace PDF {
namespace {

using test::PdfBuilder;

void CollectErrors(const char* message, void* data)
{
    static_cast<std::vector<std::string>*>(data)->push_back(message);
}

// A one-page document of `size` x `size` points. Extra objects are streams
// (dictionary entries, data) numbered from 5 on.
struct TestDoc {
    test::ScratchDir dir;
    std::unique_ptr<PDFDoc> doc;
    int size;

    TestDoc(const std::string& content, const std::string& resources = "",
            const std::vector<std::pair<std::string, std::string>>& streams = {}, int page_size = 100)
        : size(page_size)
    {
        PdfBuilder b;
        b.AddOnePageDocument("0 0 " + std::to_string(size) + " " + std::to_string(size), resources, content);
        for (const auto& [dict, data] : streams)
            b.AddStream(dict, data);
        const std::string path = dir.File("page.pdf");
        test::WriteFileBytes(path, b.Build().bytes);
        doc = std::make_unique<PDFDoc>(UString(path));
    }
};

struct Result {
    int size = 0;
    std::vector<uint8_t> px;
    std::vector<std::string> errors;
    // Green channel at page coordinates (x, y), y up: 255 white, 0 black.
    int At(int x, int y) const { return px[static_cast<size_t>(((size - 1 - y) * size + x) * 4 + 1)]; }
    bool Reported(const std::string& part) const
    {
        for (const std::string& e : errors)
            if (e.find(part) != std::string::npos)
                return true;
        return false;
    }
};

Result Render(TestDoc& t, const uint8_t* cancel = nullptr, RenderPage* renderer = nullptr)
{
    Result r;
    r.size = t.size;
    r.px.assign(static_cast<size_t>(t.size * t.size * 4), 255);
    RenderPage own;
    RenderPage& page = renderer ? *renderer : own;
    page.SetErrorProc(CollectErrors, &r.errors);
    std::unique_ptr<ElementReaderImpl> reader = CreateElementReaderImpl();
    reader->Begin(*t.doc->PageBegin(), nullptr);
    const Common::Matrix2D device(1, 0, 0, -1, 0, t.size);
    page.RenderContent(r.px.data(), t.size, t.size, t.size * 4, 4, 4, 0, 0, reader.get(), device,
                       Rect(0, 0, t.size, t.size), cancel, nullptr, false);
    return r;
}

TEST(RenderPageTest, BlackSquareAt72Dpi)
{
    TestDoc t("0 g 10 20 50 40 re f", "", {}, 100);
    const Result r = Render(t);
    EXPECT_TRUE(r.errors.empty());
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 100; ++x) {
            const bool inside = x >= 10 && x < 60 && y >= 20 && y < 60;
            ASSERT_EQ(r.At(x, y), inside ? 0 : 255) << x << "," << y;
        }
}

TEST(RenderPageTest, StrokedAndFilledPathsWithTheirGraphicsState)
{
    // A red filled square, then q/cm/Q around a thick grey line.
    TestDoc t("1 0 0 rg 0 0 10 10 re f q 1 0 0 1 0 50 cm 0.5 G 4 w 0 0 m 100 0 l S Q 0 g 90 90 10 10 re f");
    const Result r = Render(t);
    EXPECT_TRUE(r.errors.empty());
    const uint8_t* red = &r.px[static_cast<size_t>(((99 - 5) * 100 + 5) * 4)];
    EXPECT_EQ(red[0], 0);
    EXPECT_EQ(red[1], 0);
    EXPECT_EQ(red[2], 255);
    EXPECT_NEAR(r.At(50, 50), 128, 2);  // the line, moved up by the cm
    EXPECT_EQ(r.At(50, 45), 255);       // Q dropped the cm again: not below
    EXPECT_EQ(r.At(95, 95), 0);
}

TEST(RenderPageTest, ClipPathsLastUntilTheirGroupEnds)
{
    // Even-odd ring clip inside q/Q, then a fill after Q is unclipped.
    TestDoc t("q 0 0 100 100 re 25 25 50 50 re W* n 0 g 0 0 100 50 re f Q 0 g 0 50 100 50 re f");
    const Result r = Render(t);
    EXPECT_EQ(r.At(10, 10), 0);    // ring, lower half
    EXPECT_EQ(r.At(50, 40), 255);  // the hole
    EXPECT_EQ(r.At(50, 60), 0);    // after Q
}

TEST(RenderPageTest, ClipOutsideThePageSkipsItsGroup)
{
    TestDoc t("q 300 300 10 10 re W n 0 g 0 0 100 100 re f Q 0 g 0 0 10 10 re f");
    const Result r = Render(t);
    EXPECT_EQ(r.At(50, 50), 255);
    EXPECT_EQ(r.At(5, 5), 0);
}

TEST(RenderPageTest, FormsAreClippedToTheirBBoxAndDrawnOncePerReference)
{
    const std::string form_dict = "/Type /XObject /Subtype /Form /BBox [0 0 5 5]";
    TestDoc t("/F1 Do q 1 0 0 1 50 50 cm /F1 Do Q", "/XObject << /F1 5 0 R >>",
              {{form_dict, "0 g 0 0 10 10 re f"}});
    const Result r = Render(t);
    EXPECT_TRUE(r.errors.empty());
    EXPECT_EQ(r.At(2, 2), 0);
    EXPECT_EQ(r.At(7, 7), 255);  // outside the BBox
    EXPECT_EQ(r.At(52, 52), 0);
    EXPECT_EQ(r.At(57, 57), 255);
}

TEST(RenderPageTest, AFormOutsideTheClipDrawsAndReportsNothing)
{
    // Inside an outer form (nested content is not culled), a form whose BBox
    // lies off the page: its content, which would report a missing
    // resource, is only walked for the hinter (painting off), and nothing of
    // it is drawn or reported.
    const std::string outer = "/Type /XObject /Subtype /Form /BBox [0 0 100 100] "
                              "/Resources << /XObject << /F1 6 0 R >> >>";
    const std::string inner = "/Type /XObject /Subtype /Form /BBox [200 200 300 300] "
                              "/Resources << /XObject << /I1 7 0 R >> >>";
    const std::string image = "/Type /XObject /Subtype /Image /Width 1 /Height 1 /ColorSpace /DeviceGray "
                              "/BitsPerComponent 8";
    TestDoc t("/F0 Do", "/XObject << /F0 5 0 R >>",
              {{outer, "/F1 Do 0 g 0 0 10 10 re f"},
               {inner, "0 g 200 200 50 50 re f /I1 Do /Missing Do"},
               {image, std::string(1, '\0')}});
    const Result r = Render(t);
    EXPECT_TRUE(r.errors.empty());
    EXPECT_EQ(r.At(5, 5), 0);
}

TEST(RenderPageTest, ASoftMaskLayerLeavesTheHintersClipBoundsAlone)
{
    // The layer a soft mask's group is drawn into ends where the drawn area
    // ends (a strip of the page): its edges must not become clip bounds of
    // the page's hinter, or later clips would snap apart in every strip.
    const std::string group =
        "/Type /XObject /Subtype /Form /BBox [0 0 100 100] /Group << /S /Transparency /CS /DeviceRGB >>";
    TestDoc t("/M gs 0 g 40.3 40.3 20 20 re f", "/ExtGState << /M << /SMask << /S /Luminosity /G 5 0 R >> >> >>",
              {{group, "1 g 0 0 100 100 re f"}});
    RenderPage page;
    const Result r = Render(t, nullptr, &page);
    EXPECT_EQ(r.At(50, 50), 0);
    const auto* hinter = dynamic_cast<const EnhancedPathHinter*>(page.GetActiveHinter());
    ASSERT_NE(hinter, nullptr);
    // The page's own box, as its quad narrowed them.
    EXPECT_EQ(hinter->GetClipBounds().xmin, 0);
    EXPECT_EQ(hinter->GetClipBounds().ymin, 0);
    EXPECT_EQ(hinter->GetClipBounds().xmax, 100 * 512);
    EXPECT_EQ(hinter->GetClipBounds().ymax, 100 * 512);
}

TEST(RenderPageTest, AFormThatDrawsItselfIsDrawnOnce)
{
    const std::string form_dict =
        "/Type /XObject /Subtype /Form /BBox [0 0 100 100] /Resources << /XObject << /F1 5 0 R >> >>";
    TestDoc t("/F1 Do 0 g 90 0 10 10 re f", "/XObject << /F1 5 0 R >>",
              {{form_dict, "0 g 0 0 10 10 re f 1 0 0 1 20 0 cm /F1 Do"}});
    const Result r = Render(t);
    EXPECT_EQ(r.At(5, 5), 0);
    EXPECT_EQ(r.At(25, 5), 255);  // the inner reference draws nothing
    EXPECT_EQ(r.At(95, 5), 0);
}

TEST(RenderPageTest, DeepFormChainsStopAtTheNestingLimit)
{
    // F1 draws F2 … F80 draws a square; far deeper than any real document.
    std::vector<std::pair<std::string, std::string>> forms;
    std::string page_res = "/XObject << /F1 5 0 R >>";
    const int depth = 80;
    for (int i = 1; i <= depth; ++i) {
        std::string dict = "/Type /XObject /Subtype /Form /BBox [0 0 100 100]";
        std::string data = "0 0 1 1 re f";
        if (i < depth) {
            dict += " /Resources << /XObject << /F" + std::to_string(i + 1) + " " +
                    std::to_string(5 + i) + " 0 R >> >>";
            data = "/F" + std::to_string(i + 1) + " Do";
        }
        forms.emplace_back(dict, data);
    }
    TestDoc t("/F1 Do 0 g 90 90 10 10 re f", page_res, forms);
    const Result r = Render(t);
    EXPECT_FALSE(r.errors.empty());
    EXPECT_EQ(r.At(0, 0), 255);  // the square at the bottom of the chain
    EXPECT_EQ(r.At(95, 95), 0);  // drawing went on after the chain
}

TEST(RenderPageTest, ImagesGoToTheImageRenderers)
{
    const std::string image = "/Type /XObject /Subtype /Image /Width 1 /Height 1 /ColorSpace /DeviceGray "
                              "/BitsPerComponent 8";
    TestDoc t("q 10 0 0 10 0 0 cm /I1 Do Q q 10 0 0 10 20 0 cm /I1 Do Q 0 g 50 50 10 10 re f",
              "/XObject << /I1 5 0 R >>", {{image, std::string(1, '\0')}});
    const Result r = Render(t);
    EXPECT_TRUE(r.errors.empty()) << r.errors.front();
    EXPECT_EQ(r.At(5, 5), 0);
    EXPECT_EQ(r.At(25, 5), 0);
    EXPECT_EQ(r.At(15, 5), 255);
    EXPECT_EQ(r.At(55, 55), 0);
}

TEST(RenderPageTest, ImagesInMarginsModeDrawOncePerStrip)
{
    // A black image over the whole page, drawn with margins of 10 pixels on
    // the left and at the top: only those strips receive it.
    const std::string image = "/Type /XObject /Subtype /Image /Width 1 /Height 1 /ColorSpace /DeviceGray "
                              "/BitsPerComponent 8";
    TestDoc t("q 100 0 0 100 0 0 cm /I1 Do Q", "/XObject << /I1 5 0 R >>", {{image, std::string(1, '\0')}});
    Result r;
    r.size = 100;
    r.px.assign(100 * 100 * 4, 255);
    RenderPage page;
    page.SetErrorProc(CollectErrors, &r.errors);
    std::unique_ptr<ElementReaderImpl> reader = CreateElementReaderImpl();
    reader->Begin(*t.doc->PageBegin(), nullptr);
    page.GetActiveHinter()->BeginPage(100, 100);
    const double margins[4] = {10, 10, 0, 0};
    page.Render(r.px.data(), 100, 100, 400, 4, 4, 0, 0, reader.get(), Common::Matrix2D(1, 0, 0, -1, 0, 100),
                Rect(0, 0, 100, 100), margins, nullptr, nullptr, false);
    EXPECT_TRUE(r.errors.empty()) << r.errors.front();
    EXPECT_EQ(r.At(5, 50), 0);     // left strip
    EXPECT_EQ(r.At(50, 95), 0);    // top strip
    EXPECT_EQ(r.At(50, 50), 255);  // between the strips
    EXPECT_EQ(r.At(95, 5), 255);
    EXPECT_TRUE(page.IsMarginsMode());
}

TEST(RenderPageTest, ImageRenderersFollowTheOptions)
{
    const std::string image = "/Type /XObject /Subtype /Image /Width 1 /Height 1 /ColorSpace /DeviceGray "
                              "/BitsPerComponent 8";
    TestDoc t("q 10 0 0 10 0 0 cm /I1 Do Q 0 g 50 50 10 10 re f", "/XObject << /I1 5 0 R >>",
              {{image, std::string(1, '\0')}});
    RenderPage page;
    EXPECT_EQ(page.GetImageRenderers(), nullptr);
    Render(t, nullptr, &page);
    ImageRendererCollection* first = page.GetImageRenderers();
    ASSERT_NE(first, nullptr);
    EXPECT_STREQ(first->GetName(), "Renderer Collection");
    EXPECT_EQ(first->Size(), 1u);
    // A repeated value changes nothing; a new one rebuilds the renderers.
    page.SetOption("parallel render", 1);
    EXPECT_EQ(page.GetImageRenderers(), first);
    page.SetOption("parallel render", 0);
    ASSERT_NE(page.GetImageRenderers(), nullptr);
    EXPECT_EQ(page.GetImageRenderers()->Size(), 0u);

    // With the renderers off images are left out without a report, and the
    // rest of the page still draws.
    const Result off = Render(t, nullptr, &page);
    EXPECT_TRUE(off.errors.empty());
    EXPECT_EQ(off.At(55, 55), 0);
    page.SetOption("parallel render", 1);
    page.SetOption("legacy", 1);
    const Result legacy = Render(t, nullptr, &page);
    EXPECT_TRUE(legacy.errors.empty());
    EXPECT_EQ(page.GetImageRenderers()->Size(), 0u);
}

TEST(RenderPageTest, CancelFlagStopsAfterTheFirstElement)
{
    // A set flag lets the first element start: its fill draws one row (the
    // fill tests the flag after each row), then the render stops.
    TestDoc t("0 g 0 0 10 10 re f 20 0 10 10 re f");
    const uint8_t cancel = 1;
    const Result r = Render(t, &cancel);
    EXPECT_EQ(r.At(5, 9), 0);
    EXPECT_EQ(r.At(5, 0), 255);
    EXPECT_EQ(r.At(25, 9), 255);
}

TEST(RenderPageTest, EmptyPageDrawsNothing)
{
    TestDoc t("");
    const Result r = Render(t);
    EXPECT_TRUE(r.errors.empty());
    for (uint8_t v : r.px)
        ASSERT_EQ(v, 255);
}

// Renders the 100 x 100 page of `t` in flattening mode, with the marks of
// the first `candidates` ids set to 1 (candidates, as the flattener asks).
void RenderFlattened(TestDoc& t, RenderPage& page, int candidates)
{
    page.SetFlattening(true);
    std::vector<uint8_t> px(100 * 100 * 4, 255);
    std::unique_ptr<ElementReaderImpl> reader = CreateElementReaderImpl();
    reader->Begin(*t.doc->PageBegin(), nullptr);
    const Common::Matrix2D device(1, 0, 0, -1, 0, 100);
    auto job = page.BeginRender(px.data(), 100, 100, 400, 4, 4, 0, 0, reader.get(), device,
                                Rect(0, 0, 100, 100), nullptr, nullptr, nullptr, false);
    ASSERT_TRUE(job);
    for (int id = 0; id < candidates; ++id)
        page.MarkZId(id, 1);
    while (job->Step()) {
    }
    page.EndRender(0, 0);
}

TEST(RenderPageTest, FlatteningMarksPathsMostlyOutsideThePage)
{
    // Under a clip to the lower-left quarter: a triangle (id 2) and a
    // stroked square (id 3) mostly outside it, a small square (id 4) inside.
    // Ids: 0 q, 1 the clip, 5 Q. All are candidates.
    TestDoc t("q 0 0 50 50 re W n 0 g 0 0 m 100 0 l 0 100 l f 10 10 80 80 re S 10 10 5 5 re f Q");
    RenderPage page;
    page.GetFlattenState().SetThresholds(0.1, 0, 0);
    RenderFlattened(t, page, 6);
    EXPECT_EQ(page.GetFlattenState().GetZId(), 5);
    EXPECT_EQ(page.GetFlattenState().GetMark(2), FlattenState::kClippedMark);
    EXPECT_EQ(page.GetFlattenState().GetMark(3), FlattenState::kClippedMark);
    EXPECT_NE(page.GetFlattenState().GetMark(4), FlattenState::kClippedMark);
}

TEST(RenderPageTest, FlatteningCountsATransparencyGroupAsOneElement)
{
    // A black square at the top left (id 0), then a group (id 1) over the
    // bottom right quarter. The group's content records no ids of its own
    // (nor at the group buffer's positions, which would land at the top
    // left of the page); its composition records the group's id where it
    // shows, and its mark starts over at 0.
    TestDoc t("0 g 0 50 50 50 re f /G Do", "/XObject << /G 5 0 R >>",
              {{"/Type /XObject /Subtype /Form /BBox [50 0 100 50] /Group << /S /Transparency >>",
                "1 0 0 rg 50 0 50 50 re f 0 0 1 rg 60 10 10 10 re f"}});
    RenderPage page;
    RenderFlattened(t, page, 2);
    EXPECT_EQ(page.GetFlattenState().GetZId(), 1);
    const int square[][2] = {{0, 0}, {20, 20}, {49, 49}};
    for (const auto& [x, y] : square)
        EXPECT_EQ(page.GetElementIdAt(x, y), 0) << x << "," << y;
    const int group[][2] = {{50, 50}, {65, 85}, {99, 99}};
    for (const auto& [x, y] : group)
        EXPECT_EQ(page.GetElementIdAt(x, y), 1) << x << "," << y;
    EXPECT_EQ(page.GetElementIdAt(75, 25), -1);
    EXPECT_EQ(page.GetFlattenState().GetMark(1), 0);
    EXPECT_EQ(page.GetRenderState().StackDepth(), 0u);
}

TEST(RenderPageTest, OptionsByName)
{
    RenderPage page;
    page.SetOption("Legacy", 1);
    EXPECT_TRUE(page.IsLegacyImages());
    page.SetOption("legacy", 0);
    EXPECT_FALSE(page.IsLegacyImages());
    page.SetOption("parallel render", 0);
    EXPECT_TRUE(page.IsParallelRenderOff());
    page.SetOption("threads", 6);
    EXPECT_EQ(page.GetThreads(), 6);
    page.SetOption("black images", 1);
    EXPECT_TRUE(page.IsBlackImages());
    page.SetOption(nullptr, 1);
    page.SetOption("", 1);
    page.SetOption("LEGACYX", 1);
    EXPECT_FALSE(page.IsLegacyImages());
}

TEST(RenderPageTest, BlendCodesAndOpacity)
{
    EXPECT_EQ(RenderPage::BlendCodeFor(0, 9), 3);
    EXPECT_EQ(RenderPage::BlendCodeFor(1, 9), 3);
    EXPECT_EQ(RenderPage::BlendCodeFor(2, 9), 14);
    EXPECT_EQ(RenderPage::BlendCodeFor(13, 9), 28);
    EXPECT_EQ(RenderPage::BlendCodeFor(16, 9), 31);
    EXPECT_EQ(RenderPage::BlendCodeFor(17, 9), 9);  // unknown: unchanged
    EXPECT_EQ(RenderPage::BlendCodeFor(-1, 9), 9);
    EXPECT_EQ(RenderPage::OpacityToAlpha(1.0), 255);
    EXPECT_EQ(RenderPage::OpacityToAlpha(2.0), 255);
    EXPECT_EQ(RenderPage::OpacityToAlpha(0.5), 127);
    EXPECT_EQ(RenderPage::OpacityToAlpha(-1), 0);

    RenderPage page;
    page.SetBlendMode(2);
    EXPECT_EQ(page.GetRenderState().GetBlendCode(), 14);
    page.SetBlendMode(40);
    EXPECT_EQ(page.GetRenderState().GetBlendCode(), 14);
    page.SetBlendModesOff(true);
    page.SetBlendMode(2);
    EXPECT_EQ(page.GetRenderState().GetBlendCode(), 3);
}

} // namespace
} // namespace PDF
} // namespace vqz

namespace vqz {
namespace PDF {
namespace {

// Blue, green, red of the pixel at page coordinates (x, y), y up.
std::vector<int> BGR(const Result& r, int x, int y)
{
    const uint8_t* p = &r.px[static_cast<size_t>(((r.size - 1 - y) * r.size + x) * 4)];
    return {p[0], p[1], p[2]};
}

TEST(RenderPageTest, FillsAndStrokesInEveryColourSpaceFamily)
{
    // One square per family, then a stroke in a Separation space.
    const std::string spaces =
        "/ColorSpace << /Cg [/CalGray << /WhitePoint [1 1 1] >>]"
        " /Cr [/CalRGB << /WhitePoint [1 1 1] >>]"
        " /L [/Lab << /WhitePoint [0.9505 1 1.089] >>]"
        " /Ic [/ICCBased 5 0 R]"
        " /Ix [/Indexed /DeviceRGB 1 <FF0000 00FF00>]"
        " /S [/Separation /Gold /DeviceCMYK /Identity]"
        " /N [/DeviceN [/A /B] /DeviceGray 6 0 R] >>";
    TestDoc t("/Cg cs 0.25 sc 0 0 10 10 re f"
              " /Cr cs 1 0 0 sc 10 0 10 10 re f"
              " /L cs 0 0 0 sc 20 0 10 10 re f"
              " /Ic cs 0 0 1 sc 30 0 10 10 re f"
              " /Ix cs 1 sc 40 0 10 10 re f"
              " /S cs 1 sc 50 0 10 10 re f"
              " /N cs 0.25 0.5 sc 60 0 10 10 re f"
              " /S CS 1 SC 4 w 0 50 m 100 50 l S",
              spaces,
              {{"/N 3", "not a profile"},
               {"/FunctionType 4 /Domain [0 1 0 1] /Range [0 1]", "{ add 1 exch sub }"}});
    const Result r = Render(t);
    EXPECT_TRUE(r.errors.empty()) << (r.errors.empty() ? "" : r.errors[0]);
    EXPECT_EQ(BGR(r, 5, 5), (std::vector<int>{128, 128, 128}));  // sqrt(0.25)
    EXPECT_EQ(BGR(r, 15, 5), (std::vector<int>{63, 0, 255}));    // X alone: red, a little blue
    EXPECT_EQ(BGR(r, 25, 5), (std::vector<int>{0, 0, 0}));
    EXPECT_EQ(BGR(r, 35, 5), (std::vector<int>{255, 0, 0}));     // the alternate DeviceRGB
    EXPECT_EQ(BGR(r, 45, 5), (std::vector<int>{0, 255, 0}));
    const std::vector<int> cyan = {239, 173, 0};                  // CMYK (1, 0, 0, 0)
    EXPECT_EQ(BGR(r, 55, 5), cyan);
    EXPECT_EQ(BGR(r, 65, 5), (std::vector<int>{64, 64, 64}));    // 1 - (0.25 + 0.5)
    EXPECT_EQ(BGR(r, 90, 50), cyan);
}

} // namespace
} // namespace PDF
} // namespace vqz
