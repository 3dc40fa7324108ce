// Fonts the converter cannot draw as the document means them: the pages
// are still written, and what was replaced is told once per document.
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

// Two pages of 300 x 120 points that show "Hello" at 48 points in one
// TrueType font whose embedded program is 200 bytes of garbage.
std::string UnreadableProgramPdf()
{
    vqz::test::PdfBuilder b;
    b.AddObject("<< /Type /Catalog /Pages 2 0 R >>");
    b.AddObject("<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>");
    const std::string page = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 120] /Resources << /Font "
                             "<< /F1 6 0 R >> >> /Contents 5 0 R >>";
    b.AddObject(page);
    b.AddObject(page);
    b.AddStream("", "0 g BT /F1 48 Tf 20 50 Td (Hello) Tj ET");
    b.AddObject("<< /Type /Font /Subtype /TrueType /BaseFont /Foo /FirstChar 32 /LastChar 126 /Widths [] "
                "/FontDescriptor 7 0 R >>");
    b.AddObject("<< /Type /FontDescriptor /FontName /Foo /Flags 32 /FontBBox [0 0 1000 1000] /ItalicAngle 0 "
                "/Ascent 800 /Descent -200 /CapHeight 700 /StemV 80 /FontFile2 8 0 R >>");
    b.AddStream("", std::string(200, 'x'));
    b.SetTrailer("/Root", "1 0 R");
    return b.Build().bytes;
}

int DarkPixels(const std::string& grey)
{
    return static_cast<int>(
        std::count_if(grey.begin(), grey.end(), [](char c) { return static_cast<unsigned char>(c) < 128; }));
}

TEST(FontReportsTest, AnUnreadableProgramIsToldOncePerDocumentAndItsTextDrawn)
{
    ScratchDir dir;
    WriteFileBytes(dir.File("doc.pdf"), UnreadableProgramPdf());

    test::ConverterRun run;
    ASSERT_EQ(0, run.Run({"-o", dir.File("out"), "-d", "72", "-f", "raw", "--gray", dir.File("doc.pdf")}));
    EXPECT_EQ(dir.File("doc.pdf") + ", page 1: font \"Foo\" is drawn with a substitute, as its embedded program "
                                    "could not be read: unknown file format|",
              run.Text(e_msg_warning));
    EXPECT_EQ("", run.Text(e_msg_error));
    for (const char* name : {"out/doc_1.raw", "out/doc_2.raw"}) {
        const std::string raw = ReadFileBytes(dir.File(name));
        ASSERT_EQ(raw.size(), 300u * 120u) << name;
        EXPECT_GT(DarkPixels(raw), 500) << name;  // the substitute's glyphs
    }

    // Verbosity 0 prints errors only.
    test::ConverterRun quiet;
    ASSERT_EQ(0, quiet.Run({"--verb", "0", "-o", dir.File("quiet"), "-d", "72", dir.File("doc.pdf")}));
    EXPECT_EQ("", quiet.Text(e_msg_warning));
}

// A document of `pages` pages of 100 x 40 points, each showing two codes
// in a font object of its own, all named /Foo. A program font is a TrueType
// font whose embedded program is 200 bytes of garbage; otherwise a composite
// font without a program, whose codes have no Unicode value.
std::string FontPerPagePdf(int pages, bool program_font)
{
    vqz::test::PdfBuilder b;
    constexpr int kPerPage = 5;  // page, content, font, and two objects of the font
    std::string kids;
    for (int k = 0; k < pages; ++k)
        kids += vqz::test::PdfBuilder::Ref(3 + k * kPerPage) + " ";
    b.AddObject("<< /Type /Catalog /Pages 2 0 R >>");
    b.AddObject("<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages) + " >>");
    for (int k = 0; k < pages; ++k) {
        const int first = 3 + k * kPerPage;
        auto ref = [first](int i) { return vqz::test::PdfBuilder::Ref(first + i); };
        b.AddObject("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 40] /Resources << /Font << /F1 " +
                    ref(2) + " >> >> /Contents " + ref(1) + " >>");
        b.AddStream("", program_font ? "0 g BT /F1 20 Tf 5 10 Td (AB) Tj ET" : "0 g BT /F1 20 Tf 5 10 Td <00240025> Tj ET");
        const std::string descriptor = "<< /Type /FontDescriptor /FontName /Foo /Flags 32 /FontBBox [0 0 1000 1000] "
                                       "/ItalicAngle 0 /Ascent 800 /Descent -200 /CapHeight 700 /StemV 80";
        if (program_font) {
            b.AddObject("<< /Type /Font /Subtype /TrueType /BaseFont /Foo /FirstChar 32 /LastChar 126 /Widths [] "
                        "/FontDescriptor " + ref(3) + " >>");
            b.AddObject(descriptor + " /FontFile2 " + ref(4) + " >>");
            b.AddStream("", std::string(200, 'x'));
        } else {
            b.AddObject("<< /Type /Font /Subtype /Type0 /BaseFont /Foo /Encoding /Identity-H /DescendantFonts [" +
                        ref(3) + "] >>");
            b.AddObject("<< /Type /Font /Subtype /CIDFontType2 /BaseFont /Foo /CIDSystemInfo << /Registry (Adobe) "
                        "/Ordering (Identity) /Supplement 0 >> /FontDescriptor " + ref(4) + " >>");
            b.AddObject(descriptor + " >>");
        }
    }
    b.SetTrailer("/Root", "1 0 R");
    return b.Build().bytes;
}

// A document that makes a new font object for every page, all of one name,
// tells what keeps them from being drawn once, and every document of a run
// tells it again. Without installed fonts nothing draws the codes of the
// composite font.
TEST(FontReportsTest, FontsOfOneNameAreToldOncePerDocument)
{
    struct Case {
        bool program_font;
        std::string problem;
    } cases[] = {
        {true, "font \"Foo\" is drawn with a substitute, as its embedded program could not be read: "
               "unknown file format"},
        {false, "no font can draw font \"Foo\": its codes are glyph numbers of a program that is not "
                "embedded, and no installed font stands in"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.problem);
        ScratchDir dir;
        WriteFileBytes(dir.File("a.pdf"), FontPerPagePdf(3, c.program_font));
        WriteFileBytes(dir.File("b.pdf"), FontPerPagePdf(2, c.program_font));
        const std::string environment =
            "FONTCONFIG_FILE='" + vqz::test::DataPath("Fonts/none/fonts.conf") + "'";
        std::string output;
        std::string errors;
        ASSERT_EQ(0, test::RunProgram(dir.Path(), "-o out -d 72 a.pdf b.pdf", "", output, errors, environment))
            << errors;
        EXPECT_EQ(errors, "Warning: " + dir.File("a.pdf") + ", page 1: " + c.problem + "\n" + "Warning: " +
                              dir.File("b.pdf") + ", page 1: " + c.problem + "\n");
    }
}

} // namespace
} // namespace imprillo
