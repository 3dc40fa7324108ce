// Widget appearances: button frames, captions and symbols, button states,
// the field-appearance frame (background, border, clip, rotation) and the
// rebuild of text fields through their /Tx template.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "PDF/Annots/AnnotDocTest.h"
#include "PDF/Content/ContentTestUtil.h"
#include "PDF/Annots/Field.h"
#include "PDF/Annots/FieldAppearance.h"
#include "PDF/Annots/Widget.h"
#include "PDF/Content/ElementWriter.h"
#include "PDF/Folian.h"
#include "SDF/Name.h"
#include "SDF/Obj.h"

namespace vqz {
namespace PDF {
namespace {

class WidgetTest : public testing::AnnotDocTest {
protected:
    static void SetUpTestSuite() { Folian::Initialize(); }

    // The content of the normal appearance under `state`, operators
    // separated by blanks.
    static std::string StateContent(SDF::Obj* dict, const char* state) {
        SDF::Obj* n = dict->FindObj("AP") ? dict->FindObj("AP")->FindObj("N") : nullptr;
        SDF::Obj* stream = n ? n->FindObj(state) : nullptr;
        if (!stream)
            return "";
        std::string text;
        for (char c : ::vqz::test::ReadAll(*stream->GetDecodedStream())) {
            if (c == '\r' || c == '\n')
                c = ' ';
            if (c != ' ' || (!text.empty() && text.back() != ' '))
                text += c;
        }
        return text;
    }
};

TEST(WidgetStripFontFromDA, RemovesFontOperatorsOnly) {
    struct Case {
        const char* in;
        const char* out;
    };
    const Case cases[] = {
        {"/Helv 12 Tf 0.5 g", " 0.5 g "},
        {"0 0 1 rg /F1 9 Tf", " 0 0 1 rg "},
        {"0 g /A 1 Tf /B 2 Tf", " 0 g  "},
        {"/F 9 Tfx 0 g", " /F 9 Tfx 0 g "},  // not the Tf operator
        {"", ""},
        // No font name: the operator and its operands go, and it ends.
        {"12 Tf 0 g", " 0 g "},
        {"0 g 1 12 Tf", " 0 g "},
        {" Tf", ""},
        {"Helv 12 Tf Helv 12 Tf", " "},
    };
    for (const Case& c : cases) {
        std::string da = c.in;
        Annots::Widget::StripFontFromDA(da);
        EXPECT_EQ(da, c.out) << "\"" << c.in << "\"";
    }
}

TEST_F(WidgetTest, CheckBoxCrossInBothStates) {
    SDF::Obj* w = Make("/Subtype /Widget /FT /Btn /Rect [0 0 20 20] /MK << /CA (8) /BG [1] >>");
    Annots::Widget(w).RefreshAppearanceImpl();
    const std::string off = StateContent(w, "Off");
    const std::string on = StateContent(w, "Yes");
    // The frame: the square inset by half a unit, filled white, not stroked.
    EXPECT_EQ(off.find("1 scn"), 0u) << off;
    EXPECT_NE(off.find("0.5 0.5 m 19.5 0.5 l"), std::string::npos) << off;
    EXPECT_NE(off.find(" f"), std::string::npos) << off;
    EXPECT_EQ(off.find(" S"), std::string::npos) << off;
    EXPECT_EQ(on.find(off.substr(0, off.find(" f") + 2)), 0u) << on;
    // The cross: two strokes at an eighth of the side 19, in black.
    EXPECT_NE(on.find("2.375 w"), std::string::npos) << on;
    EXPECT_NE(on.find("5.25 5.25 m 14.75 14.75 l 5.25 14.75 m 14.75 5.25 l"), std::string::npos)
        << on;
    EXPECT_NE(on.find("0 0 0 RG"), std::string::npos) << on;
    // No /AS and no value: the check box shows off.
    EXPECT_STREQ(w->FindObj("AS")->GetName(), "Off");
    SDF::Obj* bbox = w->FindObj("AP")->FindObj("N")->FindObj("Yes")->FindObj("BBox");
    EXPECT_EQ(bbox->GetAt(2)->GetNumber(), 20);
}

TEST_F(WidgetTest, SymbolsTurnWithTheWidgetAndRadioButtonsShowADot) {
    // /MK /R 90 turns the check mark about the centre: (0.2, 0.5) of the
    // side 19 moves from (5.8, 10) to (10, 15.7).
    SDF::Obj* w = Make("/Subtype /Widget /FT /Btn /Rect [0 0 20 20] /MK << /R 90 >>");
    Annots::Widget(w).RefreshAppearanceImpl();
    EXPECT_NE(StateContent(w, "Yes").find("10 15.7 m"), std::string::npos)
        << StateContent(w, "Yes");

    SDF::Obj* r = Make("/Subtype /Widget /FT /Btn /Ff 32768 /Rect [0 0 20 20] /MK << /BC [0] >>");
    Annots::Widget(r).RefreshAppearanceImpl();
    const std::string on = StateContent(r, "Yes");
    // A circle border of radius 0.4 s and a black dot of radius 0.3 s.
    EXPECT_NE(on.find("17.6 10 m"), std::string::npos) << on;
    EXPECT_NE(on.find("15.7 10 m"), std::string::npos) << on;
}

// The names of the states under /AP /N, sorted.
std::string StateNames(SDF::Obj* widget) {
    SDF::Obj* ap = widget->FindObj("AP");
    SDF::Obj* n = ap ? ap->FindObj("N") : nullptr;
    if (!n || n->IsStream())
        return n ? "stream" : "";
    std::set<std::string> sorted;
    for (auto it = n->DictBegin(); it != n->DictEnd(); ++it)
        sorted.insert(it->first->GetName());
    std::string names;
    for (const std::string& name : sorted)
        names += (names.empty() ? "" : " ") + name;
    return names;
}

// A refresh writes the off state and the on state under the name the widget
// uses (its appearance's, its /AS, a check box's value; "Yes" without one);
// a forced one only the state shown.
TEST_F(WidgetTest, ButtonStatesTakeTheWidgetsOnStateName) {
    struct Case {
        const char* entries;
        bool forced;
        const char* states;
    };
    const Case cases[] = {
        {"/AS /Off", false, "Off Yes"},
        {"/AS /On", false, "Off On"},
        {"/V /1", false, "1 Off"},
        {"/Ff 32768 /V /B /AS /Off", false, "Off Yes"},  // a radio's value names another kid
        {"/AS /Off /AP << /D << /Off 0 /Choice2 0 >> >>", false, "Choice2 Off"},
        {"/AS /Off", true, "Off"},
        {"/AS /Choice1", true, "Choice1"},
        {"/AS /YES", true, "YES"},
        {"/V /On", true, "On"},  // the state the value will select
        {"", true, "Off"},
    };
    for (const Case& c : cases) {
        SDF::Obj* w = Make(std::string("/Subtype /Widget /FT /Btn /Rect [0 0 20 20] ") + c.entries);
        Annots::Widget widget(w);
        if (c.forced)
            widget.ForceRefresh();
        widget.RefreshAppearanceImpl();
        EXPECT_EQ(StateNames(w), c.states) << c.entries << (c.forced ? " forced" : "");
    }
}

// A single /N stream draws the same whatever /AS says: the refresh puts a
// state dictionary in its place.
TEST_F(WidgetTest, SingleAppearanceStreamBecomesStates) {
    SDF::Obj* w = Make("/Subtype /Widget /FT /Btn /Rect [0 0 20 20] /AS /Off");
    ElementWriter writer;
    writer.BeginNewStream(m_doc->GetSDFDoc());
    Annot(w).SetAppearance(Annot::AddDefaultApp(writer.End(), Rect(0, 0, 20, 20)));
    ASSERT_EQ(StateNames(w), "stream");
    Annots::Widget(w).RefreshAppearanceImpl();
    EXPECT_EQ(StateNames(w), "Off Yes");
    EXPECT_EQ(Annot(w).GetAppearance(), w->FindObj("AP")->FindObj("N")->FindObj("Off"));
}

TEST_F(WidgetTest, ButtonStateFollowsTheValue) {
    struct Case {
        const char* entries;
        const char* as;  // null: no /AS
    };
    const Case cases[] = {
        {"/AS /Off /V /Yes", "Off"},
        {"/V 3", "Off"},
        {"/AS /On /V /On", "On"},               // a state of /N stays
        {"/AS /Choice1 /V /Choice2", "Choice2"},  // not a state: from /V
        {"/DV (Yes)", "Yes"},
        {"/AS /Choice1 /V 3", "Off"},             // a value naming no state
        {"/AS 5", "Off"},
    };
    for (const Case& c : cases) {
        SDF::Obj* w = Make(std::string("/Subtype /Widget /FT /Btn /AP << /N << /On 1 0 R >> >> ") +
                           c.entries);
        Field(w).UpdateButtonState();
        SDF::Obj* as = w->FindObj("AS");
        ASSERT_TRUE(as && as->IsName()) << c.entries;
        EXPECT_STREQ(as->GetName(), c.as) << c.entries;
    }
}

TEST_F(WidgetTest, PushButtonCaptionTakesTheDAColoursButNotItsFont) {
    SDF::Obj* w = Make("/Subtype /Widget /FT /Btn /Ff 65536 /Rect [0 0 100 30] "
                       "/DA (/Helv 12 Tf 1 0 0 rg) /MK << /CA (OK) >>");
    Annots::Widget(w).RefreshAppearanceImpl();
    const std::string c = Content(w);
    // No frame without /BC or /BG; the caption in Helvetica-Bold, red.
    EXPECT_EQ(c.find(" re"), std::string::npos) << c;
    EXPECT_EQ(c.find(" m "), std::string::npos) << c;
    EXPECT_EQ(c.find("/Helv"), std::string::npos) << c;
    const size_t red = c.find("1 0 0 rg");
    ASSERT_NE(red, std::string::npos) << c;
    EXPECT_LT(red, c.find("(OK) Tj")) << c;
    SDF::Obj* font = Annot(w).GetAppearance()->FindObj("Resources")->FindObj("Font");
    ASSERT_NE(font, nullptr);
    EXPECT_STREQ(font->DictBegin()->second->FindObj("BaseFont")->GetName(), "Helvetica-Bold");

    // Nothing to draw: no appearance.
    SDF::Obj* bare = Make("/Subtype /Widget /FT /Btn /Ff 65536 /Rect [0 0 100 30]");
    Annots::Widget(bare).RefreshAppearanceImpl();
    EXPECT_EQ(bare->FindObj("AP"), nullptr);
}

TEST_F(WidgetTest, FreshAppearanceTurnsWithMKRotation) {
    struct Case {
        double r;
        std::vector<double> matrix, bbox;
    };
    const Case cases[] = {
        {90, {0, 1, -1, 0, 20, 0}, {0, 0, 20, 100}},
        {180, {-1, 0, 0, -1, 100, 20}, {0, 0, 100, 20}},
        {270, {0, -1, 1, 0, 0, 100}, {0, 0, 20, 100}},
        {45, {1, 0, 0, 1, 0, 0}, {0, 0, 100, 20}},
    };
    for (const Case& c : cases) {
        SDF::Obj* w = Make("/Subtype /Widget /FT /Tx /Rect [10 10 110 30] /MK << /R " +
                           std::to_string(c.r) + " >>");
        Field field(w);
        field.WriteDefaultAppearance();
        SDF::Obj* n = w->FindObj("AP")->FindObj("N");
        EXPECT_EQ(Rect4(n, "Matrix"), c.matrix) << c.r;
        EXPECT_EQ(Rect4(n, "BBox"), c.bbox) << c.r;
        EXPECT_TRUE(w->FindObj("_folian_default_AP")->GetBool());
        EXPECT_FALSE(acroforms::AppearanceSizeDiffers(w, Annot(w).GetRect())) << c.r;
        EXPECT_TRUE(acroforms::AppearanceSizeDiffers(w, Rect(0, 0, 100, 21))) << c.r;
        EXPECT_NE(Content(w).find("/Tx BMC EMC"), std::string::npos) << Content(w);
    }
}

TEST_F(WidgetTest, BackgroundBorderAndClipPerBorderStyle) {
    struct Case {
        const char* entries;
        std::vector<const char*> parts;  // in this order
        const char* absent;
    };
    const Case cases[] = {
        {"/BS << /W 2 >> /MK << /BG [0 0 1] /BC [1 0 0] >>",
         {"0 0 1 rg", "0 0 100 20 re f", "1 0 0 RG", "2 w", "1 1 98 18 re S", "2 2 96 16 re W n"},
         " d "},
        {"/BS << /W 1 /S /D /D [7 2] >> /MK << /BC [0] >>",
         {"[3 ] 0 d", "0.5 0.5 99 19 re S", "1 1 98 18 re W n"}, "[7"},
        {"/BS << /W 1 /S /U >> /MK << /BC [0 0 0 1] >>",
         {"0 0 0 1 K", "0 0.5 m 100 0.5 l S", "1 1 98 18 re W n"}, " f"},
        {"/BS << /W 1 /S /B >> /MK << /BC [0] >>",
         {"0.5 0.5 99 19 re S", "1 scn 1 1 m 1 19 l 99 19 l 98 18 l 2 18 l 2 2 l h f",
          "0.75293 scn 99 19 m", "2 2 96 16 re W n"}, "0.50195"},
        {"/BS << /W 1 /S /I >> /MK << /BC 5 >>",
         {"0.75293 scn 99 19 m", "0.50195 scn 1 1 m", "2 2 96 16 re W n"}, " S"},
        // Two components name no colour space: all zero in the one in force.
        {"/MK << /BG [0.5 0.5] >>", {"0 0 100 20 re f", "1 1 98 18 re W n"}, "0.5"},
        {"", {}, " re"},  // no /MK: nothing
    };
    for (const Case& c : cases) {
        SDF::Obj* w = Make(std::string("/Subtype /Widget /FT /Tx /Rect [0 0 100 20] ") + c.entries);
        Field field(w);
        field.WriteDefaultAppearance();
        const std::string content = Content(w);
        size_t at = 0;
        for (const char* part : c.parts) {
            const size_t found = content.find(part, at);
            EXPECT_NE(found, std::string::npos) << c.entries << ": " << part << " in " << content;
            if (found != std::string::npos)
                at = found;
        }
        EXPECT_EQ(content.find(c.absent), std::string::npos) << c.entries << ": " << content;
    }
}


// Whether the content shows the value "new" after `from`, in one or two
// bytes per character.
bool ShowsNew(const std::string& content, size_t from) {
    return content.find("(new)", from) != std::string::npos ||
           content.find("(\\000n\\000e\\000w)", from) != std::string::npos;
}

// A text field with a template appearance: a blue background, then the old
// value in a /Tx block; the form has /XFA.
class TextTemplateTest : public WidgetTest {
protected:
    SDF::Obj* Open(const std::string& widget_entries, const std::string& page_entries = "") {
        testing::ContentDoc d;
        const int widget = d.Object("<< /Subtype /Widget /FT /Tx /T (t) /V (new) /Rect [0 0 100 20] "
                                    "/DA (/Helv 10 Tf 0 g) /AP << /N 2 0 R /D 3 0 R >> /P 7 0 R " +
                                    widget_entries + " >>");
        d.Stream("/BBox [0 0 100 20] /Resources << /Font << /Helv 4 0 R >> >>",
                 "0 0 1 rg 0 0 100 20 re f /Tx BMC BT /Helv 10 Tf 2 5 Td (old) Tj ET EMC");
        d.Stream("/BBox [0 0 100 20]", "0 g 0 0 100 20 re f");
        d.Object("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
        d.Object("<< /Fields [1 0 R] /XFA [(x) (y)] /DR << /Font << /Helv 4 0 R >> >> >>");
        d.Catalog("/AcroForm 5 0 R");
        d.Page("", "<< >>", page_entries);
        m_doc = d.Open();
        EXPECT_EQ(widget, 1);
        return m_doc->GetSDFDoc().GetObj(1);
    }
};

TEST_F(TextTemplateTest, TemplateKeepsItsBackgroundAndGetsTheNewValue) {
    SDF::Obj* w = Open("");
    SDF::Obj* down = m_doc->GetSDFDoc().GetObj(3);
    down->SetDirty(true);
    Annot::RefreshAppearance(w, false);
    const std::string c = Content(w);
    const size_t fill = c.find("0 0 100 20 re f");
    const size_t tx = c.find("/Tx BMC");
    ASSERT_NE(fill, std::string::npos) << c;
    ASSERT_NE(tx, std::string::npos) << c;
    EXPECT_LT(c.find("0 0 1 rg"), fill) << c;
    EXPECT_LT(fill, tx) << c;
    EXPECT_TRUE(ShowsNew(c, tx)) << c;
    EXPECT_EQ(c.find("old"), std::string::npos) << c;
    EXPECT_NE(c.find("EMC", tx), std::string::npos) << c;
    // The form keeps /XFA and the edited objects stay dirty for an
    // incremental save.
    EXPECT_NE(m_doc->GetSDFDoc().GetObj(5)->FindObj("XFA"), nullptr);
    EXPECT_TRUE(down->IsDirty());
    EXPECT_EQ(w->FindObj("AP")->FindObj("D"), down);
}

TEST_F(TextTemplateTest, AppearanceOfAnotherSizeIsMadeAfresh) {
    // The template's /BBox does not fit a 100 x 30 rectangle.
    SDF::Obj* w = Open("/MK << /BG [1 1 0] >>");
    w->PutRect("Rect", 0, 0, 100, 30);
    Field(w).RefreshAppearance();
    const std::string c = Content(w);
    EXPECT_NE(c.find("1 1 0 rg 0 0 100 30 re f"), std::string::npos) << c;
    EXPECT_TRUE(ShowsNew(c, 0)) << c;
    EXPECT_EQ(c.find("0 0 1 rg"), std::string::npos) << c;
    EXPECT_EQ(w->FindObj("_folian_default_AP"), nullptr);
}

TEST_F(TextTemplateTest, PageRotationTurnsOnlyTheValue) {
    SDF::Obj* w = Open("", "/Rotate 90");
    Field(w).RefreshAppearance();
    const std::string c = Content(w);
    EXPECT_NE(c.find("0 1 -1 0 100 0 cm"), std::string::npos) << c;
    SDF::Obj* mk = w->FindObj("MK");
    EXPECT_TRUE(!mk || !mk->FindObj("R"));
    EXPECT_EQ(Rect4(Annot(w).GetAppearance(), "Matrix"), (std::vector<double>{1, 0, 0, 1, 0, 0}));
}

} // namespace
} // namespace PDF
} // namespace vqz
