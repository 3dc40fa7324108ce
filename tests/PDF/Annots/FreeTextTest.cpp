// Free-text annotations: their entries and generated appearances.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Common/Exception.h"
#include "PDF/Annots/AnnotDocTest.h"
#include "PDF/Annots/FreeText.h"
#include "PDF/CaughtException.h"
#include "PDF/Folian.h"
#include "SDF/Obj.h"

namespace vqz {
namespace PDF {
namespace {

class FreeTextTest : public testing::AnnotDocTest {
protected:
    static void SetUpTestSuite() { Folian::Initialize(); }
};

std::string StringEntry(SDF::Obj* dict, const char* key) {
    SDF::Obj* s = dict->FindObj(key);
    return s && s->IsString() ? std::string(reinterpret_cast<const char*>(s->GetBuffer()), s->Size())
                              : std::string();
}

TEST_F(FreeTextTest, Entries) {
    // A free text without /DA gets the default one.
    SDF::Obj* dict = Make("/Subtype /FreeText /Rect [0 0 100 50]");
    Annots::FreeText ft(dict);
    EXPECT_EQ(StringEntry(dict, "DA"), " 1 0 0 RG 0 0 1 rg /Helv 12 Tf ");
    EXPECT_EQ(ft.GetFontSize(), 12);
    EXPECT_EQ(ft.GetQuaddingFormat(), 0);
    EXPECT_EQ(ft.GetIntentName(), Annots::FreeText::e_FreeText);
    EXPECT_EQ(ft.GetEndingStyle(), Annots::LineEnding::e_None);
    double color[4] = {9, 9, 9, 9};
    EXPECT_EQ(ft.GetTextColor(color, 4), 0u);
    // Other kinds are left alone.
    SDF::Obj* square = Make("/Subtype /Square /Rect [0 0 100 50]");
    Annots::FreeText not_free_text(square);
    EXPECT_EQ(square->FindObj("DA"), nullptr);
    const testing::Caught missing = testing::CaughtException([&] { not_free_text.GetFontSize(); });
    EXPECT_EQ(missing.message, "FreeText missing required DA entry");

    dict = Make("/Subtype /FreeText /Rect [0 0 100 50] /DA (/Cour 7.5 Tf 0 g) /Q 2.7"
                " /IT /FreeTextTypeWriter /LE /OpenArrow /TextColor [0 1 0] /LineColor []");
    Annots::FreeText typed(dict);
    EXPECT_EQ(typed.GetFontSize(), 7.5);
    EXPECT_EQ(typed.GetQuaddingFormat(), 2);
    EXPECT_EQ(typed.GetIntentName(), Annots::FreeText::e_FreeTextTypeWriter);
    EXPECT_EQ(typed.GetEndingStyle(), Annots::LineEnding::e_OpenArrow);
    EXPECT_EQ(typed.GetTextColor(color, 4), 3u);
    EXPECT_EQ(color[1], 1);
    EXPECT_EQ(typed.GetLineColor(color, 4), 0u);
    EXPECT_EQ(Annots::FreeText(Make("/Subtype /FreeText /IT /Foo")).GetIntentName(),
              Annots::FreeText::e_Unknown);
    EXPECT_EQ(Annots::FreeText(nullptr).GetEndingStyle(), Annots::LineEnding::e_None);
}

TEST_F(FreeTextTest, CalloutPoints) {
    struct Case {
        const char* cl;
        std::vector<double> points;  // p1, p2, p3
    };
    const Case cases[] = {
        {"[1 2 3 4 5 6]", {1, 2, 3, 4, 5, 6}},
        {"[1 2 3 4]", {1, 2, 3, 4, 3, 4}},
        {"[1 2 3 4 5]", {1, 2, 3, 4, 3, 4}},
        {"[1 2 3]", {-1, -1, -1, -1, -1, -1}},
        {"7", {-1, -1, -1, -1, -1, -1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cl);
        Annots::FreeText ft(Make(std::string("/Subtype /FreeText /Rect [0 0 10 10] /CL ") + c.cl));
        PointD p1{-1, -1}, p2{-1, -1}, p3{-1, -1};
        ft.GetCalloutLinePoints(p1, p2, p3);
        EXPECT_EQ(std::vector<double>({p1.x, p1.y, p2.x, p2.y, p3.x, p3.y}), c.points);
    }
    SDF::Obj* dict = Make("/Subtype /FreeText /Rect [0 0 10 10]");
    Annots::FreeText ft(dict);
    ft.SetCalloutLinePoints({-5, 0}, {0, 5}, {5, 5});
    EXPECT_EQ(Rect4(dict, "CL"), std::vector<double>({-5, 0, 0, 5, 5, 5}));
    EXPECT_EQ(Rect4(dict), std::vector<double>({-5, 0, 10, 10}));
    EXPECT_EQ(ft.GetIntentName(), Annots::FreeText::e_FreeTextCallout);

    // Moving the box scales the callout with the rectangle inside the border.
    dict = Make("/Subtype /FreeText /Rect [0 0 102 52] /CL [1 1 51 26 101 51]"
                " /BS << /W 2 >>");
    Annots::FreeText moved(dict);
    moved.ChangeRectImpl(Rect(0, 0, 202, 102));
    EXPECT_EQ(Rect4(dict, "CL"), std::vector<double>({1, 1, 101, 51, 201, 101}));
    // A border as wide as the new box is dropped.
    dict = Make("/Subtype /FreeText /Rect [0 0 100 50] /BS << /W 3 >>");
    Annots::FreeText narrow(dict);
    narrow.ChangeRectImpl(Rect(0, 0, 3, 50));
    EXPECT_EQ(narrow.GetBorderStyle().width, 0);
}

TEST_F(FreeTextTest, Appearance) {
    // The default appearance this system writes: Helvetica 12, red text (no
    // "TextColor"), a border in the /DA fill colour.
    SDF::Obj* dict = Make("/Subtype /FreeText /Rect [0 0 200 50] /Contents (Hello world)");
    Annots::FreeText(dict).SetDefaultAppearance();
    Annot::RefreshAppearance(dict, true);
    std::string content = Content(dict);
    EXPECT_NE(content.find("0 0 1 RG"), std::string::npos) << content;
    EXPECT_NE(content.find("0.5 0.5 199 49 re"), std::string::npos) << content;
    EXPECT_NE(content.find(" 12 Tf"), std::string::npos) << content;
    EXPECT_NE(content.find("1 0 0 rg"), std::string::npos) << content;
    // A free text that comes without /DA gets that default for its font
    // only: its text and border stay black.
    dict = Make("/Subtype /FreeText /Rect [0 0 200 50] /Contents (Hello world)");
    Annot::RefreshAppearance(dict, true);
    const std::string plain = Content(dict);
    EXPECT_NE(plain.find(" 12 Tf"), std::string::npos) << plain;
    EXPECT_NE(plain.find("0.5 0.5 199 49 re"), std::string::npos) << plain;
    for (const char* colour : {"1 0 0 rg", "0 0 1 RG", "0 0 1 rg"})
        EXPECT_EQ(plain.find(colour), std::string::npos) << plain;
    EXPECT_NE(content.find("Tj"), std::string::npos) << content;
    EXPECT_EQ(content.substr(content.size() - 3), "ET ") << content;
    EXPECT_EQ(Rect4(Annot(dict).GetAppearance(), "BBox"), std::vector<double>({0, 0, 200, 50}));

    // Fill, text and line colours, no border.
    dict = Make("/Subtype /FreeText /Rect [0 0 200 50] /Contents (Hi) /DA (/Helv 0 Tf)"
                " /C [1 1 0] /TextColor [0 0 1] /BS << /W 0 >>");
    Annot::RefreshAppearance(dict, true);
    content = Content(dict);
    EXPECT_NE(content.find("1 1 0 rg"), std::string::npos) << content;
    EXPECT_NE(content.find("0 0 200 50 re"), std::string::npos) << content;
    EXPECT_NE(content.find(" f"), std::string::npos) << content;
    EXPECT_NE(content.find("0 0 1 rg"), std::string::npos) << content;
    // Size 0 starts at 20.
    EXPECT_NE(content.find(" 20 Tf"), std::string::npos) << content;

    // Empty text, text of line ends only, and a border too wide for the box
    // give boxes without text.
    for (const char* entries : {"/Contents ()", "/Contents (\\r)", "/Contents (\\r\\r\\n)",
                                "/Contents (x) /BS << /W 60 >>", "/Contents <FEFF>"}) {
        SCOPED_TRACE(entries);
        dict = Make(std::string("/Subtype /FreeText /Rect [0 0 50 50] ") + entries);
        Annot::RefreshAppearance(dict, true);
        content = Content(dict);
        // Only empty runs.
        std::string shown = content;
        for (size_t at; (at = shown.find("() Tj")) != std::string::npos;)
            shown.erase(at, 5);
        EXPECT_EQ(shown.find("Tj"), std::string::npos) << content;
        EXPECT_NE(content.find("BT"), std::string::npos) << content;
    }

    // A /DA that does not parse leaves the defaults.
    dict = Make("/Subtype /FreeText /Rect [0 0 50 50] /DA ([/Helv 12 Tf) /Contents (a)");
    Annot::RefreshAppearance(dict, true);
    EXPECT_NE(Content(dict).find("BT"), std::string::npos);
}

// The text's fill colour: "TextColor" first, then a fill colour the /DA
// sets, else black (red only under the /DA this system writes itself). No
// border or fill is drawn, so the only colour operators are the text's.
TEST_F(FreeTextTest, TextColorFromDA) {
    struct Case {
        const char* entries;
        // The colour operator before BT; none for black gray, the state a
        // content stream starts in.
        const char* expected;
    } const cases[] = {
        {"/DA (/Helv 10 Tf 0 g)", nullptr},
        {"/DA (/Helv 10 Tf 0.5 g)", "0.5 scn"},
        {"/DA (/Helv 10 Tf 0 0 0 rg)", "0 0 0 rg"},
        {"/DA (0 0 1 rg /Helv 10 Tf)", "0 0 1 rg"},
        {"/DA (/Helv 10 Tf 0.5 0 0 0 k)", "0.5 0 0 0 k"},
        {"/DA (/Helv 10 Tf 1 0 1 RG)", "0 0 0 rg"},
        {"/DA (/Helv 10 Tf)", "0 0 0 rg"},
        {"/DA (/Helv 10 Tf 0 0 rg)", "0 0 0 rg"},  // a bad rg is dropped
        {"/DA ([/Helv 10 Tf)", "0 0 0 rg"},        // so is a /DA that does not parse
        {"/DA ( 1 0 0 RG 0 0 1 rg /Helv 12 Tf )", "1 0 0 rg"},
        {"/DA (/Helv 10 Tf 0 g) /TextColor [0 1 0]", "0 1 0 rg"},
        {"/DA (/Helv 10 Tf 0 0 1 rg) /TextColor [0.25]", "0.25 scn"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entries);
        SDF::Obj* dict = Make(std::string("/Subtype /FreeText /Rect [0 0 100 50] /Contents (Hi)"
                                          " /BS << /W 0 >> ") +
                              c.entries);
        Annot::RefreshAppearance(dict, true);
        const std::string content = Content(dict);
        const size_t bt = content.find("BT");
        ASSERT_NE(bt, std::string::npos) << content;
        const std::string before = " " + content.substr(0, bt);
        if (c.expected) {
            EXPECT_NE(before.find(c.expected), std::string::npos) << content;
        } else {
            for (const char* op : {" g ", " rg ", " k ", " sc ", " scn "}) {
                EXPECT_EQ(before.find(op), std::string::npos) << content;
            }
        }
        if (!c.expected || std::string(c.expected) != "1 0 0 rg") {
            EXPECT_EQ(content.find("1 0 0 rg"), std::string::npos) << content;
        }
    }
}

// Text that StandardEncoding cannot show ("ą") goes to a substitute font of
// the /DA's name, written with two-byte codes; plain text keeps the standard
// font.
TEST_F(FreeTextTest, TextOutsideStandardEncoding) {
    struct Case {
        const char* contents;
        const char* subtype;
    } const cases[] = {
        {"(Hello world)", "Type1"},
        {"<FEFF005A0061014201050063007A006E0069006B>", "Type0"},  // "Załącznik"
        {"<FEFF00430061006600E9>", "Type0"},                      // "Café"
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.contents);
        SDF::Obj* dict = Make(std::string("/Subtype /FreeText /Rect [0 0 200 50] /DA (/Helv 10 Tf 0 g)"
                                          " /Contents ") +
                              c.contents);
        Annot::RefreshAppearance(dict, true);
        SDF::Obj* fonts = Annot(dict).GetAppearance()->FindObj("Resources");
        fonts = fonts ? fonts->FindObj("Font") : nullptr;
        ASSERT_TRUE(fonts && fonts->IsDict() && fonts->Size() == 1);
        SDF::Obj* font = fonts->DictBegin()->second;
        EXPECT_EQ(std::string(font->FindObj("Subtype")->GetName()), c.subtype);
        EXPECT_NE(Content(dict).find("Tj"), std::string::npos);
    }
}

TEST_F(FreeTextTest, Callout) {
    SDF::Obj* dict = Make("/Subtype /FreeText /IT /FreeTextCallout /Rect [50 50 150 100]"
                          " /RD [0 0 0 0] /CL [10 10 30 30 50 30] /LE /OpenArrow /Contents (x)");
    Annot::RefreshAppearance(dict, true);
    const std::string content = Content(dict);
    EXPECT_NE(content.find("50 30 m 30 30 l S"), std::string::npos) << content;
    EXPECT_NE(content.find("30 30 m 10 10 l"), std::string::npos) << content;
    // The rectangle grew to hold the callout, the text box stays.
    const std::vector<double> rect = Rect4(dict);
    ASSERT_EQ(rect.size(), 4u);
    EXPECT_LT(rect[0], 11);
    EXPECT_LT(rect[1], 11);
    EXPECT_EQ(rect[2], 150);
    EXPECT_EQ(Rect4(Annot(dict).GetAppearance(), "BBox"), rect);
}

} // namespace
} // namespace PDF
} // namespace vqz
