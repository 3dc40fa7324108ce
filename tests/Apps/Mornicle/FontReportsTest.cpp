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

} // namespace
} // namespace imprillo
