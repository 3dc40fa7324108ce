// The frame of one render (RasterizeToBuffer): checks, output mode,
// annotations, highlights and the post-process, over a rasterizer that
// records what it is asked to draw.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "PDF/Annots/AnnotFactory.h"
#include "PDF/Annots/BorderStyle.h"
#include "PDF/Content/ElementReaderImpl.h"
#include "PDF/PDFDoc.h"
#include "PDF/Page.h"
#include "PDF/Render/RasterizerBase.h"
#include "SDF/Dict.h"
#include "SDF/Indirect.h"
#include "SDF/SDFDoc.h"
#include "SDF/SDFDocImpl.h"
#include "support/FailingAnnot.h"

namespace vqz {
namespace PDF {
namespace {

// The arguments of one RasterizeContent call, copied by value so that a test can look at them
// after the render has returned.
struct ContentCall {
    int32_t out_comps, group_comps, mode;
    Rect clip;
    Common::Matrix2D mtx;
};

// Stands in for a real renderer: the drawing overrides record their arguments and leave the pixels
// alone. The decisions under test are made by the inherited RasterizeToBuffer, and a change in the
// buffer must come from there too, not from drawing.
class RecordingRasterizer : public RasterizerBase {
public:
    int32_t GetImplementationKind() const override { return 7; }
    bool UpdateOutput(bool) override { return false; }
    void Lock() override {}
    void Unlock() override {}
    void ClearCaches() override { ++clear_count; }
    void RasterizeContent(uint8_t*, int32_t, int32_t, int64_t, int32_t out_comps,
                          int32_t group_comps, int32_t mode, bool, IPDFElementReader&,
                          const Common::Matrix2D& mtx, const Rect& clip, DeviceContext*,
                          const volatile uint8_t*, const IntRect*, bool) override {
        // Calls are kept in order and pile up over several renders. Within one render the page's
        // content comes first and annotation appearances follow.
        content.push_back({out_comps, group_comps, mode, clip, mtx});
        // Imitates a caller who cancels while the page is being drawn: the flag goes up just
        // before control returns to the frame.
        if (cancel_after_content)
            *cancel_after_content = 1;
    }
    void DrawBorder(const Rect& rect, uint8_t*, int32_t, int32_t, int64_t,
                    const Common::Matrix2D&, const double color[4], const BorderStyle& style,
                    const Rect&) override {
        borders.push_back(rect);
        border_widths.push_back(style.width);
        // Only the first component and the alpha are kept; FillRect updates the first alone, so
        // index 3 still belongs to the latest border.
        last_color[0] = color[0];
        last_color[3] = color[3];
    }
    void FillRect(const Rect& rect, uint8_t*, int32_t, int32_t, int64_t,
                  const Common::Matrix2D&, const double color[4]) override {
        fills.push_back(rect);
        last_color[0] = color[0];
    }
    void SetTransparencyGridOffset(int32_t, int32_t) override {}
    void SetAnnotationPass(bool on) override { pass_changes.push_back(on); }
    void SetCaching(bool on) override {
        // The base must still see the change, or its own caching state would differ from what is
        // recorded here.
        RasterizerBase::SetCaching(on);
        caching_changes.push_back(on);
    }

    std::vector<ContentCall> content;
    std::vector<Rect> borders, fills;
    std::vector<double> border_widths;
    std::vector<bool> pass_changes, caching_changes;
    double last_color[4] = {};
    int clear_count = 0;
    // Not owned. Null means no cancel; otherwise the flag must outlive the render.
    volatile uint8_t* cancel_after_content = nullptr;
};

// The data pointer is the vector given to SetErrorReportProc. Each message is copied into a
// string, so nothing depends on how long the reported text lives.
void CollectErrors(const char* message, void* data) {
    static_cast<std::vector<std::string>*>(data)->push_back(message);
}

SDF::Indirect* NewDict(PDFDoc& doc) { return SDF::CreateIndirectDict(doc.GetSDFDoc().GetImpl()); }

// A 20 x 10 page with a recorder, a reader and a pixel buffer. The buffer starts as 0x55
// throughout, so a test can tell whether the render wrote to it.
struct Frame {
    PDFDoc doc;
    SDF::Indirect* page = nullptr;
    RecordingRasterizer ras;
    std::unique_ptr<ElementReaderImpl> reader = CreateElementReaderImpl();
    std::vector<std::string> errors;
    std::vector<uint8_t> buffer = std::vector<uint8_t>(20 * 10 * 4, 0x55);

