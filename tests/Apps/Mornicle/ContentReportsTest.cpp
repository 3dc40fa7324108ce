// Content the converter leaves out on purpose, end to end: content that
// draws itself (which would never end) and a page tree that loops are told
// once per document, graphics states saved past the nesting bound once per
// page; the pages are written with everything else on them.
#include <gtest/gtest.h>

#include <zlib.h>

#include <algorithm>
#include <string>
#include <vector>

#include "ConverterFixture.h"
#include "PDF/Content/ElementBuilderImpl.h"
#include "support/PdfBuilder.h"
#include "support/TestFiles.h"

namespace imprillo {
namespace {

using vqz::test::PdfBuilder;
using vqz::test::ReadFileBytes;
using vqz::test::ScratchDir;
using vqz::test::WriteFileBytes;

// Pixels of a grey image darker than mid-grey.
int DarkPixels(const std::string& grey)
{
    return static_cast<int>(
        std::count_if(grey.begin(), grey.end(), [](char c) { return static_cast<unsigned char>(c) < 128; }));
}

// Every page draws a black 30 x 30 square besides what it is about.
const std::string kSquare = "0 g 10 10 30 30 re f\n";

// A document of two 100 x 100 pages (objects 3 and 4) that share the
// content `content` and resources `resources` (object 5 is the content);
// `page_extra` is more of each page's dictionary, `more` the objects from 6
// on.
std::string TwoPages(const std::string& content, const std::string& resources, const std::string& page_extra,
                     const std::vector<std::string>& more)
{
    PdfBuilder b;
    b.AddObject("<< /Type /Catalog /Pages 2 0 R >>");
    b.AddObject("<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>");
    const std::string page = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] /Resources " + resources +
                             " /Contents 5 0 R " + page_extra + " >>";
    b.AddObject(page);
    b.AddObject(page);
    b.AddStream("", content);
    for (const std::string& body : more) {
        // "dictionary|data" is a stream.
        const size_t bar = body.find('|');
        if (bar == std::string::npos)
            b.AddObject(body);
        else
            b.AddStream(body.substr(0, bar), body.substr(bar + 1));
    }
    b.SetTrailer("/Root", "1 0 R");
    return b.Build().bytes;
}

TEST(ContentReportsTest, ContentThatDrawsItselfIsToldOncePerDocumentAndTheRestDrawn)
{
    const struct {
        const char* name;
        std::string pdf;
        const char* message;   // after the file name
        std::vector<int> dark;  // dark pixels of each page written
    } cases[] = {
        {"form",
         TwoPages(kSquare + "/X Do", "<< /XObject << /X 6 0 R >> >>", "",
                  {"/Type /XObject /Subtype /Form /BBox [0 0 100 100] /Resources << /XObject << /X 6 0 R >> >>"
                   "|1 0 0 rg 50 50 30 30 re f /X Do"}),
         ", page 1: Form XObject 6 0 R draws itself: the inner drawing is left out",
         {1800, 1800}},
        {"glyph",
         TwoPages(kSquare + "BT /T 10 Tf 50 50 Td (a) Tj ET", "<< /Font << /T 6 0 R >> >>", "",
                  {"<< /Type /Font /Subtype /Type3 /FontBBox [0 0 1000 1000] /FontMatrix [0.001 0 0 0.001 0 0] "
                   "/CharProcs << /a 7 0 R >> /Encoding << /Differences [97 /a] >> /FirstChar 97 /LastChar 97 "
                   "/Widths [1000] /Resources << /Font << /T 6 0 R >> >> >>",
                   "|1000 0 0 0 1000 1000 d1 0 0 1000 1000 re f BT /T 1 Tf (a) Tj ET"}),
         ", page 1: A glyph of Type 3 font 6 0 R (procedure 7 0 R) shows itself: the inner glyph is left out",
         {1000, 1000}},
        {"annotation", TwoPages(kSquare, "<< >>", "/Annots [6 0 R]",
                                {"<< /Type /Annot /Subtype /Square /Rect [50 50 90 90] /AP << /N 7 0 R >> >>",
                                 "/Type /XObject /Subtype /Form /BBox [0 0 40 40] /Resources << /XObject << /A 7 "
                                 "0 R >> >>|1 0 0 rg 0 0 40 40 re f /A Do"}),
         ", page 1: Appearance stream 7 0 R of annotation 6 0 R draws itself: the inner drawing is left out",
         {2500, 2500}},
        // The cell paints a red square and, with itself, a white one.
        {"pattern",
         TwoPages(kSquare + "/Pattern cs /P scn 50 50 40 40 re f", "<< /Pattern << /P 6 0 R >> >>", "",
                  {"/Type /Pattern /PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 10 10] /XStep 10 /YStep 10 "
                   "/Resources << /Pattern << /P 6 0 R >> >>|1 0 0 rg 0 0 5 5 re f /Pattern cs /P scn 5 5 5 5 re f"}),
         ", page 1: Pattern 6 0 R is used inside its own cell: it paints white there",
         {1300, 1300}},
        // The mask's group sets the mask again; the masked square is drawn.
        {"softmask",
         TwoPages(kSquare + "/G gs 50 50 40 40 re f", "<< /ExtGState << /G 6 0 R >> >>", "",
                  {"<< /Type /ExtGState /SMask 7 0 R >>", "<< /Type /Mask /S /Luminosity /G 8 0 R >>",
                   "/Type /XObject /Subtype /Form /BBox [0 0 100 100] /Group << /S /Transparency >> /Resources "
                   "<< /ExtGState << /G 6 0 R >> >>|/G gs 1 g 0 0 100 100 re f"}),
         ", page 1: Soft mask 7 0 R is set inside its own group: it is ignored there",
         {2500, 2500}},
        // The root's second kid is a node whose kid is the root: the pages
        // before and after it are written.
        {"pagetree",
         [] {
             PdfBuilder b;
             b.AddObject("<< /Type /Catalog /Pages 2 0 R >>");
             b.AddObject("<< /Type /Pages /Kids [3 0 R 5 0 R 4 0 R] /Count 3 >>");
             const std::string page = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] /Contents 6 0 R >>";
             b.AddObject(page);
             b.AddObject(page);
             b.AddObject("<< /Type /Pages /Parent 2 0 R /Kids [2 0 R] /Count 1 >>");
             b.AddStream("", kSquare);
             b.SetTrailer("/Root", "1 0 R");
             return b.Build().bytes;
         }(),
         ": the page tree loops: object 5 lists its own ancestor, object 2, among its /Kids; the loop is passed over",
         {900, 900}},
    };
    ScratchDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file = dir.File(std::string(c.name) + ".pdf");
        WriteFileBytes(file, c.pdf);
        const std::string out = dir.File(c.name);
        test::ConverterRun run;
        ASSERT_EQ(0, run.Run({"-o", out, "-d", "72", "-f", "raw", "--gray", file})) << run.Text(e_msg_error);
        EXPECT_EQ(file + c.message + "|", run.Text(e_msg_warning));
        EXPECT_EQ("", run.Text(e_msg_error));
        ASSERT_EQ(c.dark.size(), test::FilesBelow(out).size());
        for (size_t page = 0; page < c.dark.size(); ++page) {
            const std::string raw = ReadFileBytes(out + "/" + c.name + "_" + std::to_string(page + 1) + ".raw");
            ASSERT_EQ(100u * 100u, raw.size());
            EXPECT_EQ(c.dark[page], DarkPixels(raw)) << "page " << page + 1;
        }

