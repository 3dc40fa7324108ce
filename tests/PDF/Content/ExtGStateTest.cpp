// ExtGState dictionaries applied to the element's graphics state, blend-mode
// names and the in-place repairs of the gs handling.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "PDF/Content/ElementBuilderImpl.h"
#include "PDF/Content/ExtGState.h"
#include "PDF/Content/GStateImpl.h"
#include "PDF/Content/ISoftMask.h"
#include "PDF/ElementTestUtil.h"
#include "SDF/DocIssueLog.h"
#include "SDF/Name.h"

namespace vqz::PDF {
namespace {

using testing::AddObj;
using testing::MakeStream;
using testing::Thrown;

class ExtGStateTest : public ::testing::Test {
protected:
    // Every test starts from a freshly reset element, so the values it sees come from its own
    // dictionaries or from the defaults.
    ExtGStateTest() { m_e.Reset(); }

    // Applies the dictionary written in `text` (an object of the document).
    SDF::Obj* Apply(const std::string& text) {
        // The dictionary is returned because handling it can rewrite it in place, which the repair
        // tests inspect. The state is not reset here, so successive calls build on each other.
        SDF::Obj* dict = AddObj(m_doc, text);
        EXPECT_TRUE(m_e.SetExtGState(dict));
        return dict;
    }

    const GStateImpl& State() const { return *m_e.GetGStateImpl(); }

