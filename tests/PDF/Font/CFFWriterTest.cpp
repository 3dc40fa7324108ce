// The CFF font writer: its number encoders byte for byte, and whole fonts
// read back by FreeType (glyph count, CIDs, outlines, advances, names).
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "PDF/Font/CFFWriter.h"
#include "PDF/Font/FreeTypeReader.h"

namespace vqz::PDF::testing {
namespace {

using Bytes = std::vector<uint8_t>;

// Writes bytes as lower-case pairs with a space between them, the form in which the expected
// values are spelled.
std::string Hex(const Bytes& bytes) {
    static const char kHex[] = "0123456789abcdef";
    std::string out;
    for (uint8_t b : bytes) {
        if (!out.empty())
            out += ' ';
        out += kHex[b >> 4];
        out += kHex[b & 15];
    }
    return out;
}

// A small DICT integer is one byte, value + 139: 1 gives 140, or 8c. For 1000, 108 is taken off
// and 892 = 3 * 256 + 124 gives fa 7c. Reals are packed as decimal digits, two to a byte, with f
// as the end mark: 0.001 becomes 0, a for the point, 0, 0, 1, f.
TEST(CFFWriterTest, NumberEncoders) {
    struct Case {
        const char* what;
        std::function<void(Bytes&)> encode;
        const char* hex;
    } cases[] = {
        {"DICT 1", [](Bytes& b) { CFFWriter::EncodeInt(b, 1); }, "8c"},
        {"DICT -107", [](Bytes& b) { CFFWriter::EncodeInt(b, -107); }, "20"},
        {"DICT 1000", [](Bytes& b) { CFFWriter::EncodeInt(b, 1000); }, "fa 7c"},
        {"DICT -1000", [](Bytes& b) { CFFWriter::EncodeInt(b, -1000); }, "fe 7c"},
        {"DICT 5000", [](Bytes& b) { CFFWriter::EncodeInt(b, 5000); }, "1c 13 88"},
        {"DICT 100000", [](Bytes& b) { CFFWriter::EncodeInt(b, 100000); }, "1d 00 01 86 a0"},
        {"DICT real 0.001", [](Bytes& b) { CFFWriter::EncodeReal(b, 0.001); }, "1e 0a 00 1f"},
        {"DICT real 1.0", [](Bytes& b) { CFFWriter::EncodeReal(b, 1.0); }, "8c"},
        {"DICT real -2.5", [](Bytes& b) { CFFWriter::EncodeReal(b, -2.5); }, "1e e2 a5 ff"},
        {"DICT real 1e-05", [](Bytes& b) { CFFWriter::EncodeReal(b, 1e-5); }, "1e 1c 05 ff"},
        {"DICT real 1e+10", [](Bytes& b) { CFFWriter::EncodeReal(b, 1e10); }, "1e 1b 10 ff"},
        // Beyond 16 bits a charstring integer is high * 1024 + low.
        {"charstring 40000", [](Bytes& b) { CFFWriter::EncodeCharStringInt(b, 40000); },
         "b2 fa 94 0c 18 cb 0c 0a"},
        {"charstring -40000", [](Bytes& b) { CFFWriter::EncodeCharStringInt(b, -40000); },
         "63 fa 94 0c 18 fa 54 0c 0a"},
        {"charstring 32767", [](Bytes& b) { CFFWriter::EncodeCharStringInt(b, 32767); },
         "1c 7f ff"},
        // Whole numbers stay integers; others are exact 16.16 numbers.
        {"advance 600", [](Bytes& b) { CFFWriter::EncodeCharStringNumber(b, 600); }, "f8 ec"},
        {"advance 600.5", [](Bytes& b) { CFFWriter::EncodeCharStringNumber(b, 600.5); },
         "ff 02 58 80 00"},
        {"-0.25", [](Bytes& b) { CFFWriter::EncodeCharStringNumber(b, -0.25); },
         "ff ff ff c0 00"},
        {"40000.5", [](Bytes& b) { CFFWriter::EncodeCharStringNumber(b, 40000.5); },
         "b2 fa 94 0c 18 cb 0c 0a ff 00 00 80 00 0c 0a"},
    };
    // Worked through for charstring 40000: b2 is 39, fa 94 is 1024, 0c 18 multiplies, cb is 64 and
    // 0c 0a adds, so 39 * 1024 + 64. For -40000 the high part is rounded down to -40, which keeps
    // the low part positive: -40960 + 960.
    for (const Case& c : cases) {
        Bytes bytes;
        c.encode(bytes);
        EXPECT_EQ(Hex(bytes), c.hex) << c.what;
    }
}

bool Contains(const uint8_t* data, size_t size, const Bytes& needle) {
    // std::search returns the end of the range when the bytes are not found, so any other result
    // is a match.
    return std::search(data, data + size, needle.begin(), needle.end()) != data + size;
}

// Three glyphs after the empty glyph 0, at half scale (2000 units per em):
// CID 3 a square, CID 7 a cubic arch, CID 300 a path that starts with a
// line and has an advance of 600.5.
void AddTestGlyphs(CFFWriter& writer) {
    // Coordinates and advances are both halved, and y changes sign, as the input points down:
    // (500, -700) becomes (250, 350). In the operator lists, 1 moves and 2 draws a line, each with
    // one point, 3 is a curve with three points, and 6 closes without any.
    writer.SetScale(0.5);
    writer.AddGlyph(1000, {}, {});
    writer.AddGlyph(1200, {1, 2, 2, 2, 6}, {100, 0, 500, 0, 500, -700, 100, -700});
    writer.AddGlyph(1300, {1, 3, 6}, {0, 0, 0, -600, 1200, -600, 1200, 0});
    writer.AddGlyph(1201, {2, 2}, {1000, 0, 1000, -1000});
}

std::string WriteTestFont(CFFWriter& writer, const std::string& name) {
    AddTestGlyphs(writer);
    size_t size = 0;
    // Three CIDs go with four glyphs because glyph 0 takes none from the list. The bytes are
    // copied into a string, so the result does not depend on the writer when that is used again
    // for another font.
    const uint8_t* data = writer.WriteFont(size, name + "-Regular", name, {3, 7, 300});
    EXPECT_NE(data, nullptr);
    return data ? std::string(reinterpret_cast<const char*>(data), size) : std::string();
}

TEST(CFFWriterTest, FreeTypeReadsTheWrittenFont) {
    CFFWriter writer;
    const std::string font = WriteTestFont(writer, "Generic0");
    const auto* data = reinterpret_cast<const uint8_t*>(font.data());
    // A zero format byte, then the CIDs as 16-bit numbers: 3, 7 and 012c, which is 300. Glyph 0 is
    // not listed.
    EXPECT_TRUE(Contains(data, font.size(), {0x00, 0x00, 0x03, 0x00, 0x07, 0x01, 0x2c}));
    EXPECT_TRUE(Contains(data, font.size(), {0xff, 0x02, 0x58, 0x80, 0x00}));  // 600.5

    FreeTypeReader reader(font);
    ASSERT_NE(reader.Face(), nullptr);
    EXPECT_EQ(reader.ROS(), "Veltrax-Identity-0");
    // The count is the highest CID plus one, 300 + 1, and not the four glyphs that were added.
    EXPECT_EQ(reader.Face()->num_glyphs, 301);  // CIDCount
    EXPECT_STREQ(FT_Get_Postscript_Name(reader.Face()), "Generic0-Regular");
    EXPECT_EQ(reader.Face()->units_per_EM, 1000);

    using Points = std::vector<std::pair<long, long>>;
    const FreeTypeReader::Glyph empty = reader.Load(0);
    ASSERT_TRUE(empty.loaded);
    EXPECT_TRUE(empty.points.empty());
    EXPECT_EQ(empty.advance, 500);

    const FreeTypeReader::Glyph square = reader.Load(3);
    ASSERT_TRUE(square.loaded);
    // Closing the path adds no fifth point; the contour returns to its start by itself.
    EXPECT_EQ(square.points, (Points{{50, 0}, {250, 0}, {250, 350}, {50, 350}}));
    EXPECT_EQ(square.advance, 600);

    const FreeTypeReader::Glyph arch = reader.Load(7);
    ASSERT_TRUE(arch.loaded);
    // The two middle points are the curve's control points, which FreeType reports along with the
    // end points.
    EXPECT_EQ(arch.points, (Points{{0, 0}, {0, 300}, {600, 300}, {600, 0}}));
    EXPECT_EQ(arch.contour_ends.size(), 1u);
    EXPECT_EQ(arch.advance, 650);

    // A path without a move starts at the origin.
    const FreeTypeReader::Glyph line = reader.Load(300);
    ASSERT_TRUE(line.loaded);
    EXPECT_EQ(line.points, (Points{{0, 0}, {500, 0}, {500, 500}}));

    // A CID without a glyph draws nothing.
    EXPECT_TRUE(reader.Load(5).points.empty());

    // The box of every point, in font units.
    EXPECT_EQ(reader.Face()->bbox.xMin, 0);
    EXPECT_EQ(reader.Face()->bbox.yMin, 0);
    // The widest point belongs to the arch, 1200 / 2, and the highest to CID 300, 1000 / 2, so the
    // box spans all glyphs.
    EXPECT_EQ(reader.Face()->bbox.xMax, 600);
    EXPECT_EQ(reader.Face()->bbox.yMax, 500);
}

TEST(CFFWriterTest, OneWriterWritesIndependentFonts) {
    CFFWriter shared;
    const std::string first = WriteTestFont(shared, "Generic0");
    // WriteFont must leave nothing behind in the writer: if glyphs of the first font stayed, the
    // second would differ from the one a fresh writer makes below.
    const std::string second = WriteTestFont(shared, "Generic1");
    CFFWriter fresh;
    EXPECT_EQ(second, WriteTestFont(fresh, "Generic1"));
    EXPECT_NE(first, second);
    FreeTypeReader reader(second);
    ASSERT_NE(reader.Face(), nullptr);
    EXPECT_STREQ(FT_Get_Postscript_Name(reader.Face()), "Generic1-Regular");
}

TEST(CFFWriterTest, FontOfOneEmptyGlyph) {
    CFFWriter writer;
    // No scale is set, so the advance stays 800 and is read back unchanged.
    writer.AddGlyph(800, {}, {});
    size_t size = 0;
    // With glyph 0 alone the CID list is empty. The bytes searched for below are a count of 1, an
    // offset size of 4, the offsets 1 and 4, and three bytes of data: f9 b4 is 2 * 256 + 180 + 108
    // = 800, and 0e ends the glyph.
    const uint8_t* data = writer.WriteFont(size, "Generic0-Regular", "Generic0", {});
    ASSERT_NE(data, nullptr);
    // Its only charstring: the width and endchar.
    EXPECT_TRUE(Contains(data, size, {0x00, 0x01, 0x04, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00,
                                      0x04, 0xf9, 0xb4, 0x0e}));
    FreeTypeReader reader(std::string(reinterpret_cast<const char*>(data), size));
    ASSERT_NE(reader.Face(), nullptr);
    const FreeTypeReader::Glyph glyph = reader.Load(0);
    ASSERT_TRUE(glyph.loaded);
    EXPECT_TRUE(glyph.points.empty());
    EXPECT_EQ(glyph.advance, 800);
    // No point, no extent: an empty box.
    EXPECT_EQ(reader.Face()->bbox.xMin, 0);
    EXPECT_EQ(reader.Face()->bbox.xMax, 0);
}

} // namespace
} // namespace vqz::PDF::testing