        // Verbosity 0 prints errors only.
        test::ConverterRun quiet;
        ASSERT_EQ(0, quiet.Run({"--verb", "0", "-o", dir.File("quiet"), "-d", "10", file}));
        EXPECT_EQ("", quiet.Text(e_msg_warning) + quiet.Text(e_msg_error));
    }

    // Told once per document: another document of the run is told again.
    WriteFileBytes(dir.File("again.pdf"), cases[0].pdf);
    test::ConverterRun two;
    ASSERT_EQ(0, two.Run({"-o", dir.File("two"), "-d", "10", dir.File("form.pdf"), dir.File("again.pdf")}));
    EXPECT_EQ(dir.File("form.pdf") + cases[0].message + "|" + dir.File("again.pdf") + cases[0].message + "|",
              two.Text(e_msg_warning));
}

// A Flate stream of a million q without Q, then the square: the saves past
// the bound forget the oldest, each page says so once, and the square is drawn.
TEST(ContentReportsTest, GraphicsStatesSavedPastTheBoundAreToldOncePerPage)
{
    std::string content;
    for (int i = 0; i < 1000000; ++i)
        content += "q\n";
    content += "q 0.25 g 60 60 30 30 re f Q\n" + kSquare;
    uLongf size = compressBound(static_cast<uLong>(content.size()));
    std::string flate(size, '\0');
    ASSERT_EQ(Z_OK, compress(reinterpret_cast<Bytef*>(flate.data()), &size,
                             reinterpret_cast<const Bytef*>(content.data()), static_cast<uLong>(content.size())));
    flate.resize(size);

    PdfBuilder b;
    b.AddObject("<< /Type /Catalog /Pages 2 0 R >>");
    b.AddObject("<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>");
    const std::string page = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] /Contents 5 0 R >>";
    b.AddObject(page);
    b.AddObject(page);
    vqz::test::StreamOptions options;
    options.filters = {"FlateDecode"};
    b.AddStream("", flate, options);
    b.SetTrailer("/Root", "1 0 R");
    ScratchDir dir;
    const std::string file = dir.File("saves.pdf");
    WriteFileBytes(file, b.Build().bytes);

    test::ConverterRun run;
    ASSERT_EQ(0, run.Run({"-o", dir.File("out"), "-d", "72", "-f", "raw", "--gray", file})) << run.Text(e_msg_error);
    const std::string reason = ": More than " + std::to_string(vqz::PDF::ElementBuilderImpl::kMaxSavedStates) +
                               " graphics states are saved at once (q nested that deep, or q without Q): the "
                               "oldest saved states are forgotten, and where a Q would restore one of them the "
                               "state the content started with is restored instead|";
    EXPECT_EQ(file + ", page 1" + reason + file + ", page 2" + reason, run.Text(e_msg_warning));
    for (const char* name : {"out/saves_1.raw", "out/saves_2.raw"}) {
        const std::string raw = ReadFileBytes(dir.File(name));
        ASSERT_EQ(100u * 100u, raw.size()) << name;
        // The black square, and the grey one (a q and Q past the bound).
        EXPECT_EQ(900, std::count(raw.begin(), raw.end(), '\0')) << name;
        EXPECT_EQ(1800, DarkPixels(raw)) << name;
    }
}

} // namespace
} // namespace imprillo
