/*
 * Checks how a pattern colour classifies a parsed PDF pattern dictionary and which queries each
 * kind answers. The type is settled at construction, where missing required keys already throw,
 * while tiling entries are looked up in the dictionary at each call. The parsed object therefore
 * has to stay alive as long as the colour made from it, and each test holds it in a local for
 * that. Queries that don't fit the type throw, and the tests compare the exception's text fields.
 */
#include <string>

#include <gtest/gtest.h>

#include "PDF/Content/PatternColor.h"
#include "PDF/Function/FunctionTestUtil.h"

namespace vqz::PDF::testing {
namespace {

const char* kShadingPattern =
    "<< /PatternType 2 /Shading << /ShadingType 2 /ColorSpace /DeviceGray /Function /Identity "
    ">> /Matrix [2 0 0 3 10 20] >>";

TEST(PatternColorTest, KindsOfPatternObjects) {
    // A /PatternType of 2.7 is taken as 2, so the number is cut down and not rounded to 3. An
    // unknown pattern or paint type ends as e_null without an error.
    struct {
        const char* text;
        PatternColor::Type type;
    } cases[] = {
        {"<< /PatternType 1 /PaintType 2 >>", PatternColor::e_uncolored_tiling_pattern},
        {"<< /PatternType 1 /PaintType 1 >>", PatternColor::e_colored_tiling_pattern},
        {"<< /PatternType 1 /PaintType 3 >>", PatternColor::e_null},
        {"<< /PatternType 2.7 /Shading << /ShadingType 4 /ColorSpace /DeviceGray >> >>",
         PatternColor::e_shading},
        {"<< /PatternType 3 >>", PatternColor::e_null},
        {"<< /Type /Pattern >>", PatternColor::e_null},
    };
    for (const auto& c : cases) {
        auto obj = ParseObj(c.text);
        PatternColor color(obj.get(), 2);
        EXPECT_EQ(color.GetType(), c.type) << c.text;
        EXPECT_EQ(color.GetLevelIndex(), 2);
        // Validity depends on having an object, not on a known type: /PatternType 3 yields e_null
        // and is still valid, while the null object below is not.
        EXPECT_TRUE(color.IsValid());
    }
    PatternColor initial(nullptr, -1);
    EXPECT_EQ(initial.GetType(), PatternColor::e_null);
    EXPECT_FALSE(initial.IsValid());
    EXPECT_TRUE(initial.GetMatrix().IsIdentity());

    // Required keys are read while the colour is built.
    for (const char* text : {"<< /PatternType 1 >>", "<< /PatternType 2 >>"}) {
        auto obj = ParseObj(text);
        const Caught e = CaughtException([&] { PatternColor color(obj.get(), 0); });
        // Searching backwards from position 0 can only match at the start, so this tests for a
        // prefix and leaves the name of the missing key open.
        EXPECT_EQ(e.message.rfind("The dictionary does not contain required key: ", 0), 0u)
            << text;
    }
}

TEST(PatternColorTest, TilingQueries) {
    auto obj = ParseObj("<< /PatternType 1 /PaintType 1 /TilingType 3 /BBox [0 0 8 9] "
                        "/XStep 8 /YStep 9.5 >>");
    PatternColor tiling(obj.get(), 0);
    // The dictionary counts tiling types from 1 and the getter from 0, so 3 reads as 2.
    EXPECT_EQ(tiling.GetTilingType(), 2);
    const Rect box = tiling.GetBBox();
    EXPECT_EQ(box.x2, 8);
    EXPECT_EQ(box.y2, 9);
    EXPECT_EQ(tiling.GetXStep(), 8);
    EXPECT_EQ(tiling.GetYStep(), 9.5);
    EXPECT_TRUE(tiling.GetMatrix().IsIdentity());
    const Caught e = CaughtException([&] { tiling.GetShading(); });
    EXPECT_EQ(e.message, "GetShading() can't be applied to this type of pattern.");
    EXPECT_EQ(e.condition, "m_type == e_shading");

    // Read on every call: a changed entry shows at once.
    obj->PutNumber("TilingType", 1);
    EXPECT_EQ(tiling.GetTilingType(), 0);
    obj->Erase("XStep");
    EXPECT_EQ(CaughtException([&] { tiling.GetXStep(); }).message,
              "The dictionary does not contain required key: XStep");
}

TEST(PatternColorTest, ShadingPatternsShareTheirShading) {
    auto obj = ParseObj(kShadingPattern);
    PatternColor color(obj.get(), 1);
    EXPECT_EQ(color.GetShading()->GetType(), Shd::ShadingImpl::e_axial_shading);
    const Common::Matrix2D m = color.GetMatrix();
    EXPECT_EQ(m, Common::Matrix2D(2, 0, 0, 3, 10, 20));

    PatternColor copy(color);
    PatternColor assigned(nullptr, -1);
    assigned = color;
    // Equal implementation pointers show that copying and assigning share one shading and don't
    // build another.
    EXPECT_EQ(copy.GetShading().GetImpl(), color.GetShading().GetImpl());
    EXPECT_EQ(assigned.GetShading().GetImpl(), color.GetShading().GetImpl());
    EXPECT_EQ(assigned.GetLevelIndex(), 1);
    assigned = assigned;
    EXPECT_EQ(assigned.GetType(), PatternColor::e_shading);

    const Caught tt = CaughtException([&] { color.GetTilingType(); });
    EXPECT_EQ(tt.message, "GetTilingType() can't be applied to this type of pattern.");
    EXPECT_EQ(tt.function, "vqz::PDF::PatternColor::GetTilingType");
    const Caught xs = CaughtException([&] { color.GetXStep(); });
    EXPECT_EQ(xs.message, "GetXStep() can't be applied to this type of pattern.");
    EXPECT_EQ(xs.function, "vqz::PDF::PatternColor::GetXStep");
    EXPECT_EQ(xs.condition,
              "m_type == e_colored_tiling_pattern || m_type == e_uncolored_tiling_pattern");
}

} // namespace
} // namespace vqz::PDF::testing
