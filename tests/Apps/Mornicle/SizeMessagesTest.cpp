// Pages and option values too large to draw or to read: each is refused
// with the limit it passed, in numbers a reader can take in, and the option
// that changes it; a page the machine has no memory for says so.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

#include "ConverterFixture.h"
#include "support/PdfBuilder.h"
#include "support/TestFiles.h"

namespace imprillo {
namespace {

using test::ConverterRun;
using test::FilesBelow;
using vqz::test::ScratchDir;
using vqz::test::WriteFileBytes;
using Names = std::vector<std::string>;

// The longest run of digits in `text`.
size_t LongestNumber(const std::string& text)
{
    size_t longest = 0;
    size_t run = 0;
    for (const char c : text) {
        run = std::isdigit(static_cast<unsigned char>(c)) ? run + 1 : 0;
        longest = std::max(longest, run);
    }
    return longest;
}

// A 100 x 100 point page whose art box lies off its media box.
std::string ArtBoxOffThePagePdf()
{
    vqz::test::PdfBuilder b;
    const int catalog = b.AddObject("<< /Type /Catalog /Pages 2 0 R >>");
    b.AddObject("<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    b.AddObject("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] /ArtBox [200 200 300 300] "
                "/Contents 4 0 R >>");
    b.AddStream("", "0 g 10 10 50 50 re f");
    b.SetTrailer("/Root", vqz::test::PdfBuilder::Ref(catalog));
    return b.Build().bytes;
}

TEST(SizeMessagesTest, AbsurdSizesNameTheLimitAndTheOptionThatChangesIt)
{
    ScratchDir dir;
    WriteFileBytes(dir.File("square.pdf"), test::SquarePdf());  // 100 x 100 points
    WriteFileBytes(dir.File("wide.pdf"), test::OnePagePdf("0 g 10 10 50 50 re f", "0 0 200 100"));
    WriteFileBytes(dir.File("art.pdf"), ArtBoxOffThePagePdf());
    const std::string kSide = "at most 2147483647 pixels a side can be drawn";
    const struct {
        std::vector<std::string> options;
        const char* file;
        int exit_code;
        std::string error;  // a part of the error; empty: none
    } cases[] = {
        // A budget past what 64 bits count in bytes is no limit.
        {{"--max_memory", "17592186044416"}, "square", 0, ""},
        {{"--max_memory", "9223372036854775807"}, "square", 0, ""},
        // One side given: the other follows the page, and may pass what can
        // be drawn.
        {{"--vres", "2147483647"}, "wide", 6,
         "page 1: The page image of 4294967294 x 2147483647 pixels is 4294967294 pixels wide: " + kSide +
             " (a smaller --vres, or --hres with it, makes it smaller)"},
        {{"--hres", "2147483647", "-r", "90"}, "wide", 6,
         "page 1: The page image of 2147483647 x 4294967294 pixels is 4294967294 pixels high: " + kSide +
             " (a smaller --hres, or --vres with it, makes it smaller)"},
        {{"--hres", "100", "-c", "0,0,0.000001,100"}, "square", 6,
         " pixels high: " + kSide + " (a smaller --hres, or --vres with it, makes it smaller)"},
        // Resolutions: sides past what can be drawn, past what can be
        // counted, and a pixel count past the limit.
        {{"-d", "1e308"}, "square", 6,
         "page 1: The page image of 1.38889e+308 x 1.38889e+308 pixels is 1.38889e+308 pixels wide and "
         "1.38889e+308 pixels high: " + kSide + " (a lower -d makes it smaller)"},
        {{"-d", "1e308", "-r", "90"}, "wide", 6,
         "page 1: The page image is too large to count its pixels: " + kSide + " (a lower -d makes it smaller)"},
        {{"-d", "1e9"}, "square", 6,
         "page 1: The page image of 1388888888 x 1388888888 pixels (1.92901e+18 pixels) is larger than the limit "
         "of 4294967296 pixels (--max_pixels raises the limit)"},
        {{"--hres", "3", "--vres", "2147483647"}, "square", 6,
         "page 1: The page image of 3 x 2147483647 pixels (6442450941 pixels) is larger than the limit of "
         "4294967296 pixels (--max_pixels raises the limit)"},
        // A row of more bytes than the writers take.
        {{"--max_pixels", "9223372036854775807", "-c", "0,0,100,0.000001", "-d", "1e9"}, "square", 6,
         " pixels is 1388888888 pixels wide: at most 536870911 pixels of 4 bytes a row can be drawn (a lower -d "
         "makes it smaller)"},
        // A page box without area has nothing to draw.
        {{"-b", "art"}, "art", 6,
         "page 1: The page's art box has no area, so there is nothing to draw (-b chooses another box)"},
        // Values the options cannot hold are refused with the range they
        // take.
        {{"--vres", "99999999999"}, "square", 1,
         "the argument ('99999999999') for option '--vres' is invalid: a whole number from -2147483648 to "
         "2147483647 is needed"},
        {{"--max_memory", "99999999999999999999"}, "square", 1,
         "for option '--max_memory' is invalid: a whole number up to 9223372036854775807 is needed"},
        {{"-d", "1e400"}, "square", 1,
         "for option '--dpi' is invalid: a number from -1.79769e+308 to 1.79769e+308 is needed"},
    };
    int i = 0;
    for (const auto& c : cases) {
        const std::string out = dir.File("out" + std::to_string(i++));
        std::vector<std::string> args = {"-o", out};
        args.insert(args.end(), c.options.begin(), c.options.end());
        args.push_back(dir.File(std::string(c.file) + ".pdf"));
        SCOPED_TRACE(testing::PrintToString(c.options));
        ConverterRun run;
        EXPECT_EQ(c.exit_code, run.Run(args));
        const std::string errors = run.Text(e_msg_error);
        if (c.error.empty()) {
            EXPECT_EQ("", errors);
            EXPECT_EQ(Names{std::string(c.file) + ".png"}, FilesBelow(out));
            continue;
        }
        EXPECT_NE(std::string::npos, errors.find(c.error)) << errors;
        EXPECT_LE(LongestNumber(errors), 20u) << errors;
        EXPECT_EQ(Names{}, FilesBelow(out));
    }
}

TEST(SizeMessagesTest, MemoryTheSystemRefusesFailsThePageWithTheOptionsThatHelp)
{
    ScratchDir dir;
    WriteFileBytes(dir.File("square.pdf"), test::SquarePdf());
    // One row of 100,000,000 pixels: a band of 400 MB while drawn and, as
    // raw RGB rows are handed out, 700 MB more; the process may take
    // 900 MiB, so the band is had and what follows is not.
    test::ChildProgram run(dir.Path(),
                           {"-o", "out", "-f", "raw", "-c", "0,0,100,0.000001", "-d", "72000000", "--max_memory",
                            "100000", "square.pdf"},
                           900);
    run.Wait();
    const std::string output = run.Output();
    ASSERT_NE(std::string::npos, output.find("Processing"))
        << "the program does not start under an address-space limit: " << output;
    EXPECT_EQ(6, run.ExitCode()) << output;
    EXPECT_NE(std::string::npos,
              output.find("Error: " + dir.File("square.pdf") +
                          ", page 1: Not enough memory to convert the page: the system refused an allocation (a "
                          "lower --max_memory draws the page in smaller strips; a lower -d makes it smaller)\n"))
        << output;
    EXPECT_EQ(Names{}, FilesBelow(dir.File("out")));

    // In a multi-page TIFF the page fails once its directory is begun: the
    // file is not written at all, rather than with a page cut short.
    WriteFileBytes(dir.File("two.pdf"), test::SquarePdf(2));
    test::ChildProgram tiff(dir.Path(),
                            {"-o", "tiff", "-f", "tif", "-m", "-c", "0,0,100,0.000003", "-d", "72000000",
                             "--max_memory", "100000", "two.pdf"},
                            800);
    tiff.Wait();
    EXPECT_EQ(6, tiff.ExitCode()) << tiff.Output();
    EXPECT_NE(std::string::npos,
              tiff.Output().find("Error: " + dir.File("two.pdf") +
                                 ", page 1: Not enough memory to convert the page: the system refused an allocation "
                                 "(a lower --max_memory draws the page in smaller strips; a lower -d makes it "
                                 "smaller); the multi-page file is not written\n"))
        << tiff.Output();
    EXPECT_EQ(Names{}, FilesBelow(dir.File("tiff")));
}

} // namespace
} // namespace imprillo
