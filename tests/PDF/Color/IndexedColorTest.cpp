// Indexed spaces: lookup tables from strings and streams, hival limits, rows.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "PDF/Color/ColorSpaceImpl.h"
#include "PDF/Color/ColorTestUtil.h"
#include "SDF/Obj.h"

namespace vqz::PDF {
namespace {

using namespace testing;

// A hex string of `bytes`.
std::string Hex(const std::vector<uint8_t>& bytes) {
    static const char* digits = "0123456789ABCDEF";
    std::string s = "<";
    for (uint8_t b : bytes) {
        s += digits[b >> 4];
        s += digits[b & 15];
    }
    return s + ">";
}

TEST(IndexedColor, LooksColoursUpInItsTable) {
    EngineKind none(2);
    SDF::SDFDoc doc;
    // hival 255 over RGB: entry i is (i, 255 - i, 7).
    std::vector<uint8_t> table;
    for (int i = 0; i < 256; ++i) {
        table.push_back(static_cast<uint8_t>(i));
        table.push_back(static_cast<uint8_t>(255 - i));
        table.push_back(7);
    }
    const ColorSpace full = SpaceOf(doc, "[/Indexed /DeviceRGB 255 " + Hex(table) + "]");
    ASSERT_EQ(full.GetType(), ColorSpace::e_indexed);
    EXPECT_EQ(full.GetHighVal(), 255);
    EXPECT_EQ(full.GetBaseCompNum(), 3);
    EXPECT_EQ(full.GetComponentNum(), 1);
    EXPECT_EQ(full.GetLookupTable()[765], 255);
    ExpectNear(Convert(full, e_to_rgb, {255}), {1, 0, 7 / 255.0}, 1e-12, "last entry");
    ExpectNear(Convert(full, e_to_rgb, {1.6}), {2 / 255.0, 253 / 255.0, 7 / 255.0}, 1e-12, "rounded");
    std::vector<double> low, range;
    full.InitComponentRanges(low, range);
    EXPECT_EQ(range, (std::vector<double>{255}));

    // hival 1: an index beyond it converts the base colour 0, 0, 0.
    const ColorSpace two = SpaceOf(doc, "[/I /DeviceRGB 1 <FF0000 00FF00>]");
    ExpectNear(Convert(two, e_to_rgb, {5}), {0, 0, 0}, 1e-12, "beyond hival");
    ExpectNear(Convert(two, e_to_cmyk, {1}), {1, 0, 1, 0}, 1e-12, "green ink");
    ColorValue kept({9, 9, 9, 9});
    two.GetBaseColor(2, kept);
    EXPECT_EQ(kept[0], 9);

    // Base Lab with a wide Range: byte 255 for a* is 127.
    const ColorSpace lab =
        SpaceOf(doc, "[/Indexed [/Lab << /WhitePoint [1 1 1] /Range [-128 127 -128 127] >>] 0 <80FF00>]");
    ColorValue base;
    lab.GetBaseColor(0, base);
    EXPECT_NEAR(base[0], 128 / 255.0 * 100, 1e-9);
    EXPECT_NEAR(base[1], 127, 1e-9);
    EXPECT_NEAR(base[2], -128, 1e-9);
}

TEST(IndexedColor, TablesAndTheirLimits) {
    SDF::SDFDoc doc;
    EXPECT_EQ(Thrown([&] { SpaceOf(doc, "[/Indexed /DeviceRGB 256 <00>]"); }).GetMessage(),
              "Indexed hival can be no greater than 255");
    EXPECT_THROW(SpaceOf(doc, "[/Indexed /DeviceRGB -1 <>]"), Common::Exception);
    const auto short_string = Thrown([&] { SpaceOf(doc, "[/Indexed /DeviceRGB 1 <0102030405>]"); });
    EXPECT_EQ(short_string.GetMessage(), "Lookup table string too short for Indexed ColorSpace");
    EXPECT_EQ(short_string.GetFunction(), "vqz::PDF::Color::Indexed::Init");
    EXPECT_THROW(SpaceOf(doc, "[/Indexed /Foo 1 <00>]"), Common::Exception);

    // A stream shorter than the table leaves the missing entries black.
    SDF::Obj* lookup = MakeStream(doc, "<< >>", std::string("\xFF\xFF\xFF\x80", 4));
    SDF::Obj* arr = AddObj(doc, "[/Indexed /DeviceRGB 2]");
    arr->PushBack(lookup);
    const ColorSpace short_stream(arr);
    EngineKind none(2);
    ExpectNear(Convert(short_stream, e_to_rgb, {0}), {1, 1, 1}, 1e-12, "white");
    ExpectNear(Convert(short_stream, e_to_rgb, {1}), {128 / 255.0, 0, 0}, 1e-12, "partial");
    ExpectNear(Convert(short_stream, e_to_rgb, {2}), {0, 0, 0}, 1e-12, "missing");
}

TEST(IndexedColor, Rows) {
    EngineKind none(2);
    SDF::SDFDoc doc;
    std::vector<uint8_t> table(101 * 3, 0);
    table[0] = 10, table[1] = 20, table[2] = 30;
    table[300] = 255;  // entry 100 is red
    const ColorSpace cs = SpaceOf(doc, "[/Indexed /DeviceRGB 100 " + Hex(table) + "]");
    // 200 is beyond hival: it repeats the pixel before it.
    EXPECT_EQ(ConvertRow(cs, e_to_rgb, {0, 200, 100}, 3),
              (std::vector<uint8_t>{10, 20, 30, 10, 20, 30, 255, 0, 0}));
    EXPECT_EQ(ConvertRow(cs, e_to_rgb, {200}, 1), (std::vector<uint8_t>{0, 0, 0}));
    EXPECT_EQ(ConvertRow(cs, e_to_cmyk, {100}, 1), (std::vector<uint8_t>{0, 255, 255, 0}));
    // To grey each byte is the index itself.
    EXPECT_EQ(ConvertRow(cs, e_to_gray, {100, 0}, 2),
              (std::vector<uint8_t>{static_cast<uint8_t>(255 * 0.299 + 1e-9), 18}));
}

TEST(IndexedColor, SpacesReferringToThemselvesFail) {
    ObjectDoc doc;
    // An Indexed space whose base is itself, and an Indexed base that is a
    // Separation whose alternate leads back.
    const int self = doc.Add("[/Indexed 1 0 R 0 <00>]");
    const int a = doc.Add("[/Indexed 3 0 R 0 <00>]");
    const int b = doc.Add("[/Separation /Gold 2 0 R /Identity]");
    ASSERT_EQ(b, 3);
    for (int n : {self, a, b})
        EXPECT_EQ(Thrown([&] { doc.Space(n); }).GetMessage(), "A color space refers to itself.") << n;
    // A chain deeper than the limit ends too.
    ObjectDoc deep;
    for (int i = 1; i <= 40; ++i)
        deep.Add("[/Indexed " + (i < 40 ? ObjectDoc::Ref(i + 1) : std::string("/DeviceGray")) + " 0 <00>]");
    EXPECT_EQ(Thrown([&] { deep.Space(1); }).GetMessage(), "Color spaces are nested too deeply.");
    EXPECT_EQ(deep.Space(30).GetType(), ColorSpace::e_indexed);
}

} // namespace
} // namespace vqz::PDF