    Frame() {
        page = NewDict(doc);
        page->PutName("Type", "Page");
        page->PutRect("MediaBox", 0, 0, 20, 10);
        page->PutDict("Resources");
        // The recorder keeps the address of this object's errors, so a Frame has to stay where it
        // was built.
        ras.SetErrorReportProc(CollectErrors, &errors);
    }
    // Appends to /Annots, creating the array for the first annotation, so the order of the calls
    // is the index a test later passes to GetAt.
    SDF::Obj* AddAnnot(const char* subtype, double x1, double y1, double x2, double y2) {
        SDF::Obj* annots = page->FindObj("Annots");
        if (!annots)
            annots = page->PutArray("Annots");
        SDF::Indirect* a = NewDict(doc);
        a->PutName("Subtype", subtype);
        a->PutRect("Rect", x1, y1, x2, y2);
        annots->PushBack(a);
        return a;
    }
    // A normal appearance stream holding `content` (by default a square
    // filled in form space).
    SDF::Indirect* AddAppearance(SDF::Obj* annot, const std::string& content = "0 0 1 1 re f") {
        SDF::Indirect* ap = doc.GetSDFDoc().CreateIndirectStream(
            reinterpret_cast<const uint8_t*>(content.data()), content.size());
        annot->PutDict("AP")->Put("N", ap);
        return ap;
    }
    // An optional-content group of the document, on or off in its default
    // configuration.
    SDF::Indirect* AddGroup(bool on) {
        SDF::Indirect* group = NewDict(doc);
        group->PutName("Type", "OCG");
        SDF::Obj* props = doc.GetSDFDoc().GetImpl().GetRoot()->PutDict("OCProperties");
        props->PutArray("OCGs")->PushBack(group);
        SDF::Obj* config = props->PutDict("D");
        // A group counts as on by default, so only the off case is written into the configuration.
        if (!on)
            config->PutArray("OFF")->PushBack(group);
        return group;
    }
    // Whether the last render drew an annotation: an appearance after the
    // page's content, or a border.
    bool AnnotationDrawn() const { return ras.content.size() > 1 || !ras.borders.empty(); }
    // Stride 80 is 20 pixels of 4 bytes. The Page is made anew from the dictionary on each call,
    // so entries changed between two renders take effect.
    void Render(int32_t comps = 4, bool demultiply = false, const Rect* clip = nullptr,
                const volatile uint8_t* cancel = nullptr) {
        ras.RasterizeToBuffer(*reader, Page(page), nullptr, -1, buffer.data(), 20, 10, 80, comps,
                              demultiply, Common::Matrix2D(), clip, cancel, nullptr);
    }
};

TEST(RasterizerFrame, RefusesUnsupportedLayoutsAndLeavesTheBuffer) {
    Frame f;
    // Three components are refused before anything is drawn. The failure arrives through the error
    // callback, not as an exception, and the message carries both the explanation and the
    // condition that failed.
    f.Render(3);
    ASSERT_EQ(f.errors.size(), 1u);
    EXPECT_NE(f.errors[0].find("The rasterizer supports only BGRA and CMYKA format."),
              std::string::npos);
    EXPECT_NE(f.errors[0].find("Conditional expression: num_comps == 4 || num_comps == 5"),
              std::string::npos);
    EXPECT_TRUE(f.ras.content.empty());
    EXPECT_EQ(f.buffer, std::vector<uint8_t>(f.buffer.size(), 0x55));

    // Messages accumulate, so the first must go before the second can be counted. Five components
    // are a valid layout by themselves; it is the inversion that needs BGRA.
    f.errors.clear();
    f.ras.SetPostProcessMode(RasterizerBase::e_postprocess_invert);
    f.Render(5);
    ASSERT_EQ(f.errors.size(), 1u);
    EXPECT_NE(f.errors[0].find("Rasterizer post process modes only supported for BGRA format"),
              std::string::npos);
}

TEST(RasterizerFrame, ClipOutsideThePageDrawsAndReportsNothing) {
    Frame f;
    const Rect clip(100, 100, 200, 200);
    f.Render(4, false, &clip);
    EXPECT_TRUE(f.errors.empty());
    EXPECT_TRUE(f.ras.content.empty());

    // The clip is cut to the page before it is passed on: x from -5..10 to 0..10, and y from 5..50
    // to 5..10.
    const Rect part(-5, 5, 10, 50);
    f.Render(4, false, &part);
    ASSERT_EQ(f.ras.content.size(), 1u);
    EXPECT_EQ(f.ras.content[0].clip.x1, 0);
    EXPECT_EQ(f.ras.content[0].clip.y1, 5);
    EXPECT_EQ(f.ras.content[0].clip.x2, 10);
    EXPECT_EQ(f.ras.content[0].clip.y2, 10);
}

TEST(RasterizerFrame, OutputModeFollowsTheNeedToComposite) {
    struct Case {
        const char* what;
        int32_t comps;
        bool demultiply;
        const char* blend;      // /BM name in an ExtGState, or null
        const char* group_cs;   // page /Group /CS, or null
        int32_t overprint;
        int32_t mode, group_comps;
    };
    // In these rows mode 0 goes with pages that need no compositing and mode 2 with those that do.
    // Overprint 1 also raises the group to 5 components while the output stays at 4. Setting 2 has
    // no effect here, as the test document is not marked as PDF/X.
    const Case cases[] = {
        {"plain page", 4, false, nullptr, nullptr, 0, 0, 4},
        {"normal blend", 4, false, "Normal", nullptr, 0, 0, 4},
        {"multiply blend", 4, false, "Multiply", nullptr, 0, 2, 4},
        {"demultiply", 4, true, nullptr, nullptr, 0, 2, 4},
        {"overprint on", 4, false, nullptr, nullptr, 1, 2, 5},
        {"overprint for PDF/X without PDF/X", 4, false, nullptr, nullptr, 2, 0, 4},
        // CMYK output is drawn in the CMYK model, so DeviceCMYK keeps its inks.
        {"CMYK output of an RGB page", 5, false, nullptr, nullptr, 0, 2, 5},
        // CMYKA callers hold inks, the renderer draws their complements.
        {"CMYK group into CMYK output", 5, false, nullptr, "DeviceCMYK", 0, 2, 5},
    };
    for (const Case& c : cases) {
        // A new Frame for each row keeps the recorded calls at one and stops a blend state or
        // group from leaking into the next row.
        Frame f;
        // Set even when the row says 0, because a new rasterizer starts with 2.
        f.ras.SetOverprint(static_cast<uint32_t>(c.overprint));
        if (c.blend)
            f.page->FindObj("Resources")->PutDict("ExtGState")->PutDict("G")->PutName("BM",
                                                                                      c.blend);
        if (c.group_cs)
            f.page->PutDict("Group")->PutName("CS", c.group_cs);
        f.Render(c.comps, c.demultiply);
        ASSERT_EQ(f.ras.content.size(), 1u) << c.what;
        EXPECT_EQ(f.ras.content[0].mode, c.mode) << c.what;
        EXPECT_EQ(f.ras.content[0].group_comps, c.group_comps) << c.what;
        EXPECT_EQ(f.ras.content[0].out_comps, c.comps) << c.what;
        EXPECT_TRUE(f.errors.empty()) << c.what << ": " << (f.errors.empty() ? "" : f.errors[0]);
    }
}

TEST(RasterizerFrame, OverprintModeSetterIgnoresLargeValues) {
    RecordingRasterizer ras;
    EXPECT_EQ(ras.GetOverprint(), 2);
    ras.SetOverprint(1);
    // 3 is out of range and is dropped, so the earlier 1 stays; it is neither clamped nor reset to
    // the default of 2.
    ras.SetOverprint(3);
    EXPECT_EQ(ras.GetOverprint(), 1);
}

TEST(RasterizerFrame, AnotherDocumentEmptiesTheCaches) {
    Frame f;
    f.Render();
    f.Render();
    // Caching is switched off and on again to empty the caches. That happens on the first render
    // only, since the second one shows the same document.
    EXPECT_EQ(f.ras.caching_changes, (std::vector<bool>{false, true}));
    Frame g;
    // The same recorder now gets a page and reader from another document, which must bring a
    // second off and on.
    f.ras.RasterizeToBuffer(*g.reader, Page(g.page), nullptr, -1, f.buffer.data(), 20, 10, 80, 4,
                            false, Common::Matrix2D(), nullptr, nullptr, nullptr);
    EXPECT_EQ(f.ras.caching_changes, (std::vector<bool>{false, true, false, true}));
}

TEST(RasterizerFrame, AnnotationsThatAreNotDrawn) {
    Frame f;
    f.AddAnnot("Square", 1, 1, 5, 5)->PutBool("removed", true);
    f.AddAnnot("Popup", 1, 1, 5, 5);
    f.AddAnnot("Square", 1, 1, 5, 5)->PutNumber("F", 2);  // Hidden
    f.AddAnnot("Link", 1, 1, 5, 5)->PutArray("Border");    // width 0 by the array below
    // Index 3 is the Link, the fourth annotation added. The third number of a /Border array is the
    // width, so all three have to be pushed for the zero to count.
    f.page->FindObj("Annots")->GetAt(3)->FindObj("Border")->PushBackNumber(0);
    f.page->FindObj("Annots")->GetAt(3)->FindObj("Border")->PushBackNumber(0);
    f.page->FindObj("Annots")->GetAt(3)->FindObj("Border")->PushBackNumber(0);
    f.AddAnnot("Square", 30, 30, 40, 40);  // outside the page
    // No appearance can be made: skipped, and said once for the page.
    f.AddAnnot("Caret", 1, 1, 5, 5);
    f.AddAnnot("Caret", 2, 2, 5, 5);
    // The factory for Caret is replaced by one whose annotations fail, and the previous one is
    // kept so it can be put back.
    const Annots::AnnotFactory builtin =
        Annots::SetAnnotFactory(Annot::e_Caret, &Annots::MakeAnnot<::vqz::test::FailingAnnot>);
    f.Render();
    // Restored before the first ASSERT, because a failed ASSERT leaves the test at once and later
    // tests would inherit the failing factory.
    Annots::SetAnnotFactory(Annot::e_Caret, builtin);
    ASSERT_EQ(f.errors.size(), 1u);
    EXPECT_NE(f.errors[0].find("Caret annotations failed"), std::string::npos)
        << f.errors[0];
    EXPECT_EQ(f.ras.content.size(), 1u);  // the page only
    EXPECT_TRUE(f.ras.borders.empty());
    // The annotation pass is opened and closed once even though none of the annotations was drawn.
    EXPECT_EQ(f.ras.pass_changes, (std::vector<bool>{true, false}));
}

// What the render draws for an annotation and what DrawsAnyAnnotation says
// without drawing are one decision: each annotation alone on the page.
TEST(RasterizerFrame, AnnotationsDrawAsDrawsAnyAnnotationSays) {
    // Rows leave out trailing fields they don't need and get the defaults given here. The page is
    // 20 x 10, so "touchesedge", which starts at x = 20, shares an edge with it but no area.
    const struct {
        const char* name;
        double rect[4];
        const char* appearance;  // content of its normal appearance; null for none (a link)
        bool draws;
        const char* bbox = nullptr;    // "x1 y1 x2 y2" of the appearance's /BBox
        bool rotated = false;          // the appearance's /Matrix turns by 45 degrees
        int group = -1;                // /OC: a group that is off (0) or on (1)
        // Content that paints nothing: drawing reads it and leaves nothing,
        // the question whether anything draws looks into it.
        bool read_for_nothing = false;
    } cases[] = {
        {"appearance", {2, 2, 12, 6}, "0 0 1 1 re f", true},
        {"partlyonpage", {15, 5, 45, 35}, "0 0 1 1 re f", true},
        {"offpage", {30, 30, 40, 40}, "0 0 1 1 re f", false},
        {"touchesedge", {20, 0, 30, 10}, "0 0 1 1 re f", false},
        {"noarea", {2, 2, 2, 6}, "0 0 1 1 re f", false},
        {"bboxnoarea", {2, 2, 12, 6}, "0 0 1 1 re f", false, "0 0 0 40"},
        // The rectangle's corner on the page maps beside the turned /BBox.
        {"visiblepartoutsidebbox", {15, 5, 45, 35}, "0 0 1 1 re f", false, "0 0 10 10", true},
        {"visiblepartinsidebbox", {-15, -15, 15, 15}, "0 0 1 1 re f", true, "0 0 10 10", true},
        {"groupon", {2, 2, 12, 6}, "0 0 1 1 re f", true, nullptr, false, 1},
        {"groupoff", {2, 2, 12, 6}, "0 0 1 1 re f", false, nullptr, false, 0},
        {"emptycontent", {2, 2, 12, 6}, "", false, nullptr, false, -1, true},
        {"statesonly", {2, 2, 12, 6}, " q 1 0 0 rg 0 0 1 1 re W n Q % f\n", false, nullptr, false, -1, true},
        {"text", {2, 2, 12, 6}, "BT /F1 1 Tf (f) Tj ET", true},
        {"image", {2, 2, 12, 6}, "q /Im1 Do Q", true},
        // A link without an appearance draws its border.
        {"link", {2, 2, 12, 8}, nullptr, true},
        {"linkoffpage", {-12, 2, -2, 8}, nullptr, false},
        {"linkgroupoff", {2, 2, 12, 8}, nullptr, false, nullptr, false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Frame f;
        // A row without appearance content has to be a Link, the kind whose border is drawn in
        // place of an appearance.
        SDF::Obj* a = f.AddAnnot(c.appearance ? "Stamp" : "Link", c.rect[0], c.rect[1], c.rect[2], c.rect[3]);
        if (c.appearance) {
            SDF::Indirect* ap = f.AddAppearance(a, c.appearance);
            // The default box is the unit square that the usual content fills.
            double b[4] = {0, 0, 1, 1};
            if (c.bbox)
                std::sscanf(c.bbox, "%lf %lf %lf %lf", &b[0], &b[1], &b[2], &b[3]);
            ap->PutRect("BBox", b[0], b[1], b[2], b[3]);
            // Turned by 45 degrees, the 10 x 10 box is a diamond with bounds about 14.14 wide, and
            // those bounds are fitted to the annotation's rectangle. For 15 5 45 35 only the
            // lower-left corner is on the page, where the diamond does not reach. For -15 -15 15
            // 15 the middle of the rectangle lies on the page origin, inside the diamond.
            if (c.rotated) {
                SDF::Obj* m = ap->PutArray("Matrix");
                for (const double v : {0.70710678, 0.70710678, -0.70710678, 0.70710678, 0.0, 0.0})
                    m->PushBackNumber(v);
            }
        } else {
            a->PutDict("BS")->PutNumber("W", 1);
        }
        if (c.group >= 0)
            a->Put("OC", f.AddGroup(c.group == 1));
        f.Render();
        // The two answers differ only for "emptycontent" and "statesonly": the render hands their
        // content to the rasterizer, while DrawsAnyAnnotation looks into it and finds no painting.
        EXPECT_EQ(f.AnnotationDrawn(), c.draws || c.read_for_nothing);
        EXPECT_EQ(f.ras.DrawsAnyAnnotation(Page(f.page)), c.draws);
        // The streamed text is evaluated only when the check fails, and then there is a first
        // error to read.
        EXPECT_TRUE(f.errors.empty()) << f.errors[0];
    }

    // Left out altogether, none draws.
    Frame f;
    // This appearance would draw, as the first row of the table shows, so the false below comes
    // from the switch alone.
    f.AddAppearance(f.AddAnnot("Stamp", 2, 2, 12, 6));
    f.ras.SetDrawAnnotations(false);
    EXPECT_FALSE(f.ras.DrawsAnyAnnotation(Page(f.page)));
}

// The border is centred on the edge inset by half its width.
TEST(RasterizerFrame, LinkBorderLiesInsideItsRectangle) {
    Frame f;
    SDF::Obj* link = f.AddAnnot("Link", 2, 2, 12, 8);
    link->PutDict("BS")->PutNumber("W", 2);
    SDF::Obj* c = link->PutArray("C");
    c->PushBackNumber(1);
    f.Render();
    ASSERT_EQ(f.ras.borders.size(), 1u);
    // Width 2 gives an inset of 1 on every side: 2..12 becomes 3..11 across, and 2..8 becomes 3..7
    // upward.
    EXPECT_EQ(f.ras.borders[0].x1, 3);
    EXPECT_EQ(f.ras.borders[0].y1, 3);
    EXPECT_EQ(f.ras.borders[0].x2, 11);
    EXPECT_EQ(f.ras.borders[0].y2, 7);
    EXPECT_EQ(f.ras.border_widths[0], 2);
    EXPECT_DOUBLE_EQ(f.ras.last_color[0], 1.0);  // gray 1 -> white
    EXPECT_DOUBLE_EQ(f.ras.last_color[3], 1.0);
}

TEST(RasterizerFrame, PrintModeNeedsThePrintFlag) {
    Frame f;
    f.AddAnnot("Link", 2, 2, 12, 8)->PutDict("BS")->PutNumber("W", 1);
    f.ras.SetPrintMode(true);
    f.Render();
    EXPECT_TRUE(f.ras.borders.empty());
    // 4 is the Print bit of the annotation flags. Nothing was recorded by the first render, so the
    // single border below belongs to the second.
    f.page->FindObj("Annots")->GetAt(0)->PutNumber("F", 4);
    f.Render();
    EXPECT_EQ(f.ras.borders.size(), 1u);
}

TEST(RasterizerFrame, AppearancesAreDrawnInModeOneWithTheFormMatrix) {
    Frame f;
    SDF::Obj* a = f.AddAnnot("Stamp", 2, 2, 12, 6);
    SDF::Indirect* ap = f.AddAppearance(a);
    ap->PutRect("BBox", 0, 0, 100, 40);
    f.Render();
    ASSERT_EQ(f.ras.content.size(), 2u) << (f.errors.empty() ? "" : f.errors[0]);
    // Entry 0 is the page's own content; the appearance is entry 1.
    const ContentCall& call = f.ras.content[1];
    EXPECT_EQ(call.mode, 1);
    EXPECT_EQ(call.out_comps, 4);
    EXPECT_EQ(call.group_comps, 4);
    // Form space 100 x 40 onto the 10 x 4 rectangle at (2, 2).
    EXPECT_DOUBLE_EQ(call.mtx.m_a, 0.1);
    EXPECT_DOUBLE_EQ(call.mtx.m_d, 0.1);
    EXPECT_DOUBLE_EQ(call.mtx.m_h, 2);
    EXPECT_DOUBLE_EQ(call.mtx.m_v, 2);
    // The clip is given in form space. The page's corner (20, 10) maps back to (180, 80), beyond
    // the box, so the limit is the /BBox itself. Dividing by 0.1 is inexact, hence the tolerance.
    EXPECT_NEAR(call.clip.x2, 100, 1e-9);
    EXPECT_NEAR(call.clip.y2, 40, 1e-9);

    // A /BBox of zero width draws nothing.
    ap->PutRect("BBox", 0, 0, 0, 40);
    // The earlier calls must be dropped first; the one entry after the next render is then the
    // page alone.
    f.ras.content.clear();
    f.Render();
    EXPECT_EQ(f.ras.content.size(), 1u);
}

TEST(RasterizerFrame, FieldHighlightsSkipSignedSignatures) {
    Frame f;
    SDF::Obj* text = f.AddAnnot("Widget", 1, 1, 9, 9);
    text->PutName("FT", "Tx");
    SDF::Obj* sig = f.AddAnnot("Widget", 10, 1, 19, 9);
    sig->PutName("FT", "Sig");
    // It has the same rectangle as the signed field, so the two differ only in the /V entry added
    // below.
    SDF::Obj* unsigned_sig = f.AddAnnot("Widget", 10, 1, 19, 9);
    unsigned_sig->PutName("FT", "Sig");
    for (SDF::Obj* w : {text, sig, unsigned_sig})
        f.AddAppearance(w);
    // A value dictionary with /Contents is what makes the signature count as signed.
    SDF::Indirect* v = NewDict(f.doc);
    v->PutDict("Contents");
    sig->Put("V", v);
    f.ras.SetHighlightFields(true);
    f.Render();
    // Three widgets but two fills: the text field and the signature without a value.
    ASSERT_EQ(f.ras.fills.size(), 2u);
    EXPECT_EQ(f.ras.fills[0].x1, 2);  // inset by the border width 1
    EXPECT_EQ(f.ras.fills[0].x2, 8);
    EXPECT_EQ(f.ras.fills[1].x1, 11);
    EXPECT_DOUBLE_EQ(f.ras.last_color[0], 0.87);
}

TEST(RasterizerFrame, CancelBeforeAnnotationsSkipsThemAndThePostProcess) {
    Frame f;
    f.AddAnnot("Link", 2, 2, 12, 8)->PutDict("BS")->PutNumber("W", 1);
    f.ras.SetPostProcessMode(RasterizerBase::e_postprocess_invert);
    // It starts at zero so that the page's content is still drawn; the recorder raises it during
    // that call, before the annotations are reached.
    volatile uint8_t cancel = 0;
    f.ras.cancel_after_content = &cancel;
    f.Render(4, false, nullptr, &cancel);
    EXPECT_TRUE(f.ras.borders.empty());
    // An inversion would have turned the colour bytes into 0xAA, so an unchanged buffer shows that
    // the post-process did not run.
    EXPECT_EQ(f.buffer, std::vector<uint8_t>(f.buffer.size(), 0x55));

    // The same mode without a cancel, for contrast. The recorder paints nothing, so the colour
    // byte changes from 0x55 to 0xAA through the inversion alone, and the alpha byte keeps 0x55.
    Frame g;
    g.ras.SetPostProcessMode(RasterizerBase::e_postprocess_invert);
    g.Render();
    EXPECT_EQ(g.buffer[0], 0xAA);
    EXPECT_EQ(g.buffer[3], 0x55);
}

} // namespace
} // namespace PDF
} // namespace vqz
