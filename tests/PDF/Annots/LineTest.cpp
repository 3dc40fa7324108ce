// Line annotations: the line endings point by point, captions, leader lines
// and the checks on /L.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "Common/Exception.h"
#include "PDF/Annots/AnnotDocTest.h"
#include "PDF/Annots/Line.h"
#include "PDF/Annots/LineEnding.h"
#include "PDF/CaughtException.h"
#include "PDF/Content/ElementBuilder.h"
#include "PDF/Content/ElementWriterImpl.h"
#include "PDF/Folian.h"
#include "SDF/Obj.h"

namespace vqz {
namespace PDF {
namespace {

// The suite-wide setup runs once before the first test, so every test here finds the library
// initialized.
class LineTest : public testing::AnnotDocTest {
protected:
    // Captions create a standard font.
    static void SetUpTestSuite() { Folian::Initialize(); }
};

// The operand pairs of every `op` in the content, in order.
std::vector<PointD> Operands(const std::string& content, const std::string& op) {
    // Tokens are split at white space only, so the words of a shown text become tokens as well;
    // one that equals the operator would be taken for it.
    std::istringstream in(content);
    std::vector<std::string> tokens;
    for (std::string t; in >> t;)
        tokens.push_back(t);
    std::vector<PointD> points;
    // Starting at 2 keeps both look-backs inside the vector. For an operator with more operands,
    // such as Tm with six, the pair is the last two, which are the translation.
    for (size_t i = 2; i < tokens.size(); ++i)
        if (tokens[i] == op)
            points.push_back({std::stod(tokens[i - 2]), std::stod(tokens[i - 1])});
    return points;
}

// The order of the points is ignored. The tolerance of 1e-3 leaves room for numbers rounded when
// they were written as text.
bool HasPoint(const std::vector<PointD>& points, double x, double y) {
    for (const PointD& p : points)
        if (std::fabs(p.x - x) < 1e-3 && std::fabs(p.y - y) < 1e-3)
            return true;
    return false;
}

TEST_F(LineTest, EndingPointsPerStyle) {
    // The piece (0, 0) -> (100, 0), width 1: shapes 7 long at the end.
    using E = Annots::LineEnding;
    const double t = 100 - 7 * std::cos(M_PI / 6);  // the arrow's base, 93.938
    const double b = 7 / 1.5;                        // the butt's half-length
    struct Case {
        E style;
        std::vector<double> points;  // after the start (0, 0)
        bool filled;
    };
    // The first pair is where the line itself stops. Filled shapes make it stop at their back, 93
    // for the square and 100 - 9.899 = 90.101 for the diamond, while the open arrow, butt and
    // slash let it run to 100. The slash is the butt turned: its first end is at (100 + 2.333,
    // -4.041).
    const std::vector<Case> cases = {
        {E::e_Square, {93, 0, 93, -3.5, 100, -3.5, 100, 3.5, 93, 3.5, 93, 0}, true},
        {E::e_Diamond,
         {100 - 7 * std::sqrt(2.0), 0, 100 - 3.5 * std::sqrt(2.0), 3.5 * std::sqrt(2.0), 100, 0,
          100 - 3.5 * std::sqrt(2.0), -3.5 * std::sqrt(2.0), 100 - 7 * std::sqrt(2.0), 0},
         true},
        {E::e_OpenArrow, {100, 0, t, -3.5, 100, 0, t, 3.5}, false},
        {E::e_ClosedArrow, {t, 0, t, -3.5, 100, 0, t, 3.5, t, 0}, true},
        {E::e_Butt, {100, 0, 100, -b, 100, b}, false},
        {E::e_ROpenArrow, {t, 0, 100, 3.5, t, 0, 100, -3.5}, false},
        {E::e_RClosedArrow, {t, 0, 100, 3.5, 100, -3.5, t, 0}, true},
        {E::e_Slash,
         {100, 0, 100 + b * std::cos(-M_PI / 3), b * std::sin(-M_PI / 3),
          100 + b * std::cos(2 * M_PI / 3), b * std::sin(2 * M_PI / 3)},
         false},
        {E::e_None, {100, 0}, false},
        {E::e_Unknown, {100, 0}, false},
    };
    // The dictionary is not needed; the call is made for the document in m_doc, which the writers
    // below use.
    Make("/Subtype /Line");
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.style));
        ElementWriterImpl writer;
        writer.BeginNewStream(m_doc->GetSDFDoc());
        ElementBuilder builder;
        const Rect box =
            Annots::WriteLineEnding({0, 0}, {100, 0}, 1, c.style, builder, writer, true);
        // The builder still holds the path it made last, so the geometry can be read from there
        // without parsing the content.
        const Element& e = builder.GetImpl();
        // The count is of numbers, not of points, and the 2 extra ones are the start (0, 0). It is
        // asserted because the loop below reads that many.
        ASSERT_EQ(e.GetPathPointCount(), static_cast<int>(c.points.size()) + 2);
        const double* p = e.GetPathPoints();
        EXPECT_EQ(p[0], 0);
        EXPECT_EQ(p[1], 0);
        for (size_t i = 0; i < c.points.size(); ++i)
            EXPECT_NEAR(p[i + 2], c.points[i], 1e-4) << "number " << i;
        EXPECT_TRUE(e.IsStroked());
        // The last argument of WriteLineEnding was true, yet open shapes stay unfilled: filling
        // needs both the flag and a closed style.
        EXPECT_EQ(e.IsFilled(), c.filled);
        EXPECT_GE(box.x2, 100);
        writer.End();
    }

