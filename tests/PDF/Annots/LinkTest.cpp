// Link annotations: quadrilaterals, moving and resizing, the generated
// border, and the entries a viewer reads.
#include "PDF/Annots/Link.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Common/Exception.h"
#include "Filters/FilterTestUtil.h"
#include "PDF/CaughtException.h"
#include "PDF/Content/ContentTestUtil.h"
#include "PDF/PDFDoc.h"
#include "SDF/Indirect.h"
#include "SDF/Obj.h"
#include "SDF/SDFDoc.h"

namespace vqz {
namespace PDF {
namespace {

using Annots::Link;

class LinkTest : public ::testing::Test {
protected:
    SDF::Obj* Make(const std::string& entries) {
        // The annotation is an object of its own and is fetched by its number, so it need not be
        // listed on the page.
        testing::ContentDoc d;
        const int number = d.Object("<< /Subtype /Link " + entries + " >>");
        d.Page("");
        // The document stays open in m_doc because the returned object comes from it.
        m_doc = d.Open();
        return m_doc->GetSDFDoc().GetObj(number);
    }
    // A missing key gives an empty vector, the same as an empty array; tests that must tell them
    // apart look at the entry itself.
    static std::vector<double> Numbers(SDF::Obj* dict, const char* key) {
        std::vector<double> v;
        SDF::Obj* a = dict->FindObj(key);
        for (size_t i = 0; a && i < a->Size(); ++i)
            v.push_back(a->GetAt(i)->GetNumber());
        return v;
    }
    // Eight plain numbers let a quadrilateral be compared with == and printed by gtest.
    static std::vector<double> Flat(const Link::Quad& q) {
        return {q[0].x, q[0].y, q[1].x, q[1].y, q[2].x, q[2].y, q[3].x, q[3].y};
    }
    // No appearance gives an empty string. Line ends become spaces so that a search for several
    // operators in a row matches wherever the lines break.
    static std::string Content(SDF::Obj* dict) {
        SDF::Obj* stream = Annot(dict).GetAppearance();
        if (!stream)
            return "";
        std::string text;
        for (char c : test::ReadAll(*stream->GetDecodedStream())) {
            if (c == '\r' || c == '\n')
                c = ' ';
            text += c;
        }
        return text;
    }

