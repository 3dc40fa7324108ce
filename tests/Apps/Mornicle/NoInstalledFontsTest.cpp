// Pages converted on a machine without installed fonts: fontconfig is given
// a configuration that names no font folder. The standard programs draw
// what they can; what nothing can draw is told once per font.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "ConverterFixture.h"
#include "support/PdfBuilder.h"
#include "support/TestFiles.h"

namespace imprillo {
namespace {

using vqz::test::ReadFileBytes;
using vqz::test::ScratchDir;
using vqz::test::WriteFileBytes;

constexpr int kWidth = 120;
constexpr int kHeight = 40;

// Dark pixels of columns [x0, x0 + 40) of a grey raw page.
std::string Cell(const std::string& raw, int x0)
{
    std::string cell;
    for (int y = 0; y < kHeight; ++y)
        cell += raw.substr(static_cast<size_t>(y * kWidth + x0), 40);
    return cell;
}

int Dark(const std::string& pixels)
{
    return static_cast<int>(std::count_if(pixels.begin(), pixels.end(),
                                          [](char c) { return static_cast<unsigned char>(c) < 128; }));
}

// An H in each of three 40-point cells: /F1 is Helvetica-Bold whose
// Differences name a glyph outside the standard set (so a system font is
// looked for first, and there is none), /F2 Helvetica-Bold as it is, /F3
// Helvetica. /F4 shows glyph numbers of a composite font that is not
// embedded and has no Unicode for them; /F5 a Japanese character, for which
// no font is at hand. Neither draws anything.
std::string Fixture()
{
    vqz::test::PdfBuilder b;
    b.AddOnePageDocument("0 0 120 40", "/Font << /F1 5 0 R /F2 6 0 R /F3 7 0 R /F4 8 0 R /F5 10 0 R >>",
                         "0 g BT /F1 30 Tf 5 5 Td (H) Tj 40 0 Td /F2 30 Tf (H) Tj 40 0 Td /F3 30 Tf (H) Tj "
                         "ET BT /F4 5 Tf 2 34 Td <00240025> Tj /F5 5 Tf <88EA88EA> Tj /F4 5 Tf <0024> Tj ET");
    b.AddObject("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica-Bold "
                "/Encoding << /Differences [1 /ff] >> >>");
    b.AddObject("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica-Bold >>");
    b.AddObject("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
    b.AddObject("<< /Type /Font /Subtype /Type0 /BaseFont /Arial /Encoding /Identity-H "
                "/DescendantFonts [9 0 R] >>");
    b.AddObject("<< /Type /Font /Subtype /CIDFontType2 /BaseFont /Arial /CIDSystemInfo << /Registry (Adobe) "
                "/Ordering (Identity) /Supplement 0 >> /FontDescriptor << /Type /FontDescriptor "
                "/FontName /Arial /Flags 32 /FontBBox [0 0 1000 1000] /ItalicAngle 0 /Ascent 900 "
                "/Descent -200 /CapHeight 700 /StemV 80 >> >>");
    b.AddObject("<< /Type /Font /Subtype /Type0 /BaseFont /MS-Mincho /Encoding /90ms-RKSJ-H "
                "/DescendantFonts [<< /Type /Font /Subtype /CIDFontType0 /BaseFont /MS-Mincho "
                "/CIDSystemInfo << /Registry (Adobe) /Ordering (Japan1) /Supplement 2 >> >>] >>");
    return b.Build().bytes;
}

TEST(NoInstalledFontsTest, StandardProgramsDrawAndTheRestIsToldOnce)
{
    ScratchDir dir;
    WriteFileBytes(dir.File("fonts.pdf"), Fixture());
    const std::string environment =
        "FONTCONFIG_FILE='" + vqz::test::DataPath("Fonts/none/fonts.conf") + "'";
    std::string output;
    std::string errors;
    ASSERT_EQ(0, test::RunProgram(dir.Path(), "-o out -d 72 -f raw --gray fonts.pdf", "", output, errors,
                                  environment))
        << errors;
    const std::string page = "Warning: " + dir.File("fonts.pdf") + ", page 1: ";
    EXPECT_EQ(errors, page + "no font can draw font \"Arial\": its codes are glyph numbers of a program "
                             "that is not embedded, and no installed font stands in\n" +
                          page + "no font can draw U+4E00 of font \"MS-Mincho\": no installed font has it\n");

    const std::string raw = ReadFileBytes(dir.File("out/fonts.raw"));
    ASSERT_EQ(raw.size(), static_cast<size_t>(kWidth * kHeight));
    // Helvetica-Bold draws in its bold program whichever way it is reached,
    // and that is not the regular one.
    EXPECT_EQ(Cell(raw, 0), Cell(raw, 40));
    EXPECT_GT(Dark(Cell(raw, 40)), 150);
    EXPECT_GT(Dark(Cell(raw, 40)), Dark(Cell(raw, 80)) * 5 / 4);
    // The fonts nothing draws leave their line empty.
    EXPECT_EQ(Dark(raw.substr(0, 8 * kWidth)), 0);
}

} // namespace
} // namespace imprillo