    // The circle (radius 4) is written after the piece up to its far side;
    // it ignores the limit of 0.7 of a short piece.
    ElementWriterImpl writer;
    writer.BeginNewStream(m_doc->GetSDFDoc());
    ElementBuilder builder;
    const Rect box =
        Annots::WriteLineEnding({95, 0}, {100, 0}, 1, E::e_Circle, builder, writer, false);
    const Element& e = builder.GetImpl();
    // The circle starts at its right-hand point, which is the end of the line. It reaches back 8
    // to x = 92, and half the width makes that 91.5; upwards it is 4 + 0.5 = 4.5. Limited to 0.7
    // of this piece, a shape would be only 3.5 long.
    EXPECT_NEAR(e.GetPathPoints()[0], 100, 1e-9);
    EXPECT_LE(box.x1, 91.5);
    EXPECT_GE(box.y2, 4.5);
    EXPECT_FALSE(e.IsFilled());
    writer.End();
}

TEST_F(LineTest, Captions) {
    // "Hi" is 11.328 wide at 12 points: inline, the line breaks around it
    // with 1.5 to spare on each side.
    SDF::Obj* dict = Make("/Subtype /Line /Rect [0 0 200 20] /L [0 10 200 10] /C [0]"
                          " /Cap true /Contents (Hi)");
    Annot::RefreshAppearance(dict, true);
    std::string content = Content(dict);
    // rfind with position 0 is a test for the beginning of the content, so the saved graphics
    // state must come first.
    EXPECT_EQ(content.rfind("q ", 0), 0u) << content;
    EXPECT_NE(content.find("(Hi) Tj ET Q"), std::string::npos) << content;
    std::vector<PointD> moves = Operands(content, "m");
    // The gap is 11.328 + 3 = 14.328 wide and centred on 100. The two pieces therefore start at
    // 92.836 and 107.164 and run outwards.
    EXPECT_TRUE(HasPoint(moves, 100 - (11.328 + 3) / 2, 10)) << content;
    EXPECT_TRUE(HasPoint(moves, 100 + (11.328 + 3) / 2, 10)) << content;

    // On top: the baseline 4 above the line (and /CO's offsets), the line
    // whole.
    dict = Make("/Subtype /Line /Rect [0 0 200 20] /L [0 10 200 10] /C [0]"
                " /Cap true /CP /Top /CO [5 2] /Contents (Hi)");
    Annot::RefreshAppearance(dict, true);
    content = Content(dict);
    moves = Operands(content, "m");
    // With nothing to leave room for, both halves start at the middle, x = 100.
    EXPECT_TRUE(HasPoint(moves, 100, 10)) << content;
    const std::vector<PointD> origin = Operands(content, "Tm");
    ASSERT_EQ(origin.size(), 1u) << content;
    // The text is centred and then shifted by /CO: 100 - 5.664 + 5 = 99.336. The height is 10 for
    // the line, 4 above it and 2 from /CO, in all 16.
    EXPECT_NEAR(origin[0].x, 100 - 11.328 / 2 + 5, 1e-3);
    EXPECT_NEAR(origin[0].y, 16, 1e-3);
    // The rectangle grows to the text.
    EXPECT_GT(Rect4(dict)[3], 20);

    // A caption longer than the line: both pieces have no length.
    dict = Make("/Subtype /Line /Rect [0 0 10 20] /L [0 10 5 10] /C [0] /Cap true"
                " /Contents (Hello world)");
    Annot::RefreshAppearance(dict, true);
    moves = Operands(Content(dict), "m");
    // The gap would reach past both ends, so each piece starts at its own end point, 0 or 5,
    // instead of beyond it.
    EXPECT_TRUE(HasPoint(moves, 0, 10));
    EXPECT_TRUE(HasPoint(moves, 5, 10));

    struct Case {
        const char* entries;
        int position;
        double h, v;
    };
    // Only /Top gives position 1; a missing or unknown /CP such as /Middle counts as inline, 0. A
    // /CO with one number sets the horizontal offset and leaves the vertical one at 0.
    for (const Case& c : {Case{"", 0, 0, 0}, Case{"/CP /Middle /CO [5]", 0, 5, 0},
                          Case{"/CP /Inline /CO [1 2]", 0, 1, 2}, Case{"/CP /Top", 1, 0, 0}}) {
        Annots::Line line(Make(std::string("/Subtype /Line /L [0 0 1 1] ") + c.entries));
        EXPECT_EQ(line.GetCaptionPosition(), c.position) << c.entries;
        EXPECT_EQ(line.GetTextHOffset(), c.h) << c.entries;
        EXPECT_EQ(line.GetTextVOffset(), c.v) << c.entries;
    }
}

