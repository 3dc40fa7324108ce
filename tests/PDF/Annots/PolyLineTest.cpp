// Polyline and polygon annotations: vertices, the pieces of the appearance
// and moving the rectangle.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Common/Exception.h"
#include "PDF/Annots/AnnotDocTest.h"
#include "PDF/Annots/PolyLine.h"
#include "PDF/CaughtException.h"
#include "PDF/Content/ContentTestUtil.h"
#include "SDF/Obj.h"
#include "SDF/SDFDoc.h"

namespace vqz {
namespace PDF {
namespace {

using PolyLineTest = testing::AnnotDocTest;

size_t Count(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}

TEST_F(PolyLineTest, Vertices) {
    SDF::Obj* dict = Make("/Subtype /PolyLine /Rect [1 1 2 2] /C [0]");
    Annots::PolyLine line(dict);
    EXPECT_EQ(Rect4(dict, "Vertices"), std::vector<double>({0, 0}));
    EXPECT_EQ(Rect4(dict), std::vector<double>({0, 0, 2, 2}));
    EXPECT_EQ(line.GetVertexCount(), 1);
    Annot::RefreshAppearance(dict, true);
    EXPECT_EQ(Annot(dict).GetAppearance(), nullptr);
    line.SetVertex(3, {7, 8});
    EXPECT_EQ(Rect4(dict, "Vertices"), std::vector<double>({0, 0, 0, 0, 0, 0, 7, 8}));
    EXPECT_EQ(line.GetVertex(3).y, 8);
    EXPECT_EQ(testing::CaughtException([&] { line.GetVertex(4); }).message,
              "PolyLine::GetVertex(): vertex index out of bounds.");
    EXPECT_THROW(line.SetVertex(1u << 30, {0, 0}), Common::Exception);
    EXPECT_THROW(Annots::PolyLine(nullptr).GetVertexCount(), Common::Exception);
}

TEST_F(PolyLineTest, Pieces) {
    // Two vertices: two halves from the middle, the end one with its arrow.
    SDF::Obj* dict = Make("/Subtype /PolyLine /Rect [0 0 100 10] /C [0]"
                          " /Vertices [0 0 100 0] /LE [/None /OpenArrow]");
    Annot::RefreshAppearance(dict, true);
    std::string content = Content(dict);
    EXPECT_NE(content.find("50 0 m 0 0 l S"), std::string::npos) << content;
    EXPECT_NE(content.find("50 0 m 100 0 l 93.9"), std::string::npos) << content;

    // Three vertices: V1->V0 and V1->V2, no middle stretch; five: the middle
    // stretch V1->V2->V3 too, stroked and not filled.
    struct Case {
        const char* vertices;
        std::vector<std::string> parts;
        size_t paths;
    };
    for (const Case& c :
         {Case{"[0 0 10 10 20 0]", {"10 10 m 0 0 l S", "10 10 m 20 0 l S"}, 2},
          Case{"[0 0 10 10 20 0 30 10 40 0]",
               {"10 10 m 0 0 l S", "30 10 m 40 0 l S", "10 10 m 20 0 l 30 10 l S"},
               3}}) {
        dict = Make(std::string("/Subtype /PolyLine /Rect [0 0 1 1] /C [0] /IC [1 0 0]"
                                " /Vertices ") +
                    c.vertices);
        Annot::RefreshAppearance(dict, true);
        content = Content(dict);
        for (const std::string& part : c.parts)
            EXPECT_NE(content.find(part), std::string::npos) << part << " in " << content;
        EXPECT_EQ(Count(content, " m "), c.paths) << content;
        // The rectangle grows to the strokes.
        EXPECT_LE(Rect4(dict)[1], -0.5);
        EXPECT_GE(Rect4(dict)[2], c.paths == 2 ? 20.5 : 40.5);
    }
}

TEST_F(PolyLineTest, Polygons) {
    // Two vertices: out and back along one segment; filled with /IC.
    SDF::Obj* dict =
        Make("/Subtype /Polygon /Rect [0 0 1 1] /C [0] /IC [1 0 0] /Vertices [0 0 100 0]");
    Annot::RefreshAppearance(dict, true);
    std::string content = Content(dict);
    EXPECT_NE(content.find("0 0 m 100 0 l h B"), std::string::npos) << content;

    // An existing appearance stream is replaced by a new object.
    testing::ContentDoc d;
    const int old_stream = d.Stream("", "0 0 m");
    const int number = d.Object("<< /Subtype /Polygon /Rect [0 0 10 10] /C [0]"
                                " /Vertices [0 0 10 0 10 10] /AP << /N " +
                                std::to_string(old_stream) + " 0 R >> >>");
    d.Page("");
    m_doc = d.Open();
    dict = m_doc->GetSDFDoc().GetObj(number);
    Annot::RefreshAppearance(dict, true);
    SDF::Obj* stream = Annot(dict).GetAppearance();
    ASSERT_NE(stream, nullptr);
    EXPECT_NE(stream->GetObjNum(), static_cast<uint32_t>(old_stream));
    EXPECT_NE(Content(dict).find("10 10 l h S"), std::string::npos) << Content(dict);
}

TEST_F(PolyLineTest, ChangeRect) {
    // Vertices keep their place relative to the rectangles inset by half the
    // border width.
    SDF::Obj* dict = Make("/Subtype /PolyLine /Rect [0 0 100 100] /Border [0 0 2]"
                          " /Vertices [1 1 99 99]");
    Annots::PolyLine(dict).ChangeRectImpl(Rect(0, 0, 200, 200));
    const std::vector<double> v = Rect4(dict, "Vertices");
    ASSERT_EQ(v.size(), 4u);
    EXPECT_NEAR(v[0], 1, 1e-9);
    EXPECT_NEAR(v[2], 199, 1e-9);
    EXPECT_NEAR(v[3], 199, 1e-9);
    // A border wider than the new rectangle goes to 0.
    dict = Make("/Subtype /Polygon /Rect [0 0 100 100] /Border [0 0 4] /Vertices [0 0 100 100]");
    Annots::Polygon(dict).ChangeRectImpl(Rect(0, 0, 3, 50));
    EXPECT_EQ(Rect4(dict, "Border")[2], 0);
    EXPECT_EQ(Rect4(dict, "Vertices"), std::vector<double>({0, 0, 3, 50}));
    // Without vertices nothing moves.
    dict = Make("/Subtype /PolyLine /Rect [0 0 100 100] /Vertices []");
    Annots::PolyLine(dict).ChangeRectImpl(Rect(0, 0, 3, 50));
    EXPECT_EQ(Rect4(dict), std::vector<double>({0, 0, 100, 100}));
}

} // namespace
} // namespace PDF
} // namespace vqz
