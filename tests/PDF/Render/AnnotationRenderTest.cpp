// Annotations without an appearance of their own, drawn end to end: the
// appearance is generated on a copy in a scratch document, the page shows
// it, and the document being drawn is left as it was.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "PDF/Annots/Annot.h"
#include "PDF/Annots/AnnotDetail.h"
#include "PDF/Annots/AnnotFactory.h"
#include "PDF/Content/ElementBuilder.h"
#include "PDF/Content/ElementWriter.h"
#include "PDF/Content/GState.h"
#include "PDF/Folian.h"
#include "PDF/PDFDoc.h"
#include "PDF/PageIterator.h"
#include "PDF/Render/PDFDraw.h"
#include "PDF/Render/RasterizerBase.h"
#include "SDF/Indirect.h"
#include "SDF/Name.h"
#include "SDF/Obj.h"
#include "SDF/SDFDoc.h"
#include "SDF/SDFDocImpl.h"
#include "support/FailingAnnot.h"
#include "support/PdfBuilder.h"
#include "support/TestFiles.h"

namespace vqz::PDF {
namespace {

using ::vqz::test::PdfBuilder;

void Collect(const char* message, void* data) {
    static_cast<std::vector<std::string>*>(data)->push_back(message);
}

// A square whose appearance is its rectangle filled with /C.
class FilledSquare : public Annot {
public:
    explicit FilledSquare(SDF::Obj* dict) : Annot(dict) {}
    void RefreshAppearanceImpl() override {
        const Rect r = GetRect();
        ElementBuilder builder;
        ElementWriter writer;
        writer.BeginNewStream(*GetSDFObj()->GetDoc());
        Element& box = builder.MakeRect(r.x1, r.y1, r.Width(), r.Height());
        box.GetGState()->SetFillColorSpace(annotdetail::CreateDeviceColorSpace(GetColorCompNum()));
        box.GetGState()->SetFillColor(GetColor());
        box.SetPathFill(true);
        writer.WriteElement(box);
        SDF::Obj* stream = writer.End();
        SetAppearance(AddDefaultApp(stream, r));
    }
};

// Puts FilledSquare in place of the square class while it lives.
struct SquareBuilderInPlace {
    SquareBuilderInPlace()
        : old(Annots::SetAnnotFactory(Annot::e_Square, &Annots::MakeAnnot<FilledSquare>)) {}
    ~SquareBuilderInPlace() { Annots::SetAnnotFactory(Annot::e_Square, old); }
    Annots::AnnotFactory old;
};

// A white page of 20 x 10 points holding one black square annotation over
// its right half, with extra entries; drawn at 72 dpi.
class AnnotationRenderTest : public ::testing::Test {
protected:
    void Open(const std::string& annot_entries) {
        m_doc.reset();
        PdfBuilder b;
        const int catalog = b.AddObject("<< /Type /Catalog /Pages 2 0 R >>");
        b.AddObject("<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
        b.AddObject("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 20 10] /Resources << >>"
                    " /Annots [4 0 R] >>");
        b.AddObject("<< /Type /Annot /Subtype /Square /Rect [10 0 20 10] /C [0 0 0] /P 3 0 R"
                    " /Popup 5 0 R " + annot_entries + " >>");
        b.AddObject("<< /Type /Annot /Subtype /Popup /Parent 4 0 R /Rect [0 0 5 5] >>");
        b.SetTrailer("/Root", PdfBuilder::Ref(catalog));
        m_path = m_dir.File("annots.pdf");
        ::vqz::test::WriteFileBytes(m_path, b.Build().bytes);
        m_doc = std::make_unique<PDFDoc>(UString(m_path));
        m_page = m_doc->PageBegin().Current();
        m_draw.m_rasterizer.GetImpl().SetErrorReportProc(Collect, &m_errors);
    }

    // The grey value of the left and the right half.
    std::pair<int, int> Halves() {
        uint32_t w = 0, h = 0;
        uint64_t stride = 0;
        double dpi = 0;
        const uint8_t* data = m_draw.GetBitmap(m_page, w, h, stride, dpi, PDFDraw::e_gray);
        EXPECT_EQ(w, 20u);
        return {data[5 * stride + 2], data[5 * stride + 17]};
    }

    SDF::DocImpl& Source() { return m_doc->GetSDFDoc().GetImpl(); }

    ::vqz::test::ScratchDir m_dir;
    std::string m_path;
    std::unique_ptr<PDFDoc> m_doc;
    Page m_page;
    PDFDraw m_draw{72};
    std::vector<std::string> m_errors;
};

TEST_F(AnnotationRenderTest, MissingAppearanceIsGeneratedOnACopy) {
    Open("");
    const uint64_t objects = Source().GetXRefSize();
    {
        SquareBuilderInPlace squares;
        EXPECT_EQ(Halves(), std::make_pair(255, 0));
    }
    EXPECT_TRUE(m_errors.empty()) << m_errors.front();
    // The document drawn is untouched: no new objects, nothing changed.
    EXPECT_EQ(Source().GetXRefSize(), objects);
    EXPECT_FALSE(Source().IsModified());
    SDF::Obj* annot = m_doc->GetSDFDoc().GetObj(4);
    EXPECT_EQ(annot->FindObj("AP"), nullptr);
    EXPECT_FALSE(annot->IsDirty());

    // A kind whose appearance cannot be built is skipped, and the caller
    // hears why.
    const Annots::AnnotFactory old = Annots::SetAnnotFactory(
        Annot::e_Square, &Annots::MakeAnnot<::vqz::test::FailingAnnot>);
    EXPECT_EQ(Halves(), std::make_pair(255, 255));
    Annots::SetAnnotFactory(Annot::e_Square, old);
    ASSERT_EQ(m_errors.size(), 1u);
    EXPECT_NE(m_errors[0].find("Square annotations failed"), std::string::npos) << m_errors[0];
}

TEST_F(AnnotationRenderTest, FlagsDecideAsTheOptionsSay) {
    struct Case {
        const char* entries;
        bool print_mode;
        int right;
    };
    const Case cases[] = {
        {"/F 2", false, 255},   // hidden
        {"/F 1", false, 255},   // invisible, without an appearance
        {"/F 32", false, 255},  // no view
        {"/F 36", true, 0},     // no view, printed
        {"/F 0", true, 255},    // not printed
        {"/F 4", false, 0},
    };
    SquareBuilderInPlace squares;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entries);
        Open(c.entries);
        m_draw.m_rasterizer.GetImpl().SetPrintMode(c.print_mode);
        EXPECT_EQ(Halves().second, c.right);
    }
    EXPECT_TRUE(m_errors.empty());
}

// A fixture page drawn in RGB at `dpi`, after `prepare` (when given) has had
// its way with the document, with the errors the rasterizer reported.
class FixturePage {
public:
    explicit FixturePage(const char* name, double dpi = 72,
                         const std::function<void(PDFDoc&)>& prepare = nullptr)
        : FixturePage(UString(::vqz::test::DataPath(std::string("PDF/Annots/") + name)), dpi, prepare) {}
    explicit FixturePage(const UString& path, double dpi = 72,
                         const std::function<void(PDFDoc&)>& prepare = nullptr)
        : m_doc(path), m_draw(dpi), m_scale(dpi / 72) {
        if (prepare)
            prepare(m_doc);
        m_draw.m_rasterizer.GetImpl().SetErrorReportProc(Collect, &m_errors);
        Page page = m_doc.PageBegin().Current();
        double actual_dpi = 0;
        m_data = m_draw.GetBitmap(page, m_width, m_height, m_stride, actual_dpi, PDFDraw::e_rgb);
    }