TEST_F(LineTest, LeaderLines) {
    // Leader lines reach /LL to the right of the direction, moved out by /LLO.
    SDF::Obj* dict = Make("/Subtype /Line /Rect [0 0 100 10] /L [0 0 100 0] /C [0] /LL 10");
    Annot::RefreshAppearance(dict, true);
    std::string content = Content(dict);
    // The line points along +x, so its right is downwards and a leader line starts at y = -10. It
    // is drawn back up to the end point on /L, as the l at (100, 0) shows.
    EXPECT_TRUE(HasPoint(Operands(content, "m"), 0, -10)) << content;
    EXPECT_TRUE(HasPoint(Operands(content, "m"), 100, -10)) << content;
    EXPECT_TRUE(HasPoint(Operands(content, "l"), 100, 0)) << content;
    // The leader lines reach down to -10 and half the width of 1 adds 0.5, so /Rect has to grow to
    // there.
    EXPECT_LE(Rect4(dict)[1], -10.5);

    dict = Make("/Subtype /Line /Rect [0 0 100 10] /L [0 0 100 0] /C [0] /LL 10 /LLO 5 /LLE 2");
    Annot::RefreshAppearance(dict, true);
    content = Content(dict);
    // /LLO shifts the leader lines outwards along the line, from 0 to -5 and from 100 to 105. /LLE
    // carries them 2 past the height of /L, so they end at y = 2.
    EXPECT_TRUE(HasPoint(Operands(content, "m"), -5, -10)) << content;
    EXPECT_TRUE(HasPoint(Operands(content, "l"), -5, 2)) << content;
    EXPECT_TRUE(HasPoint(Operands(content, "m"), 105, -10)) << content;
}

TEST_F(LineTest, ShortLEntriesAreRefused) {
    const std::string bad = "Line annotation does not have a correct L entry, which is required.";
    // Both arrays hold a start point but no whole end point, and that is the case which is
    // refused.
    for (const char* l : {"[1 2 3]", "[1 2]"}) {
        SDF::Obj* dict = Make(std::string("/Subtype /Line /Rect [0 0 9 9] /C [0] /L ") + l);
        Annots::Line line(dict);
        EXPECT_EQ(testing::CaughtException([&] { line.GetEndPoint(); }).message, bad) << l;
        EXPECT_EQ(testing::CaughtException([&] { line.SetEndPoint({4, 4}); }).message, bad) << l;
        // The refused SetEndPoint must not leave a half-changed /L, so the array still has its old
        // number of entries.
        EXPECT_EQ(Rect4(dict, "L").size(), std::string(l) == "[1 2]" ? 2u : 3u);
        EXPECT_THROW(Annot::RefreshAppearance(dict, true), Common::Exception);
        // The exception comes before any appearance is stored in the annotation.
        EXPECT_EQ(Annot(dict).GetAppearance(), nullptr);
    }
    // Without a start point /L is made anew.
    SDF::Obj* dict = Make("/Subtype /Line /Rect [0 0 9 9] /L [1]");
    // One number is not even a start point, so the 1 is dropped and the start becomes (0, 0),
    // where [1 2] above made the same call throw.
    Annots::Line(dict).SetEndPoint({4, 5});
    EXPECT_EQ(Rect4(dict, "L"), std::vector<double>({0, 0, 4, 5}));
}

} // namespace
} // namespace PDF
} // namespace vqz