    // The document of the latest Make call; the next call replaces it and destroys the one before.
    std::unique_ptr<PDFDoc> m_doc;
};

TEST_F(LinkTest, QuadrilateralTable) {
    struct Case {
        const char* entries;
        int32_t count;
        int32_t index;
        std::vector<double> quad;  // empty: "index out of bounds."
    };
    // Without a usable /QuadPoints array the rectangle stands in, its corners put in order and
    // inset by half the border: 1 for a width of 2, 0.5 for the default width of 1. The array of
    // three numbers counts 0 quadrilaterals, yet index 0 still yields the rectangle. Twelve
    // numbers hold one whole quadrilateral, so index 1 is refused, as is -1.
    const std::vector<Case> cases = {
        // The rectangle inset by half the border, whatever the index.
        {"/Rect [0 0 100 20] /Border [0 0 2]", 1, 5, {1, 1, 99, 1, 99, 19, 1, 19}},
        {"/Rect [100 20 0 0] /QuadPoints 7", 1, 0, {0.5, 0.5, 99.5, 0.5, 99.5, 19.5, 0.5, 19.5}},
        {"/Rect [0 0 100 20] /QuadPoints [1 2 3]", 0, 0, {0.5, 0.5, 99.5, 0.5, 99.5, 19.5, 0.5, 19.5}},
        // Points as given, in the order given.
        {"/QuadPoints [1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16]", 2, 1,
         {9, 10, 11, 12, 13, 14, 15, 16}},
        {"/QuadPoints [1 2 3 4 5 6 7 8 9 10 11 12]", 1, 1, {}},
        {"/QuadPoints [1 2 3 4 5 6 7 8]", 1, -1, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entries);
        const Link link(Make(c.entries));
        EXPECT_EQ(link.GetQuadPointCount(), c.count);
        // An empty quad marks the rows that must throw, so the call is made inside CaughtException
        // there and directly in the other rows.
        if (c.quad.empty()) {
            const testing::Caught e = testing::CaughtException([&] { link.GetQuadPoint(c.index); });
            EXPECT_EQ(e.message, "index out of bounds.");
        } else {
            EXPECT_EQ(Flat(link.GetQuadPoint(c.index)), c.quad);
        }
    }
    const testing::Caught invalid = testing::CaughtException([] { Link(nullptr).GetQuadPointCount(); });
    EXPECT_EQ(invalid.message, "Operation on invalid object");
    // The reported function shows that a Link can be built on null and that the first use is what
    // throws.
    EXPECT_EQ(invalid.function, "vqz::PDF::Annots::Link::GetQuadPointCount");
}

TEST_F(LinkTest, SetQuadPointPadsWithZeros) {
    SDF::Obj* dict = Make("/Rect [0 0 10 10]");
    Link link(dict);
    // Index 2 needs quadrilaterals 0 and 1 in front of it; these are filled in as 2 * 8 = 16
    // zeros, and the count becomes 3.
    link.SetQuadPoint(2, {{{1, 2}, {3, 4}, {5, 6}, {7, 8}}});
    std::vector<double> expected(16, 0.0);
    for (double v : {1, 2, 3, 4, 5, 6, 7, 8})
        expected.push_back(v);
    EXPECT_EQ(Numbers(dict, "QuadPoints"), expected);
    EXPECT_EQ(link.GetQuadPointCount(), 3);
}

TEST_F(LinkTest, ResizingScalesQuadrilaterals) {
    // Without a border, doubling the width doubles every distance from the left edge.
    SDF::Obj* dict = Make("/Rect [10 0 60 20] /Border [0 0 0] /QuadPoints [10 0 20 0 20 10 60 20]");
    // Each x becomes 10 + (x - 10) * 2, so 20 turns into 30 and 60 into 110. The height is
    // unchanged, and so are the y values.
    Link(dict).ChangeRectImpl(Rect(10, 0, 110, 20));
    EXPECT_EQ(Numbers(dict, "QuadPoints"), (std::vector<double>{10, 0, 30, 0, 30, 10, 110, 20}));
    EXPECT_EQ(Numbers(dict, "Rect"), (std::vector<double>{10, 0, 110, 20}));

    // A border as wide as the new rectangle is dropped.
    dict = Make("/Rect [0 0 100 20] /Border [0 0 4] /QuadPoints [2 2 98 2 98 18 2 18]");
    Link(dict).ChangeRectImpl(Rect(0, 0, 3, 20));
    EXPECT_EQ(Link(dict).GetBorderStyle().width, 0);
    // Once the 4 wide border is gone there is no inset, and x scales by 3 / 100. The product is
    // written out because the comparison is exact.
    EXPECT_EQ(Numbers(dict, "QuadPoints")[2], 98 * 0.03);

    // An old rectangle without width maps onto the new corner, never to NaN.
    dict = Make("/Rect [5 0 5 20] /Border [0 0 0] /QuadPoints [5 0 5 0 5 20 5 20]");
    // The old width is 0, so a plain scale would divide 0 by 0. All x values go to the new left
    // edge, 0, while y is still scaled normally, here by 1.
    Link(dict).ChangeRectImpl(Rect(0, 0, 10, 20));
    EXPECT_EQ(Numbers(dict, "QuadPoints"), (std::vector<double>{0, 0, 0, 0, 0, 20, 0, 20}));

    // Without /QuadPoints only the rectangle moves.
    dict = Make("/Rect [0 0 10 10]");
    Link(dict).ChangeRectImpl(Rect(1, 1, 5, 5));
    // Resizing must not create the entry, otherwise the link would stop following its rectangle.
    EXPECT_EQ(dict->FindObj("QuadPoints"), nullptr);
    EXPECT_EQ(Numbers(dict, "Rect"), (std::vector<double>{1, 1, 5, 5}));
}

TEST_F(LinkTest, BorderAppearance) {
    // Underline: one closed segment per quadrilateral, from point 0 to point 1.
    SDF::Obj* dict = Make("/Rect [0 0 100 40] /C [1 0 0] /BS << /W 2 /S /U >> "
                          "/QuadPoints [0 0 50 0 50 10 0 10 0 20 80 20 80 30 0 30]");
    Annot::RefreshAppearance(dict, true);
    const std::string underline = Content(dict);
    // The first two points of each quadrilateral give the segment. The upper corners must not
    // appear, which the search for 50 10 l checks.
    EXPECT_NE(underline.find("0 0 m 50 0 l h"), std::string::npos) << underline;
    EXPECT_NE(underline.find("0 20 m 80 20 l h"), std::string::npos) << underline;
    EXPECT_EQ(underline.find("50 10 l"), std::string::npos) << underline;
    EXPECT_NE(underline.find("1 0 0 RG"), std::string::npos) << underline;
    EXPECT_NE(underline.find("2 w"), std::string::npos) << underline;
    // The lines stick out by half the border: the rectangle grows.
    EXPECT_EQ(Numbers(dict, "Rect"), (std::vector<double>{-1, -1, 100, 40}));

    // Other styles outline the whole quadrilateral, dashed when asked.
    dict = Make("/Rect [0 0 100 20] /BS << /W 1 /S /D /D [3 2] >>");
    Annot::RefreshAppearance(dict, true);
    const std::string box = Content(dict);
    // No /QuadPoints here, so the outline is the rectangle inset by half the width of 1.
    EXPECT_NE(box.find("0.5 0.5 m 99.5 0.5 l 99.5 19.5 l 0.5 19.5 l h"), std::string::npos) << box;
    EXPECT_NE(box.find("[3 2 ] 0 d"), std::string::npos) << box;
    EXPECT_EQ(box.find("0 0 m"), std::string::npos) << box;
    // The inset keeps the whole stroke inside the rectangle, so unlike the underline above this
    // border does not make /Rect grow, and /BBox equals it.
    EXPECT_EQ(Numbers(dict, "Rect"), (std::vector<double>{0, 0, 100, 20}));
    EXPECT_EQ(Numbers(Annot(dict).GetAppearance(), "BBox"), (std::vector<double>{0, 0, 100, 20}));

    // No border, or a transparent colour: nothing is generated.
    for (const char* entries : {"/Rect [0 0 10 10] /Border [0 0 0]", "/Rect [0 0 10 10] /C []"}) {
        // The first entry has a border of width 0; in the second, /C is an empty array, which
        // means no colour.
        dict = Make(entries);
        Annot::RefreshAppearance(dict, true);
        // The key itself must be missing; an empty appearance would not do.
        EXPECT_EQ(dict->FindObj("AP"), nullptr) << entries;
    }
}

TEST_F(LinkTest, ActionDestinationAndHighlighting) {
    SDF::Obj* dict = Make("/A << /S /URI /URI (http://example.org) >> /Dest [3 0 R /Fit] /H /O");
    const Link link(dict);
    ASSERT_NE(link.GetAction(), nullptr);
    EXPECT_STREQ(link.GetAction()->FindObj("S")->GetName(), "URI");
    ASSERT_NE(link.GetDestination(), nullptr);
    // The reference 3 0 R is a single element, so the array has two.
    EXPECT_EQ(link.GetDestination()->Size(), 2u);
    EXPECT_EQ(link.GetHighlightingMode(), Link::e_outline);
    struct Case {
        const char* entries;
        Link::HighlightingMode mode;
    };
    // An unknown name and a value that is no name both fall back to invert. The last case also has
    // an /A that is not a dictionary, which reads as no action.
    for (const Case& c : {Case{"/H /N", Link::e_none}, Case{"/H /P", Link::e_push},
                          Case{"/H /I", Link::e_invert}, Case{"/H /Q", Link::e_invert},
                          Case{"/H 1 /A 2", Link::e_invert}}) {
        const Link other(Make(c.entries));
        EXPECT_EQ(other.GetHighlightingMode(), c.mode) << c.entries;
        EXPECT_EQ(other.GetAction(), nullptr);
        EXPECT_EQ(other.GetDestination(), nullptr);
    }
    // The cast succeeds only if the subtype name leads to a Link and not to a plain Annot.
    EXPECT_NE(dynamic_cast<Link*>(Annot::CreateFromSubtypeName("Link", dict).get()), nullptr);
}

} // namespace
} // namespace PDF
} // namespace vqz