    // The pixel at (x, y) in page units, y up, on a page that is not turned.
    std::vector<int> At(double x, double y) const {
        return Pixel(static_cast<int>(x * m_scale),
                     static_cast<int>(m_height) - 1 - static_cast<int>(y * m_scale));
    }
    // The pixel at column x, row y of the bitmap.
    std::vector<int> Pixel(int x, int y) const {
        const uint8_t* p = m_data + static_cast<uint64_t>(y) * m_stride + 3 * x;
        return std::vector<int>{p[0], p[1], p[2]};
    }

    PDFDoc m_doc;
    PDFDraw m_draw;
    double m_scale;
    std::vector<std::string> m_errors;
    const uint8_t* m_data = nullptr;
    uint32_t m_width = 0, m_height = 0;
    uint64_t m_stride = 0;
};

// The fixture made by scripts/make-annots-fixture.py: a square, a circle, a
// line and a highlight without appearances, a hidden square over the whole
// page and a popup. Drawn at 72 dpi (300 x 200 pixels, y down).
TEST(AnnotationRenderFixture, GeneratedAppearancesAreDrawn) {
    FixturePage page("no-appearance.pdf");
    auto at = [&](int x, int y) { return page.At(x, y); };
    using V = std::vector<int>;
    EXPECT_EQ(at(70, 145), (V{255, 255, 0}));  // the square's interior
    EXPECT_EQ(at(10, 10), (V{255, 255, 255})); // the hidden square is not drawn
    const V circle = at(215, 110);  // the circle's bottom
    EXPECT_EQ(circle[0], 255);
    EXPECT_LT(circle[1], 16);
    EXPECT_EQ(at(215, 145), (V{255, 255, 255}));
    const V line = at(150, 80);
    EXPECT_EQ(line[0], 0);
    EXPECT_NEAR(line[1], 128, 1);
    // The highlight multiplies its colour with the grey bar below.
    const V bar = at(150, 48);
    EXPECT_NEAR(bar[0], 217, 2);
    EXPECT_NEAR(bar[1], 173, 2);
    EXPECT_NEAR(bar[2], 0, 2);
    EXPECT_TRUE(page.m_errors.empty()) << page.m_errors.front();
    EXPECT_FALSE(page.m_doc.GetSDFDoc().GetImpl().IsModified());
}

// The second fixture of scripts/make-annots-fixture.py: an underline, a
// strike-out and a squiggly line over grey bars, and a redaction.
TEST(AnnotationRenderFixture, TextMarkupAndRedactionAreDrawn) {
    FixturePage page("text-markup.pdf");
    auto at = [&](int x, int y) { return page.At(x, y); };
    using V = std::vector<int>;
    // The underline, a unit wide on the bar's bottom edge: half of the row
    // below the bar.
    const V underline = at(80, 149);
    EXPECT_EQ(underline[0], 255);
    EXPECT_NEAR(underline[1], 127, 2);
    EXPECT_NEAR(underline[2], 127, 2);
    EXPECT_EQ(at(80, 160), (V{217, 217, 217}));
    EXPECT_EQ(at(220, 157), (V{0, 0, 255}));  // the strike-out through the middle
    EXPECT_EQ(at(220, 163), (V{217, 217, 217}));
    // The squiggle stays within a few units of the bar's bottom edge.
    int green = 0;
    for (int y = 90; y < 120; ++y) {
        const V p = at(80, y);
        if (p[0] < 100 && p[1] > 100 && p[2] < 100) {
            EXPECT_GE(y, 97);
            EXPECT_LE(y, 103);
            ++green;
        }
    }
    EXPECT_GT(green, 0);
    // The redaction: black at half opacity, outlined in red.
    const V inside = at(220, 110);
    EXPECT_NEAR(inside[0], 128, 2);
    EXPECT_EQ(inside[0], inside[1]);
    EXPECT_EQ(inside[1], inside[2]);
    const V outline = at(220, 129);
    EXPECT_GT(outline[0], 200);
    EXPECT_LT(outline[1], 140);
    EXPECT_TRUE(page.m_errors.empty()) << page.m_errors.front();
    EXPECT_FALSE(page.m_doc.GetSDFDoc().GetImpl().IsModified());
}

// The fixture made by scripts/make-icon-annots-fixture.py: note, file
// attachment and sound icons, two stamps, two free texts and a caret, all
// without appearances.
TEST(AnnotationRenderFixture, IconsStampsAndFreeTextsAreDrawn) {
    Folian::Initialize();  // the stamps' standard font
    FixturePage page("icons.pdf");
    auto at = [&](int x, int y) { return page.At(x, y); };
    using V = std::vector<int>;
    EXPECT_EQ(at(195, 176), (V{255, 255, 0}));   // the Insert note's yellow triangle
    EXPECT_EQ(at(20, 182), (V{255, 255, 0}));    // the Comment note's bubble
    EXPECT_EQ(at(188, 136), (V{255, 128, 0}));   // the speaker's box
    const V bar = at(15, 135);                   // a bar of the graph, black
    EXPECT_LT(bar[0] + bar[1] + bar[2], 150);
    // Stamp frames: their light colours at half opacity over white.
    EXPECT_EQ(at(125, 79), (V{235, 247, 227}));
    EXPECT_EQ(at(285, 79), (V{255, 202, 217}));
    EXPECT_EQ(at(140, 15), (V{255, 255, 153}));  // the free text's fill
    EXPECT_EQ(at(11, 30), (V{0, 0, 255}));       // and its border in "LineColor"
    // The callout box's red border, a unit wide across a pixel edge.
    const V callout = at(170, 35);
    EXPECT_EQ(callout[0], 255);
    EXPECT_NEAR(callout[1], 127, 2);
    EXPECT_EQ(callout[1], callout[2]);
    EXPECT_EQ(at(5, 5), (V{255, 255, 255}));
    EXPECT_TRUE(page.m_errors.empty()) << page.m_errors.front();
    EXPECT_FALSE(page.m_doc.GetSDFDoc().GetImpl().IsModified());
}

// The pixels of the box [x1, x2) x [y1, y2) (page units, y up) that `pick`
// accepts: their number and the page-unit box around them.
struct Ink {
    int count = 0;
    double x1 = 1e9, y1 = 1e9, x2 = -1e9, y2 = -1e9;
};
template <typename Pick>
Ink FindInk(const FixturePage& page, double x1, double y1, double x2, double y2, Pick pick) {
    Ink ink;
    const double step = 1 / page.m_scale;
    for (double y = y1; y < y2; y += step) {
        for (double x = x1; x < x2; x += step) {
            if (!pick(page.At(x, y)))
                continue;
            ++ink.count;
            ink.x1 = std::min(ink.x1, x);
            ink.y1 = std::min(ink.y1, y);
            ink.x2 = std::max(ink.x2, x + step);
            ink.y2 = std::max(ink.y2, y + step);
        }
    }
    return ink;
}
bool IsDark(const std::vector<int>& p) { return p[0] < 100 && p[1] < 100 && p[2] < 100; }
bool IsBlue(const std::vector<int>& p) { return p[0] < 100 && p[1] < 100 && p[2] > 155; }

void AskForNewAppearances(PDFDoc& doc) {
    doc.GetAcroForm()->PutBool("NeedAppearances", true);
    doc.RefreshFieldAppearances();
}

// scripts/make-form-fixtures.py, form-fields.pdf: widgets without usable
// appearances whose form and parent fields hold what they are drawn with.
// Drawn as stored, and after the form asks for new appearances.
TEST(AnnotationRenderFixture, FormFieldsDrawWithWhatTheirFormHolds) {
    Folian::Initialize();
    for (const bool regenerate : {false, true}) {
        SCOPED_TRACE(regenerate ? "with /NeedAppearances" : "as stored");
        FixturePage page("form-fields.pdf", 72,
                         regenerate ? AskForNewAppearances : std::function<void(PDFDoc&)>());
        EXPECT_TRUE(page.m_errors.empty()) << page.m_errors.front();

        // "Hello" in the parent's Helvetica at 12 (caps about 8.6 units
        // high) and blue, centred in the widget [20 140 160 170].
        const Ink text = FindInk(page, 20, 140, 160, 170, IsBlue);
        ASSERT_GT(text.count, 0);
        EXPECT_NEAR(text.y2 - text.y1, 9, 1.5);
        EXPECT_NEAR((text.x1 + text.x2) / 2, 90, 3);
        EXPECT_NEAR(text.x2 - text.x1, 27, 3);

        // The radio group's /FT and value sit on the parent: kid A is off
        // (its ring only), kid B on (a dot).
        EXPECT_GT(FindInk(page, 20, 90, 40, 110, IsDark).count, 10);
        EXPECT_FALSE(IsDark(page.At(30, 100)));
        EXPECT_TRUE(IsDark(page.At(60, 100)));

        // The check box whose /N is one black square shows /Off: as stored
        // the square is drawn, rebuilt the box is empty.
        EXPECT_EQ(IsDark(page.At(110, 100)), !regenerate);

        // On states named /On (a cross, from its caption) and /1 (a check
        // mark once its empty stored states are rebuilt).
        EXPECT_TRUE(IsDark(page.At(160, 100)));
        EXPECT_EQ(FindInk(page, 203, 93, 217, 107, IsDark).count > 10, regenerate);
    }
}

// The same form rebuilt: the single /N stream became a state dictionary, and
// the on states keep the names the widgets use.
TEST(AnnotationRenderFixture, RebuiltButtonStatesKeepTheirNames) {
    Folian::Initialize();
    PDFDoc doc(UString(::vqz::test::DataPath("PDF/Annots/form-fields.pdf")));
    AskForNewAppearances(doc);
    auto states = [&](uint32_t widget) {
        std::string names;
        SDF::Obj* n = doc.GetSDFDoc().GetObj(widget)->FindObj("AP")->FindObj("N");
        EXPECT_FALSE(n->IsStream());
        for (auto it = n->DictBegin(); it != n->DictEnd(); ++it)
            names += std::string(it->first->GetName()) + " ";
        return names;
    };
    // In the dictionary's own (sorted) order.
    EXPECT_EQ(states(8), "Off Yes ");
    EXPECT_EQ(states(9), "Off On ");
    EXPECT_EQ(states(10), "1 Off ");
}

// free-text-link.pdf: a free text without /DA is drawn in black on its red
// fill; links without appearances get borders as wide as they say in user
// units, inside their rectangles, at every resolution.
TEST(AnnotationRenderFixture, FreeTextWithoutDAAndLinkBorders) {
    Folian::Initialize();
    for (const double dpi : {72.0, 300.0}) {
        SCOPED_TRACE(dpi);
        FixturePage page("free-text-link.pdf", dpi);
        EXPECT_TRUE(page.m_errors.empty()) << page.m_errors.front();
        using V = std::vector<int>;
        EXPECT_EQ(page.At(100, 135), (V{255, 0, 0}));  // the fill
        // The text, in the top left corner, inside the border.
        EXPECT_GT(FindInk(page, 23, 150, 80, 177, IsDark).count, 4);

        // /Border [0 0 4] in blue: from the edge 4 units inwards.
        EXPECT_EQ(page.At(19.5, 50), (V{255, 255, 255}));
        EXPECT_EQ(page.At(20.5, 50), (V{0, 0, 255}));
        EXPECT_EQ(page.At(23.5, 50), (V{0, 0, 255}));
        EXPECT_EQ(page.At(24.5, 50), (V{255, 255, 255}));
        EXPECT_EQ(page.At(70, 78.5), (V{0, 0, 255}));
        // /BS /W 2 in green.
        EXPECT_EQ(page.At(161, 50), (V{0, 255, 0}));
        EXPECT_EQ(page.At(162.5, 50), (V{255, 255, 255}));
        // A border wider than its link fills the link's rectangle only.
        EXPECT_EQ(page.At(230, 105), (V{0, 0, 255}));
        for (const auto& [x, y] : {std::pair{230.0, 111.5}, {230.0, 98.5}, {198.5, 105.0}})
            EXPECT_EQ(page.At(x, y), (V{255, 255, 255})) << x << " " << y;
    }
}

// A page of `media_box` points whose /Annots are `annots`, with the objects
// of `build` (numbered from 5 on) beside it, drawn at 72 dpi.
struct BuiltPage {
    BuiltPage(const std::string& media_box, const std::string& annots,
              const std::function<void(::vqz::test::PdfBuilder&)>& build) {
        ::vqz::test::PdfBuilder b;
        b.AddOnePageDocument(media_box, "", "", "/Annots [" + annots + "]");
        build(b);
        const std::string path = dir.File("annots.pdf");
        ::vqz::test::WriteFileBytes(path, b.Build().bytes);
        page = std::make_unique<FixturePage>(UString(path));
        EXPECT_TRUE(page->m_errors.empty()) << page->m_errors.front();
    }
    ::vqz::test::ScratchDir dir;
    std::unique_ptr<FixturePage> page;
};

// Two radio kids of a group whose value is /B, each with its on state (/A,
// /B: red, green) and /Off (a grey square inside) in /AP /N, given `as1`
// and `as2` as their /AS entries: the colours at the middle and at the
// corner of each kid.
std::vector<std::vector<int>> RadioKids(const std::string& as1, const std::string& as2,
                                        const std::string& normal2) {
    BuiltPage built("0 0 90 50", "6 0 R 7 0 R", [&](::vqz::test::PdfBuilder& b) {
        b.AddObject("<< /FT /Btn /Ff 49152 /T (r) /V /B /Kids [6 0 R 7 0 R] >>");
        const std::string kid = "<< /Type /Annot /Subtype /Widget /Parent 5 0 R /F 4 ";
        b.AddObject(kid + "/Rect [10 10 40 40] " + as1 + " /AP << /N << /A 8 0 R /Off 10 0 R >> >> >>");
        b.AddObject(kid + "/Rect [50 10 80 40] " + as2 + " /AP << /N << " + normal2 + " >> >> >>");
        const std::string form = "/Type /XObject /Subtype /Form /BBox [0 0 30 30]";
        b.AddStream(form, "1 0 0 rg 0 0 30 30 re f");
        b.AddStream(form, "0 1 0 rg 0 0 30 30 re f");
        b.AddStream(form, "0.5 g 5 5 20 20 re f");
    });
    const FixturePage& page = *built.page;
    return {page.At(25, 25), page.At(12, 12), page.At(65, 25), page.At(52, 12)};
}

TEST(AnnotationRenderFixture, ButtonsShowTheStateTheirASNames) {
    using V = std::vector<int>;
    const V red{255, 0, 0}, green{0, 255, 0}, grey{128, 128, 128}, white{255, 255, 255};
    const struct {
        const char* what;
        std::string as1, as2, normal2;
        std::vector<V> want;  // middle and corner of each kid
    } cases[] = {
        // No /AS, several states: /Off, not the first state.
        {"no /AS", "", "", "/B 9 0 R /Off 10 0 R", {grey, white, grey, white}},
        // A state /N does not have: /Off, not another state nor one made up.
        {"/AS /B", "/AS /B", "/AS /B", "/B 9 0 R /Off 10 0 R", {grey, white, green, green}},
        {"/AS /X", "/AS /X", "/AS /X", "/B 9 0 R /Off 10 0 R", {grey, white, grey, white}},
        // Without /Off nothing is drawn; a single state is the one shown.
        {"no /Off", "", "/AS /X", "/B 9 0 R", {grey, white, white, white}},
        {"one state", "/AS /A", "", "/B 9 0 R", {red, red, green, green}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(RadioKids(c.as1, c.as2, c.normal2), c.want);
    }
}

// A free text whose /DA sets no colour, on a red fill: its text is black
// (red, and so unseen, only under the /DA this system writes itself).
TEST(AnnotationRenderFixture, FreeTextWithoutColourInDAIsBlack) {
    Folian::Initialize();
    for (const char* da : {"/Helv 24 Tf", " 1 0 0 RG 0 0 1 rg /Helv 24 Tf "}) {
        SCOPED_TRACE(da);
        BuiltPage built("0 0 200 60", "5 0 R", [&](::vqz::test::PdfBuilder& b) {
            b.AddObject("<< /Type /Annot /Subtype /FreeText /Rect [10 10 190 50] /C [1 0 0] /F 4"
                        " /Contents (HHHHHHHH) /DA (" + std::string(da) + ") >>");
        });
        const FixturePage& page = *built.page;
        EXPECT_EQ(page.At(180, 15), (std::vector<int>{255, 0, 0}));  // the fill
        const int text = FindInk(page, 12, 12, 188, 48, IsDark).count;
        if (da[0] == ' ')
            EXPECT_EQ(text, 0);
        else
            EXPECT_GT(text, 100);
    }
}

// A line with an empty /Rect and no appearance is drawn from its /L, with
// its ending, like one whose /Rect holds it.
TEST(AnnotationRenderFixture, LineWithEmptyRectIsDrawnFromItsPoints) {
    for (const char* rect : {"/Rect [0 0 0 0]", "/Rect [100 100 100 100]", "", "/Rect [5 5 180 55]"}) {
        SCOPED_TRACE(rect);
        BuiltPage built("0 0 200 60", "5 0 R", [&](::vqz::test::PdfBuilder& b) {
            b.AddObject("<< /Type /Annot /Subtype /Line " + std::string(rect) +
                        " /L [10 10 170 50] /LE [/None /ClosedArrow] /IC [0 0 1] /C [1 0 0]"
                        " /BS << /W 3 >> /F 4 >>");
        });
        FixturePage& page = *built.page;
        using V = std::vector<int>;
        EXPECT_EQ(page.At(50, 20), (V{255, 0, 0}));   // on the line
        EXPECT_EQ(page.At(90, 30), (V{255, 0, 0}));
        EXPECT_EQ(page.At(160, 46), (V{0, 0, 255}));  // inside the arrow head
        EXPECT_EQ(page.At(50, 40), (V{255, 255, 255}));
        // The document drawn keeps its own /Rect.
        EXPECT_FALSE(page.m_doc.GetSDFDoc().GetImpl().IsModified());
    }
}

// no-rotate.pdf: on a page turned by 90 degrees the NoRotate bar stays
// upright with its upper-left corner in place (page point (40, 160) at pixel
// (160, 40)); the other bar turns with the page.
TEST(AnnotationRenderFixture, NoRotateKeepsTheAppearanceUpright) {
    FixturePage page("no-rotate.pdf");
    ASSERT_EQ(page.m_width, 200u);
    ASSERT_EQ(page.m_height, 300u);
    EXPECT_TRUE(page.m_errors.empty()) << page.m_errors.front();
    using V = std::vector<int>;
    const V black{0, 0, 0}, grey{204, 204, 204}, white{255, 255, 255};
    EXPECT_EQ(page.Pixel(170, 50), black);  // the dark end, left
    EXPECT_EQ(page.Pixel(190, 50), grey);
    EXPECT_EQ(page.Pixel(150, 50), white);  // where the turned bar would lie
    EXPECT_EQ(page.Pixel(170, 70), white);
    EXPECT_EQ(page.Pixel(50, 170), black);  // the dark end of the other, on top
    EXPECT_EQ(page.Pixel(50, 200), grey);
}

} // namespace
} // namespace vqz::PDF