    // Declared before the element so that it is destroyed after it: the element's state hands out
    // pointers to objects of this document.
    SDF::SDFDoc m_doc;
    ElementBuilderImpl m_e;
};

TEST_F(ExtGStateTest, EntriesTable) {
    struct Case {
        std::string dict;
        std::function<void(const GStateImpl&)> check;
    };
    // For /BM, the first known name of an array wins: [/Foo /Multiply /Screen] gives 2, Multiply.
    // Unknown names alone give 0, whereas a value that is no name, such as 3, gives 1. A numeric
    // /RI likewise falls back to 1.
    const std::vector<Case> cases = {
        {"<< /CA 1.7 /ca -0.5 >>",
         [](const GStateImpl& g) {
             // Opacities are clamped to the range 0 to 1.
             EXPECT_EQ(g.GetStrokeOpacity(), 1.0);
             EXPECT_EQ(g.GetFillOpacity(), 0.0);
         }},
        {"<< /OP true >>",
         [](const GStateImpl& g) {
             // /OP alone sets both overprint flags; a separate /op, as in the next case, decides
             // the fill flag.
             EXPECT_TRUE(g.GetStrokeOverprint());
             EXPECT_TRUE(g.GetFillOverprint());
         }},
        {"<< /OP true /op false >>",
         [](const GStateImpl& g) {
             EXPECT_TRUE(g.GetStrokeOverprint());
             EXPECT_FALSE(g.GetFillOverprint());
         }},
        {"<< /BM [/Foo /Multiply /Screen] >>",
         [](const GStateImpl& g) { EXPECT_EQ(g.GetBlendMode(), 2); }},
        {"<< /BM /Foo >>", [](const GStateImpl& g) { EXPECT_EQ(g.GetBlendMode(), 0); }},
        {"<< /BM /X >>", [](const GStateImpl& g) { EXPECT_EQ(g.GetBlendMode(), 0); }},
        {"<< /BM [/Foo /Bar] >>", [](const GStateImpl& g) { EXPECT_EQ(g.GetBlendMode(), 0); }},
        {"<< /BM 3 >>", [](const GStateImpl& g) { EXPECT_EQ(g.GetBlendMode(), 1); }},
        {"<< /TR /Identity /TR2 /Default >>",
         [](const GStateImpl& g) {
             // /TR2 takes precedence over /TR.
             ASSERT_NE(g.GetTransferFunction(), nullptr);
             EXPECT_STREQ(g.GetTransferFunction()->GetName(), "Default");
         }},
        {"<< /BG /A /BG2 /B /UCR2 /C /UCR /D /HT /E >>",
         [](const GStateImpl& g) {
             // The "2" keys win wherever they stand in the text: /UCR2 is written before /UCR
             // here, and its value C still prevails.
             EXPECT_STREQ(g.GetBlackGeneration()->GetName(), "B");
             EXPECT_STREQ(g.GetUndercolorRemoval()->GetName(), "C");
             EXPECT_STREQ(g.GetHalftone()->GetName(), "E");
         }},
        {"<< /SAx true /TKy false >>",
         [](const GStateImpl& g) {
             // Keys with an extra letter, SAx and TKy, are accepted as SA and TK.
             EXPECT_TRUE(g.GetStrokeAdjustment());
             EXPECT_FALSE(g.IsTextKnockout());
         }},
        {"<< /LW 3 /LC 1.7 /LJ 2 /ML 4 /D [[3 1] 2] /RI /Perceptual /OPM 1 /FL 2 /SM 0.3 /AIS true >>",
         [](const GStateImpl& g) {
             EXPECT_EQ(g.GetLineWidth(), 3);
             // The fraction is cut off, not rounded: 1.7 becomes 1.
             EXPECT_EQ(g.GetLineCap(), 1);
             EXPECT_EQ(g.GetLineJoin(), 2);
             EXPECT_EQ(g.GetMiterLimit(), 4);
             std::vector<double> dash;
             g.GetDashArray(dash);
             EXPECT_EQ(dash, (std::vector<double>{3, 1}));
             EXPECT_EQ(g.GetDashPhase(), 2);
             EXPECT_EQ(g.GetRenderingIntent(), 3);
             EXPECT_EQ(g.GetOverprintMode(), 1);
             EXPECT_EQ(g.GetFlatness(), 2);
             EXPECT_EQ(g.GetSmoothness(), 0.3);
             EXPECT_TRUE(g.GetAlphaIsShape());
         }},
        {"<< /RI 7 >>", [](const GStateImpl& g) { EXPECT_EQ(g.GetRenderingIntent(), 1); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dict);
        // Without the reset, an entry of one case would still be in force in the next and could
        // hide a failure.
        m_e.Reset();
        Apply(c.dict);
        c.check(State());
    }
}

TEST_F(ExtGStateTest, NoRepairAtLevelZero) {
    // The same kinds of entries are rewritten at higher levels, so this pins down that level 0
    // leaves the dictionary as read.
    SDF::Obj* dict = Apply("<< /BM /Foo /TR /Default >>");
    EXPECT_STREQ(dict->FindObj("BM")->GetName(), "Foo");
    EXPECT_STREQ(dict->FindObj("TR")->GetName(), "Default");
}

TEST_F(ExtGStateTest, RepairLevelsRewriteTheDictionary) {
    m_doc.GetImpl().GetIssueLog().SetEnabled(true);
    m_doc.GetImpl().SetRepairLevel(1);
    // At level 1 the transfer function name is rewritten to Bad, but the unknown blend mode in the
    // array stays and issue 21021 is not logged.
    SDF::Obj* d1 = Apply("<< /BM [/Multiply /Foo] /TR /Default >>");
    EXPECT_EQ(State().GetBlendMode(), 2);
    EXPECT_STREQ(d1->FindObj("BM")->GetAt(1)->GetName(), "Foo");
    EXPECT_STREQ(d1->FindObj("TR")->GetName(), "Bad");
    EXPECT_FALSE(m_doc.GetImpl().GetIssueLog().IsSeen(21021));

    m_doc.GetImpl().SetRepairLevel(3);
    SDF::Obj* d2 = Apply("<< /BM /Foo >>");
    // The state keeps 0, the value for the unknown name as read, although the dictionary now says
    // Normal, which is mode 1.
    EXPECT_EQ(State().GetBlendMode(), 0);
    EXPECT_STREQ(d2->FindObj("BM")->GetName(), "Normal");
    EXPECT_TRUE(m_doc.GetImpl().GetIssueLog().IsSeen(21021));

    // Unknown names on both sides of the match are rewritten, so the repair goes on past Screen,
    // the entry that sets the mode.
    SDF::Obj* d3 = Apply("<< /BM [/Foo /Screen /Bar] >>");
    EXPECT_EQ(State().GetBlendMode(), 3);
    EXPECT_STREQ(d3->FindObj("BM")->GetAt(0)->GetName(), "Normal");
    EXPECT_STREQ(d3->FindObj("BM")->GetAt(2)->GetName(), "Normal");
}

TEST_F(ExtGStateTest, SoftMaskCapturesTheCtmAndNoneClearsIt) {
    SDF::Obj* group = MakeStream(m_doc, "<< /Group << /S /Transparency >> /BBox [0 0 1 1] >>", "");
    SDF::Obj* gs = AddObj(m_doc, "<< /SMask << /S /Luminosity >> >>");
    // The group is put in afterwards because the dictionary text cannot name a stream object made
    // at run time.
    gs->FindObj("SMask")->Put("G", group);
    // The matrix must be set before the gs is applied, since the mask captures the one in force at
    // that moment.
    m_e.ConcatMatrix(2, 0, 0, 2, 10, 0);
    m_e.SetExtGState(gs);
    ASSERT_NE(State().GetSoftMask(), nullptr);
    EXPECT_EQ(m_e.GetGStateImpl()->GetSoftMaskMatrix(), Common::Matrix2D(2, 0, 0, 2, 10, 0));

    Apply("<< /SMask /None >>");
    EXPECT_EQ(State().GetSoftMask(), nullptr);
    // The mask matrix returns to identity even though the element's own matrix is still scaled.
    EXPECT_EQ(m_e.GetGStateImpl()->GetSoftMaskMatrix(), Common::Matrix2D());
}

TEST_F(ExtGStateTest, FontEntrySetsFontAndSize) {
    SDF::Obj* font = AddObj(m_doc, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica "
                                        "/FirstChar 32 /Widths [278] >>");
    // The null holds the place of the font until Replace fills index 0.
    SDF::Obj* gs = AddObj(m_doc, "<< /Font [null 9] >>");
    gs->FindObj("Font")->Replace(0, font->GetOwner());
    m_e.SetExtGState(gs);
    EXPECT_TRUE(State().GetFont().IsValid());
    EXPECT_EQ(State().GetFontSize(), 9);
}

TEST_F(ExtGStateTest, WrongKindThrowsAfterEarlierEntries) {
    // Keys apply in sorted order: CA comes before LW.
    SDF::Obj* dict = AddObj(m_doc, "<< /CA 0.5 /LW /Thick >>");
    const auto e = Thrown([&] { m_e.SetExtGState(dict); });
    // Thrown reports "no exception" when nothing was thrown, so this requires an exception without
    // fixing its wording.
    EXPECT_NE(e.GetMessage(), "no exception");
    // There is no rollback: entries applied before the failing one stay in force.
    EXPECT_EQ(State().GetStrokeOpacity(), 0.5);
}

TEST(BlendModeFromName, Names) {
    // The position in this array is the expected mode number, so the order matters.
    const char* names[] = {"Compatible", "Normal",    "Multiply",   "Screen",    "Difference",
                           "Darken",     "Lighten",   "ColorDodge", "ColorBurn", "Exclusion",
                           "HardLight",  "Overlay",   "SoftLight",  "Luminosity", "Hue",
                           "Saturation", "Color"};
    for (int i = 0; i < 17; ++i)
        EXPECT_EQ(BlendModeFromName(names[i]), i) << names[i];
    // Null, empty, partial and wrongly cased names all give -1; "H" matches neither HardLight nor
    // Hue.
    EXPECT_EQ(BlendModeFromName(nullptr), -1);
    EXPECT_EQ(BlendModeFromName(""), -1);
    EXPECT_EQ(BlendModeFromName("H"), -1);
    EXPECT_EQ(BlendModeFromName("multiply"), -1);
}

} // namespace
} // namespace vqz::PDF
