// The converter program under pressure, end to end: memory and size limits,
// pages that cannot be drawn whole, interrupted runs, awkward files and
// folders, and the messages and exit codes users see.
#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <tiffio.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "ConverterFixture.h"
#include "support/PdfBuilder.h"
#include "support/TestFiles.h"

namespace imprillo {
namespace {

namespace fs = std::filesystem;
using test::ChildProgram;
using test::FilesBelow;
using vqz::test::ReadFileBytes;
using vqz::test::ScratchDir;
using vqz::test::WriteFileBytes;
using Names = std::vector<std::string>;

bool Contains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

// Runs the program in the folder; returns its exit code and its output.
int RunIn(const ScratchDir& dir, const std::string& args, std::string& output, const std::string& input = "")
{
    return test::RunProgram(dir.Path(), args, input, output);
}

// A page with vector content over all of it: a black square, a red
// triangle and a stroked diagonal, so that every band of a banded render
// has something to draw.
std::string BusyPdf()
{
    return test::OnePagePdf("0 0 0 rg 10 10 50 50 re f 1 0 0 rg 0 0 m 100 100 l 0 100 l f "
                            "0 0 1 RG 3 w 0 100 m 100 0 l S");
}

// What the program takes besides the pixels that --max_memory budgets (its
// code, libraries, fonts and the encoders' state): about 12 MiB. A run
// within the budget peaks under the budget and this allowance with some
// 18 MiB to spare; a run that does not draw in strips takes the whole
// page's pixels (48 MB as BGRA at 2500 dpi, about 75 MiB at its peak) or
// bands of 64 MiB, far above.
constexpr long kProgramAllowanceKib = 30 * 1024;

TEST(ConverterPressureTest, ATinyMemoryBudgetWritesTheSameFilesInStripsAndStaysSmall)
{
    ScratchDir dir;
    WriteFileBytes(dir.File("busy.pdf"), BusyPdf());
    // At 1500 dpi the page is 2083 x 2083 pixels: 17 MB as BGRA, so a budget
    // of 2 MiB draws it in about 30 strips.
    const struct {
        const char* name;
        std::vector<std::string> args;
        const char* budget;        // at 1500 dpi
        const char* large_budget;  // at 2500 dpi
    } cases[] = {
        {"png", {"-f", "png"}, "2", "2"},
        {"png with alpha", {"-f", "png", "--transparent_page"}, "2", "2"},
        {"jpg", {"-f", "jpg"}, "2", "2"},
        {"tif", {"-f", "tif"}, "2", "2"},
        {"cmyk tif", {"-f", "tif", "--cmyk"}, "2", "2"},
        {"grey tif", {"-f", "tif", "--gray"}, "2", "2"},
        {"bmp", {"-f", "bmp"}, "2", "2"},
        {"raw", {"-f", "raw"}, "2", "2"},
        // 1-bit output needs the whole grey image (4.3 MB at 1500 dpi, 12 MB
        // at 2500), drawn in strips.
        {"1-bit png", {"-f", "png", "--mono"}, "6", "16"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> whole = {"-o", "whole", "-d", "1500", "--verb", "0"};
        whole.insert(whole.end(), c.args.begin(), c.args.end());
        whole.push_back("busy.pdf");
        std::vector<std::string> strips = whole;
        strips[1] = "strips";
        strips.insert(strips.begin(), {"--max_memory", c.budget});
        fs::remove_all(dir.File("whole"));
        fs::remove_all(dir.File("strips"));

        ChildProgram big(dir.Path(), whole);
        big.Wait();
        ChildProgram small(dir.Path(), strips);
        small.Wait();
        ASSERT_EQ(0, big.ExitCode()) << big.Output();
        ASSERT_EQ(0, small.ExitCode()) << small.Output();
        const Names files = FilesBelow(dir.File("strips"));
        ASSERT_EQ(1u, files.size());
        EXPECT_EQ(FilesBelow(dir.File("whole")), files);
        EXPECT_TRUE(ReadFileBytes(dir.File("whole/" + files[0])) == ReadFileBytes(dir.File("strips/" + files[0])));

        // The budget holds: at 2500 dpi (3472 x 3472 pixels, 48 MB as BGRA,
        // drawn whole without the budget) the run's peak memory stays under
        // the budget and the program's allowance, a ceiling far from both
        // what strips take and what the whole page takes, so that neither
        // other work on the machine nor the allocator's whims decide it.
        std::vector<std::string> large = strips;
        large[1] = c.large_budget;
        large[3] = "large";
        large[5] = "2500";
        fs::remove_all(dir.File("large"));
        ChildProgram held(dir.Path(), large);
        held.Wait();
        ASSERT_EQ(0, held.ExitCode()) << held.Output();
        const long ceiling_kib = std::stol(c.large_budget) * 1024 + kProgramAllowanceKib;
        EXPECT_LT(held.MaxRssKib(), ceiling_kib) << "peak " << held.MaxRssKib() << " KiB";
    }

    // A multi-page TIFF takes its pages strip by strip too.
    WriteFileBytes(dir.File("two.pdf"), test::PagesPdf(2, "0 0 0 rg 10 10 50 50 re f 1 0 0 rg 0 0 m 100 100 l 0 100 l f"));
    ChildProgram whole(dir.Path(), {"-o", "mwhole", "-d", "1500", "-f", "tif", "-m", "two.pdf"});
    whole.Wait();
    ChildProgram strips(dir.Path(), {"--max_memory", "2", "-o", "mstrips", "-d", "1500", "-f", "tif", "-m", "two.pdf"});
    strips.Wait();
    ASSERT_EQ(0, whole.ExitCode()) << whole.Output();
    ASSERT_EQ(0, strips.ExitCode()) << strips.Output();
    EXPECT_TRUE(ReadFileBytes(dir.File("mwhole/two.tif")) == ReadFileBytes(dir.File("mstrips/two.tif")));

    // A format that needs the whole image refuses it when that and its
    // reduction are over the budget, and says so.
    std::string output;
    EXPECT_EQ(6, RunIn(dir, "-o pal --max_memory 2 -d 1500 -f png8 busy.pdf", output));
    EXPECT_TRUE(Contains(output, "Error: " + dir.File("busy.pdf") +
                                     ", page 1: The page image of 2083 x 2083 pixels needs 34777832 bytes as a "
                                     "whole with its palette indices and the quantizer's working memory (png8), "
                                     "more than the memory budget of 2097152 bytes allows (--max_memory raises "
                                     "the budget)\n"))
        << output;
    EXPECT_EQ(Names{}, FilesBelow(dir.File("pal")));
    EXPECT_EQ(1, RunIn(dir, "--max_memory 0 busy.pdf", output));
}

// A page of every kind of content: a grey rectangle whose snapped top lies
// half a pixel off a row (at 720 dpi rows 251 to 403), slanted fills and a
// stroke, a curve, an image, a shading through a clip and text.
std::string MixedPdf()
{
    const std::string content =
        "0.5 g 10 89.675 80 15.25 re f "
        "1 0 0 rg 5 5 m 95 110 l 10 125 l f "
        "0 0 1 RG 0.7 w 2 128 m 98 3 l S "
        "0.2 0.6 0.3 rg 50 40 m 70 90 80 10 97 60 c h f "
        "q 40 0 0 30 55 95 cm BI /W 2 /H 2 /CS /RGB /BPC 8 /F /AHx ID 00ff0000ff0000ff00ffffff> EI Q "
        "q 5 10 40 30 re W n /Sh1 sh Q "
        "BT /F1 14 Tf 8 45 Td (Strips) Tj ET";
    const std::string resources =
        "/Font << /F1 << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >> >> "
        "/Shading << /Sh1 << /ShadingType 2 /ColorSpace /DeviceRGB /Coords [5 10 45 40] "
        "/Function << /FunctionType 2 /Domain [0 1] /C0 [1 0 0] /C1 [0 0 1] /N 1 >> /Extend [true true] >> >>";
    return test::OnePagePdf(content, "0 0 100 130", resources);
}

TEST(ConverterPressureTest, StripsOfAnyHeightGiveTheBytesOfTheWholePage)
{
    ScratchDir dir;
    WriteFileBytes(dir.File("mixed.pdf"), MixedPdf());
    // At 720 dpi the page is 1000 x 1300 pixels; a row drawn takes 4 bytes a
    // pixel twice, 8000 bytes: 1, 2 and 3 MiB draw it in strips of 131, 262
    // and 393 rows (10, 5 and 4 strips, the last one shorter), the default
    // budget whole. BMP draws its strips from the bottom up.
    for (const char* format : {"png", "bmp"}) {
        SCOPED_TRACE(format);
        std::string output;
        const std::string common = std::string(" -d 720 -f ") + format + " mixed.pdf";
        ASSERT_EQ(0, RunIn(dir, "-o whole" + common, output)) << output;
        const std::string whole = ReadFileBytes(dir.File(std::string("whole/mixed.") + format));
        ASSERT_FALSE(whole.empty());
        for (const char* budget : {"1", "2", "3"}) {
            SCOPED_TRACE(budget);
            const std::string out = std::string("strips") + budget;
            ASSERT_EQ(0, RunIn(dir, "--max_memory " + std::string(budget) + " -o " + out + common, output)) << output;
            EXPECT_TRUE(whole == ReadFileBytes(dir.File(out + "/mixed." + format)));
        }
    }
}

// A poster-sized page: at 12096 dpi a 100 x 2 point page is 16800 x 336
// pixels, and the triangle's slanted edge is wider than the anti-aliasing
// library draws once (16,384 pixels). It must come out as the same triangle
// with the edge's middle, on whole pixels, as a vertex, whose edges are
// narrow: whole, clipped and in strips, with either filling rule (drawn
// twice, the edge emptied an even-odd triangle).
TEST(ConverterPressureTest, APosterWideEdgeDrawsAsItsHalves)
{
    ScratchDir dir;
    for (const char* fill : {"f*", "f"}) {
        SCOPED_TRACE(fill);
        WriteFileBytes(dir.File("wide.pdf"), test::OnePagePdf(std::string("0 0 m 100 1 l 100 0 l h ") + fill,
                                                              "0 0 100 2"));
        WriteFileBytes(dir.File("halves.pdf"),
                       test::OnePagePdf(std::string("0 0 m 50 0.5 l 100 1 l 100 0 l h ") + fill, "0 0 100 2"));
        // The options, and a column (some 2.5 points left of the page's
        // middle) whose bottom pixel is black.
        const struct {
            const char* options;
            size_t black;
        } cases[] = {{"", 8000}, {"-c 45,0,55,2 ", 1000}, {"--max_memory 5 ", 8000}};
        for (const auto& c : cases) {
            SCOPED_TRACE(c.options);
            std::string output;
            fs::remove_all(dir.File("out"));
            ASSERT_EQ(0, RunIn(dir, std::string(c.options) + "-o out -d 12096 -f bmp wide.pdf halves.pdf", output))
                << output;
            const std::string wide = ReadFileBytes(dir.File("out/wide.bmp"));
            ASSERT_GT(wide.size(), 54 + 3 * c.black);
            EXPECT_TRUE(wide == ReadFileBytes(dir.File("out/halves.bmp")));
            EXPECT_EQ(0, wide[54 + 3 * c.black]);  // the bottom row comes first
        }
    }
}

TEST(ConverterPressureTest, PagesPastThePixelLimitAreRefusedBeforeAnyAllocation)
{
    ScratchDir dir;
    // A 595 x 1000000000 point page: 760 x 1.3 billion pixels at 92 dpi.
    WriteFileBytes(dir.File("tall.pdf"), test::OnePagePdf("0 g 0 0 10 10 re f", "0 0 595 1000000000"));
    WriteFileBytes(dir.File("square.pdf"), test::SquarePdf());
    std::string output;
    EXPECT_EQ(6, RunIn(dir, "-o out tall.pdf", output));
    EXPECT_TRUE(Contains(output, "Error: " + dir.File("tall.pdf") +
                                     ", page 1: The page image of 760 x 1277777777 pixels (971111110520 pixels) "
                                     "is larger than the limit of 4294967296 pixels (--max_pixels raises the "
                                     "limit)\n"))
        << output;
    EXPECT_EQ(Names{}, FilesBelow(dir.File("out")));

    // A 595 x 2147483647 point page is 2.7 billion pixels high: more than
    // any limit lets be drawn.
    WriteFileBytes(dir.File("taller.pdf"), test::OnePagePdf("0 g 0 0 10 10 re f", "0 0 595 2147483647"));
    EXPECT_EQ(6, RunIn(dir, "-o out --max_pixels 9223372036854775807 taller.pdf", output));
    EXPECT_TRUE(Contains(output, "Error: " + dir.File("taller.pdf") +
                                     ", page 1: The page image of 760 x 2744006882 pixels is 2744006882 pixels "
                                     "high: at most 2147483647 pixels a side can be drawn (a lower -d makes it "
                                     "smaller)\n"))
        << output;
    EXPECT_EQ(Names{}, FilesBelow(dir.File("out")));

    // The default limit is 2^32 pixels: a page of 65,536 x 65,536 pixels
    // passes it, and is then refused by JPEG's own limit before it is
    // drawn; one more row passes the pixel limit.
    WriteFileBytes(dir.File("limit.pdf"), test::OnePagePdf("0 g 0 0 10 10 re f", "0 0 65536.5 65536.7"));
    WriteFileBytes(dir.File("past.pdf"), test::OnePagePdf("0 g 0 0 10 10 re f", "0 0 65536.5 65537.2"));
    EXPECT_EQ(6, RunIn(dir, "-o out -d 72 -f jpg limit.pdf past.pdf", output));
    EXPECT_TRUE(Contains(output, "Error: " + dir.File("limit.pdf") +
                                     ", page 1: The page image of 65536 x 65536 pixels is 65536 pixels wide "
                                     "and 65536 pixels high: JPEG holds at most 65500 pixels a side"))
        << output;
    EXPECT_TRUE(Contains(output, "Error: " + dir.File("past.pdf") +
                                     ", page 1: The page image of 65536 x 65537 pixels (4295032832 pixels) "
                                     "is larger than the limit of 4294967296 pixels (--max_pixels raises the "
                                     "limit)\n"))
        << output;
    EXPECT_EQ(Names{}, FilesBelow(dir.File("out")));

    // The limit is an option: 100 x 100 pixels at 72 dpi pass 10000, not 9999.
    EXPECT_EQ(6, RunIn(dir, "-o low -d 72 --max_pixels 9999 square.pdf", output));
    EXPECT_EQ(Names{}, FilesBelow(dir.File("low")));
    EXPECT_EQ(0, RunIn(dir, "-o enough -d 72 --max_pixels 10000 square.pdf", output)) << output;
    EXPECT_EQ(Names{"square.png"}, FilesBelow(dir.File("enough")));
}

TEST(ConverterPressureTest, APageSmallerThanAPixelIsOnePixel)
{
    ScratchDir dir;
    WriteFileBytes(dir.File("speck.pdf"), test::OnePagePdf("0 g 0 0 1 1 re f", "0 0 0.5 0.3"));
    std::string output;
    ASSERT_EQ(0, RunIn(dir, "-o out -f raw --gray speck.pdf", output)) << output;
    EXPECT_EQ(1u, ReadFileBytes(dir.File("out/speck.raw")).size());
}

TEST(ConverterPressureTest, APageBufferThatCannotBeHadFailsThePage)
{
    ScratchDir dir;
    WriteFileBytes(dir.File("square.pdf"), test::SquarePdf());
    // 100 points at 10000 dpi: 13888 x 13888 pixels, 771 MB for one buffer,
    // in a process limited to 512 MiB of address space. A palette needs the
    // whole image, drawn at once within so large a budget.
    ChildProgram run(dir.Path(), {"-o", "out", "-d", "10000", "--max_memory", "100000", "-f", "png8", "square.pdf"},
                     512);
    run.Wait();
    const std::string output = run.Output();
    ASSERT_TRUE(Contains(output, "Processing")) << "the program does not start under an address-space limit: "
                                                << output;
    EXPECT_EQ(6, run.ExitCode());
    EXPECT_TRUE(Contains(output, "Error: " + dir.File("square.pdf") +
                                     ", page 1: Not enough memory for a page bitmap of 13888 x 13888 pixels "
                                     "(771506176 bytes)"))
        << output;
    EXPECT_EQ(Names{}, FilesBelow(dir.File("out")));

    // The renderer's own buffer (a page with blend modes composites through
    // it) fails the page the same way, instead of leaving a blank image:
    // room for one buffer, not for two.
    WriteFileBytes(dir.File("blend.pdf"), test::OnePagePdf("/G0 gs 0 0 0 rg 10 10 50 50 re f", "0 0 100 100",
                                                           "/ExtGState << /G0 << /BM /Multiply >> >>"));
    ChildProgram second(dir.Path(), {"-o", "out", "-d", "10000", "--max_memory", "100000", "-f", "png8", "blend.pdf"},
                        1200);
    second.Wait();
    EXPECT_EQ(6, second.ExitCode()) << second.Output();
    EXPECT_TRUE(Contains(second.Output(), "Not enough memory for the renderer's buffer of 13888 x 13888 pixels"))
        << second.Output();
    EXPECT_EQ(Names{}, FilesBelow(dir.File("out")));
}

TEST(ConverterPressureTest, AnElementThatCannotBeDrawnIsReportedAndTheRestIsDrawn)
{
    ScratchDir dir;
    // The first square's colour space cannot be made (its ICC stream is
    // missing); the second square after it is drawn.
    WriteFileBytes(dir.File("cs.pdf"),
                   test::OnePagePdf("/CS0 cs 1 sc 0 0 50 50 re f 0 0 0 rg 50 50 50 50 re f", "0 0 100 100",
                                    "/ColorSpace << /CS0 [/ICCBased 99 0 R] >>"));
    std::string output;
    std::string errors;
    // The page is written: a warning naming the file and page, on standard
    // error, with the colour space's own reason; none at verbosity 0.
    ASSERT_EQ(0, test::RunProgram(dir.Path(), "-o out -d 72 -f raw --gray cs.pdf", "", output, errors)) << errors;
    EXPECT_TRUE(errors.rfind("Warning: " + dir.File("cs.pdf") + ", page 1: ", 0) == 0) << errors;
    EXPECT_EQ(1, std::count(errors.begin(), errors.end(), '\n')) << errors;
    EXPECT_FALSE(Contains(errors + output, "Error:")) << errors << output;
    ASSERT_EQ(0, test::RunProgram(dir.Path(), "--verb 0 -o out0 -d 72 -f raw --gray cs.pdf", "", output, errors));
    EXPECT_EQ("", errors + output);
    const std::string raw = ReadFileBytes(dir.File("out/cs.raw"));
    ASSERT_EQ(100u * 100u, raw.size());
    EXPECT_EQ(50 * 50, std::count(raw.begin(), raw.end(), '\0'));
    EXPECT_EQ('\0', raw[25 * 100 + 75]);  // the second square: top right
}

// A 100 x 100 point page that draws `drawn` twice, in its content, a form,
// a tiling pattern's cell (four cells across the page) or an annotation's
// appearance, then a black 30 x 30 square. Its resources name /X, a form of
// a black 10 x 10 square; /I, a black one-pixel image; /Y, the form /X
// under /Matrix [1e30 0 0 1e30 0 0].
std::string PlacedTwicePdf(const std::string& where, const std::string& drawn, const std::string& big)
{
    const std::string twice = "q " + drawn + " Q q " + drawn + " Q";
    const std::string names = "/XObject << /X 5 0 R /I 6 0 R /Y 7 0 R >>";
    const std::string square = " 0 g 60 60 30 30 re f";
    vqz::test::PdfBuilder b;
    if (where == "page")
        b.AddOnePageDocument("0 0 100 100", names, twice + square);
    else if (where == "form")
        b.AddOnePageDocument("0 0 100 100", "/XObject << /W 8 0 R >>", "/W Do" + square);
    else if (where == "pattern cell")
        b.AddOnePageDocument("0 0 100 100", "/Pattern << /P 8 0 R >>",
                             "/Pattern cs /P scn 0 0 100 100 re f" + square);
    else
        b.AddOnePageDocument("0 0 100 100", "", square, "/Annots [9 0 R]");
    b.AddStream("/Type /XObject /Subtype /Form /BBox [0 0 10 10]", "0 g 0 0 10 10 re f");
    b.AddStream("/Type /XObject /Subtype /Image /Width 1 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 8",
                std::string(1, '\0'));
    b.AddStream("/Type /XObject /Subtype /Form /BBox [0 0 10 10] /Matrix [" + big + " 0 0 " + big + " 0 0]",
                "0 g 0 0 10 10 re f");
    if (where == "pattern cell")
        b.AddStream("/Type /Pattern /PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 50 50] /XStep 50 "
                    "/YStep 50 /Resources << " + names + " >>",
                    twice);
    else
        b.AddStream("/Type /XObject /Subtype /Form /BBox [0 0 100 100] /Resources << " + names + " >>", twice);
    b.AddObject("<< /Type /Annot /Subtype /Square /Rect [0 0 100 100] /F 4 /AP << /N 8 0 R >> >>");
    return b.Build().bytes;
}

TEST(ConverterPressureTest, PathsFormsAndImagesThatCannotBePlacedAreToldOncePerPageAndTheRestIsDrawn)
{
    // 1e30 as PDF writes numbers (no exponent): ten times a factor it is
    // 1e300, eleven times infinite.
    const std::string big = "1" + std::string(30, '0');
    std::string by_1e300;
    for (int i = 0; i < 10; ++i)
        by_1e300 += big + " 0 0 " + big + " 0 0 cm ";
    const std::string overflowing = by_1e300 + big + " 0 0 " + big + " 0 0 cm ";
    // A finite matrix under which the unit square's far corner is at 3e308.
    const std::string far_corner = by_1e300 + "150000000 0 150000000 150000000 0 0 cm ";
    const struct {
        const char* name;
        std::string drawn;
        const char* message;
    } cases[] = {
        {"form", overflowing + "/X Do", "A form cannot be placed: its transform is not finite"},
        {"form-matrix", by_1e300 + "/Y Do", "A form cannot be placed: its transform is not finite"},
        {"form-corners", far_corner + "/X Do", "A form cannot be placed: the corners of its box are not finite"},
        {"image", overflowing + "/I Do", "An image cannot be placed: its transform is not finite"},
        {"image-corners", far_corner + "/I Do", "An image cannot be placed: its corners are not finite"},
        {"path", overflowing + "0 g 0 0 10 10 re f", "Path coordinates are not finite"},
    };
    ScratchDir dir;
    std::string files;
    std::vector<std::pair<std::string, std::string>> expected;  // file, message
    for (const char* where : {"page", "form", "pattern cell", "annotation"}) {
        for (const auto& c : cases) {
            std::string name = std::string(where) + "-" + c.name;
            std::replace(name.begin(), name.end(), ' ', '-');
            WriteFileBytes(dir.File(name + ".pdf"), PlacedTwicePdf(where, c.drawn, big));
            files += " " + name + ".pdf";
            expected.emplace_back(name, c.message);
        }
    }
    // One run over all of them: each page is written with its square, and
    // told of once, by file and page, at the default verbosity 1.
    std::string output;
    std::string errors;
    ASSERT_EQ(0, test::RunProgram(dir.Path(), "-o out -d 72 -f raw --gray" + files, "", output, errors)) << errors;
    EXPECT_EQ(static_cast<long>(expected.size()), std::count(errors.begin(), errors.end(), '\n')) << errors;
    for (const auto& [name, message] : expected) {
        SCOPED_TRACE(name);
        const std::string line = "Warning: " + dir.File(name + ".pdf") + ", page 1: " + message + "\n";
        EXPECT_TRUE(Contains(errors, line)) << errors;
        const std::string raw = ReadFileBytes(dir.File("out/" + name + ".raw"));
        ASSERT_EQ(100u * 100u, raw.size());
        EXPECT_EQ(30 * 30, std::count(raw.begin(), raw.end(), '\0'));
        EXPECT_EQ('\0', raw[25 * 100 + 75]);  // the square: top right
    }
}

// The CMYK samples of pixel (x, y) of every directory of a TIFF file.
std::vector<std::vector<int>> CmykPixels(const std::string& path, uint32_t x, uint32_t y)
{
    std::vector<std::vector<int>> pixels;
    TIFF* tif = TIFFOpen(path.c_str(), "r");
    if (!tif)
        return pixels;
    do {
        uint16_t samples = 0;
        uint16_t photometric = 0;
        TIFFGetField(tif, TIFFTAG_SAMPLESPERPIXEL, &samples);
        TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &photometric);
        std::vector<uint8_t> row(static_cast<size_t>(TIFFScanlineSize(tif)));
        for (uint32_t r = 0; r <= y; ++r)
            TIFFReadScanline(tif, row.data(), r, 0);
        if (samples == 4 && photometric == PHOTOMETRIC_SEPARATED)
            pixels.push_back({row[x * 4], row[x * 4 + 1], row[x * 4 + 2], row[x * 4 + 3]});
        else
            pixels.push_back({});
    } while (TIFFReadDirectory(tif));
    TIFFClose(tif);
    return pixels;
}

TEST(ConverterPressureTest, CmykTiffKeepsPureBlackAndOtherFormatsSayWhatTheyDo)
{
    ScratchDir dir;
    WriteFileBytes(dir.File("k.pdf"), test::OnePagePdf("0 0 0 1 k 0 0 100 100 re f 1 0 0 0 k 0 0 10 10 re f"));
    std::string output;
    ASSERT_EQ(0, RunIn(dir, "-o out -d 72 -f tif --cmyk k.pdf", output)) << output;
    EXPECT_EQ((std::vector<std::vector<int>>{{0, 0, 0, 255}}), CmykPixels(dir.File("out/k.tif"), 50, 50));
    EXPECT_EQ((std::vector<std::vector<int>>{{255, 0, 0, 0}}), CmykPixels(dir.File("out/k.tif"), 5, 95));

    // A multi-page TIFF holds CMYK pages too.
    WriteFileBytes(dir.File("two.pdf"), test::PagesPdf(2, "0 0 0 1 k 0 0 100 100 re f"));
    ASSERT_EQ(0, RunIn(dir, "-o multi -d 72 -f tif --cmyk -m two.pdf", output)) << output;
    EXPECT_EQ((std::vector<std::vector<int>>{{0, 0, 0, 255}, {0, 0, 0, 255}}),
              CmykPixels(dir.File("multi/two.tif"), 30, 70));

    // Formats that cannot hold CMYK say what they write instead.
    ASSERT_EQ(0, RunIn(dir, "-o png -d 10 --cmyk k.pdf", output)) << output;
    EXPECT_TRUE(Contains(output, "Warning: --cmyk applies to TIFF output only (-f tif); the png pages are written "
                                 "in RGB\n"))
        << output;
    ASSERT_EQ(0, RunIn(dir, "-o gray -d 10 -f tif --cmyk --gray k.pdf", output)) << output;
    EXPECT_TRUE(Contains(output, "Warning: --cmyk is ignored: --gray asks for grey pages\n")) << output;
}

// Waits until the folder holds a file (the image being written appears
// as a temporary file in it): true, or false after a minute.
bool WaitForAFileIn(const std::string& folder)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (FilesBelow(folder).empty()) {
        if (std::chrono::steady_clock::now() > until)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

// The child starts with these four signals at their default action and
// unblocked (ChildProgram sets them so), whatever the test runner left
// them at: under nohup, or a runner that ignores SIGHUP, the program would
// keep the ignored SIGHUP ignored, as it should, and finish the file.
TEST(ConverterPressureTest, AnInterruptRemovesTheFileBeingWritten)
{
    for (const int signal_number : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
        SCOPED_TRACE(signal_number);
        ScratchDir dir;
        WriteFileBytes(dir.File("busy.pdf"), BusyPdf());
        fs::create_directories(dir.File("out"));
        // 20833 x 20833 pixels drawn in small strips: seconds of work.
        ChildProgram run(dir.Path(), {"-o", "out", "-d", "15000", "--max_memory", "16", "busy.pdf"});
        ASSERT_TRUE(WaitForAFileIn(dir.File("out")));
        run.Signal(signal_number);
        run.Wait();
        EXPECT_EQ(signal_number, run.TermSignal()) << run.Output();
        EXPECT_EQ(Names{}, FilesBelow(dir.File("out")));
    }

    // Started with SIGHUP ignored (as by nohup), the program keeps it
    // ignored: a hang-up while it writes does not stop it, and the file is
    // finished.
    ScratchDir dir;
    WriteFileBytes(dir.File("busy.pdf"), BusyPdf());
    fs::create_directories(dir.File("out"));
    test::ChildSettings nohup;
    nohup.ignored_signals = {SIGHUP};
    ChildProgram run(dir.Path(), {"-o", "out", "-d", "2500", "--max_memory", "2", "--verb", "0", "busy.pdf"}, nohup);
    ASSERT_TRUE(WaitForAFileIn(dir.File("out")));
    run.Signal(SIGHUP);
    run.Wait();
    EXPECT_EQ(0, run.TermSignal()) << run.Output();
    EXPECT_EQ(0, run.ExitCode()) << run.Output();
    EXPECT_EQ(Names{"busy.png"}, FilesBelow(dir.File("out")));
}

// A file-size limit (as "ulimit -f 16" sets) fails the write that passes
// it, as a full disk would: the page is reported with the system's reason,
// the run goes on, and nothing is left behind, not even a temporary file.
TEST(ConverterPressureTest, AFileSizeLimitFailsTheWriteWithItsReasonAndLeavesNothing)
{
    ScratchDir dir;
    WriteFileBytes(dir.File("two.pdf"), test::PagesPdf(2, "0 0 1 rg 0 0 100 100 re f 1 0 0 rg 10 10 50 50 re f"));
    const struct {
        std::vector<std::string> format;
        const char* reason;
    } cases[] = {
        {{"-f", "raw"}, "page 1: A PDF error occurred during conversion: Error writing to the file: File too large"},
        {{"-f", "bmp"}, "page 1: A PDF error occurred during conversion: Error writing to the file: File too large"},
        {{"-f", "jpg"}, "page 1: A PDF error occurred during conversion: Error writing to the file: File too large"},
        {{"-f", "tif"},
         "page 1: A PDF error occurred during conversion: TIFFCompress: An error occurred while compressing the "
         "image: Error writing to the file: File too large"},
        {{"-f", "tif", "-m"},
         "page 1: TIFFCompress: An error occurred while compressing the image: File too large; the multi-page "
         "file is not written"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.format.back());
        fs::remove_all(dir.File("out"));
        fs::create_directories(dir.File("out"));
        std::vector<std::string> args = {"-o", "out", "-d", "600"};
        args.insert(args.end(), c.format.begin(), c.format.end());
        args.push_back("two.pdf");
        ChildProgram run(dir.Path(), args, 0, 16);
        run.Wait();
        EXPECT_EQ(0, run.TermSignal()) << run.Output();
        EXPECT_EQ(6, run.ExitCode()) << run.Output();
        EXPECT_TRUE(Contains(run.Output(), "Error: " + dir.File("two.pdf") + ", " + c.reason + "\n")) << run.Output();
        EXPECT_EQ(Names{}, FilesBelow(dir.File("out")));
    }
}

TEST(ConverterPressureTest, FilesAndFolders)
{
    ScratchDir dir;
    WriteFileBytes(dir.File("square.pdf"), test::SquarePdf());
    std::string output;

    // The longest name the file system takes: 251 characters and ".png".
    const std::string long_name(251, 'n');
    EXPECT_EQ(0, RunIn(dir, "-o long -d 10 --prefix " + long_name + " square.pdf", output)) << output;
    EXPECT_EQ(Names{long_name + ".png"}, FilesBelow(dir.File("long")));

    // The system's reason when an output cannot be made.
    EXPECT_EQ(3, RunIn(dir, "-o long -d 10 --prefix " + long_name + "nn square.pdf", output));
    EXPECT_TRUE(Contains(output, "Error: " + dir.File("square.pdf") + ", page 1: Failed to create the output file: " +
                                     dir.File("long/" + long_name) + "nn.png: File name too long\n"))
        << output;
    WriteFileBytes(dir.File("afile"), "");
    EXPECT_EQ(3, RunIn(dir, "-o afile -d 10 square.pdf", output));
    EXPECT_TRUE(Contains(output, "Error: " + dir.File("square.pdf") + ", page 1: Failed to create the output file: " +
                                     dir.File("afile/square.png") + ": Not a directory\n"))
        << output;

    // A file where a mirrored output folder should go: that folder's files
    // are not converted (exit code 1), and the others are.
    fs::create_directories(dir.File("docs"));
    WriteFileBytes(dir.File("docs/d.pdf"), test::SquarePdf());
    fs::create_directories(dir.File("clash"));
    WriteFileBytes(dir.File("clash/docs"), "");
    EXPECT_EQ(1, RunIn(dir, "-o clash -d 10 docs square.pdf", output));
    EXPECT_TRUE(Contains(output, "Error: " + dir.File("docs/d.pdf") + ": Failed to create the output sub-directory: " +
                                     dir.File("clash/docs") + ": a file of that name is in the way\n"))
        << output;
    EXPECT_EQ((Names{"docs", "square.png"}), FilesBelow(dir.File("clash")));

    // A prefix never leads out of the output folder.
    for (const char* prefix : {"../up", "sub/name", "..", "a\\\\b"}) {
        EXPECT_EQ(1, RunIn(dir, std::string("-o safe -d 10 --prefix '") + prefix + "' square.pdf", output)) << prefix;
        EXPECT_TRUE(Contains(output, "Error: An illegal value was specified for 'prefix' option: ")) << output;
    }
    EXPECT_FALSE(fs::exists(dir.File("safe")));
    EXPECT_FALSE(fs::exists(dir.File("up.png")));

    // Links back up the tree are not followed twice.
    fs::create_directories(dir.File("tree/a"));
    WriteFileBytes(dir.File("tree/a/doc.pdf"), test::SquarePdf());
    fs::create_directory_symlink("..", dir.File("tree/a/up"));
    fs::create_directory_symlink(dir.File("tree"), dir.File("tree/a/root"));
    EXPECT_EQ(0, RunIn(dir, "-o walk -d 10 --subfolders tree", output)) << output;
    EXPECT_EQ(Names{"tree/a/doc.png"}, FilesBelow(dir.File("walk")));
    EXPECT_TRUE(Contains(output, "Warning: " + dir.File("tree/a/up") + ": skipped: it is a link to " +
                                     dir.File("tree") + ", a folder walked already\n"))
        << output;
}

// Makes `levels` nested folders named `name` below `base`, through
// descriptors, since their paths grow longer than the system takes; the
// last one holds the file `leaf` with `bytes`.
void MakeDeepFolders(const std::string& base, int levels, const std::string& name, const std::string& leaf,
                     const std::string& bytes)
{
    int fd = open(base.c_str(), O_DIRECTORY | O_RDONLY);
    for (int i = 0; i < levels && fd >= 0; ++i) {
        mkdirat(fd, name.c_str(), 0755);
        const int next = openat(fd, name.c_str(), O_DIRECTORY | O_RDONLY);
        close(fd);
        fd = next;
    }
    ASSERT_GE(fd, 0);
    const int file = openat(fd, leaf.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(file, 0);
    EXPECT_EQ(static_cast<ssize_t>(bytes.size()), write(file, bytes.data(), bytes.size()));
    close(file);
    close(fd);
}

// Removes the folder `name` below the folder open as `parent` with all it
// holds, through descriptors (the scratch folder's own removal goes by
// paths, which are too long here).
void RemoveTree(int parent, const char* name)
{
    const int fd = openat(parent, name, O_DIRECTORY | O_RDONLY | O_NOFOLLOW);
    if (fd < 0) {
        unlinkat(parent, name, 0);
        return;
    }
    DIR* folder = fdopendir(fd);
    while (dirent* entry = readdir(folder)) {
        if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0)
            continue;
        if (entry->d_type == DT_DIR)
            RemoveTree(fd, entry->d_name);
        else
            unlinkat(fd, entry->d_name, 0);
    }
    closedir(folder);
    unlinkat(parent, name, AT_REMOVEDIR);
}

// A folder whose path is longer than the system takes cannot be walked: it
// is named with the system's reason, and the rest is converted.
TEST(ConverterPressureTest, FoldersThatCannotBeWalkedAreNamed)
{
    ScratchDir dir;
    fs::create_directories(dir.File("deep"));
    WriteFileBytes(dir.File("deep/top.pdf"), test::SquarePdf());
    const std::string name(200, 'd');
    MakeDeepFolders(dir.File("deep"), 25, name, "bottom.pdf", test::SquarePdf());
    // The first folder whose path is too long.
    std::string first = dir.File("deep");
    while (first.size() < PATH_MAX)
        first += "/" + name;

    std::string output;
    std::string errors;
    const int result = test::RunProgram(dir.Path(), "-o out -d 10 --subfolders deep", "", output, errors);
    const int root = open(dir.Path().c_str(), O_DIRECTORY | O_RDONLY);
    RemoveTree(root, "deep");
    close(root);
    EXPECT_EQ(4, result);
    EXPECT_EQ("Error: " + first + ": the folder cannot be walked: File name too long (the path is " +
                  std::to_string(first.size()) + " bytes long; the system takes at most " +
                  std::to_string(PATH_MAX - 1) + ")\n",
              errors);
    EXPECT_EQ(Names{"deep/top.png"}, FilesBelow(dir.File("out")));
}

// A folder that may not be listed and a file that may not be read are
// named with the system's reason (exit code 4), and the rest is converted.
// Root lists and reads whatever it likes, so when the tests run as root the
// program runs as the user nobody; a test that cannot make that happen
// fails and says why (exit code 125).
TEST(ConverterPressureTest, AFolderOrFileThatMayNotBeReadIsNamedWithTheReason)
{
    ScratchDir dir;
    // The user the program runs as reaches the scratch folder and writes
    // into the output folder.
    ASSERT_EQ(0, chmod(dir.Path().c_str(), 0755));
    fs::create_directories(dir.File("docs/locked"));
    fs::create_directories(dir.File("out"));
    if (test::RunningAsRoot()) {
        ASSERT_EQ(0, chown(dir.File("out").c_str(), test::NobodyUid(), test::NobodyGid()));
    }
    WriteFileBytes(dir.File("docs/a.pdf"), test::SquarePdf());
    WriteFileBytes(dir.File("docs/locked/b.pdf"), test::SquarePdf());
    WriteFileBytes(dir.File("docs/unread.pdf"), test::SquarePdf());
    // A name that is not UTF-8 is opened by the program itself.
    const std::string latin1 = "docs/\xe9t\xe9.pdf";
    WriteFileBytes(dir.File(latin1), test::SquarePdf());
    ASSERT_EQ(0, chmod(dir.File("docs/locked").c_str(), 0));
    ASSERT_EQ(0, chmod(dir.File("docs/unread.pdf").c_str(), 0));
    ASSERT_EQ(0, chmod(dir.File(latin1).c_str(), 0));

    test::ChildSettings settings;
    settings.without_root = true;
    ChildProgram run(dir.Path(), {"-o", "out", "-d", "10", "--subfolders", "docs", "docs/unread.pdf"}, settings);
    run.Wait();
    chmod(dir.File("docs/locked").c_str(), 0755);  // so that the scratch folder can be removed
    const std::string output = run.Output();
    ASSERT_NE(125, run.ExitCode()) << output;
    EXPECT_EQ(4, run.ExitCode()) << output;
    EXPECT_TRUE(Contains(output, "Error: " + dir.File("docs/locked") +
                                     ": the folder cannot be walked: Permission denied\n"))
        << output;
    // Met in the folder, and named on the command line.
    const std::string unread = "Error: " + dir.File("docs/unread.pdf") +
                               ": Unknown Exception while trying to open file. (Permission denied)\n";
    const size_t first = output.find(unread);
    EXPECT_NE(std::string::npos, first) << output;
    EXPECT_NE(std::string::npos, output.find(unread, first + 1)) << output;
    EXPECT_TRUE(Contains(output, "Error: " + dir.File(latin1) +
                                     ": Unknown Exception while trying to open file. (Permission denied)\n"))
        << output;
    EXPECT_EQ(Names{"docs/a.png"}, FilesBelow(dir.File("out")));
}

TEST(ConverterPressureTest, TheExtensionRule)
{
    ScratchDir dir;
    fs::create_directories(dir.File("docs"));
    WriteFileBytes(dir.File("docs/a.pdf"), test::SquarePdf());
    WriteFileBytes(dir.File("docs/B.PDF"), test::SquarePdf());
    WriteFileBytes(dir.File("docs/c.txt"), test::SquarePdf());
    std::string output;
    // The value is compared without regard to case, with or without its dot.
    for (const char* value : {"pdf", ".PDF", "Pdf"}) {
        const std::string out = std::string("out_") + value;
        EXPECT_EQ(0, RunIn(dir, "-o '" + out + "' -d 10 --extension " + value + " docs", output)) << output;
        EXPECT_EQ((Names{"docs/B.png", "docs/a.png"}), FilesBelow(dir.File(out))) << value;
    }
    // A file the rule skips is silent in a folder, reported when named.
    EXPECT_EQ(4, RunIn(dir, "-o named -d 10 docs/c.txt docs/a.pdf", output));
    EXPECT_TRUE(Contains(output, "Error: " + dir.File("docs/c.txt") +
                                     ": not converted, its extension is not \".pdf\" (see --extension)\n"))
        << output;
    EXPECT_EQ(Names{"a.png"}, FilesBelow(dir.File("named")));
}

TEST(ConverterPressureTest, MessagesAndOptionChecks)
{
    ScratchDir dir;
    WriteFileBytes(dir.File("four.pdf"), test::SquarePdf(4));
    WriteFileBytes(dir.File("notpdf.pdf"), "this is not a PDF");
    // The catalog's /Pages is a number: the page tree cannot be read.
    vqz::test::PdfBuilder b;
    const int catalog = b.AddObject("<< /Type /Catalog /Pages 7 >>");
    b.SetTrailer("/Root", vqz::test::PdfBuilder::Ref(catalog));
    WriteFileBytes(dir.File("notree.pdf"), b.Build().bytes);
    std::string output;

    EXPECT_EQ(4, RunIn(dir, "-o out notpdf.pdf", output));
    EXPECT_TRUE(Contains(output, "\nError: " + dir.File("notpdf.pdf") + ": Header not found\n")) << output;

    EXPECT_EQ(4, RunIn(dir, "-o out notree.pdf", output));
    EXPECT_TRUE(Contains(output, "\nError: Failed to process: " + dir.File("notree.pdf") + ": ")) << output;
    EXPECT_FALSE(Contains(output, "'pages'")) << output;

    // Page lists that select nothing.
    for (const char* list : {"9-12", "''"}) {
        EXPECT_EQ(6, RunIn(dir, std::string("-o out -a ") + list + " four.pdf", output)) << list;
        EXPECT_TRUE(Contains(output, dir.File("four.pdf") + ": The page list '" + (list[0] == '\'' ? "" : list) +
                                         "' selects no page; the document has 4 pages\n"))
            << output;
    }

    // Clips that are not four numbers around an area.
    for (const char* clip : {"1,2,3", "1,2,x,4", "10,10,10,50", "1,2,3,4,5"}) {
        EXPECT_EQ(1, RunIn(dir, std::string("-o clip -c ") + clip + " four.pdf", output)) << clip;
        EXPECT_TRUE(Contains(output, std::string("Error: An illegal value was specified for 'clip' option: ") + clip))
            << output;
    }
    EXPECT_FALSE(fs::exists(dir.File("clip")));

    // A clip wholly off the page (or only touching its edge) draws nothing:
    // each page is refused, and no file is written.
    for (const char* clip : {"10000,10000,20000,20000", "100,0,200,100", "-50,-50,0,0"}) {
        EXPECT_EQ(6, RunIn(dir, std::string("-o off -a 1-2 -c ") + clip + " four.pdf", output)) << clip;
        for (const char* page : {"1", "2"})
            EXPECT_TRUE(Contains(output, "Error: " + dir.File("four.pdf") + ", page " + page +
                                             ": the clip area lies outside the page (its media box is 0,0,100,100), "
                                             "so the page is not written\n"))
                << output;
    }
    EXPECT_EQ(Names{}, FilesBelow(dir.File("off")));
    EXPECT_EQ(0, RunIn(dir, "-o part -a 1 -d 72 -c 50,50,20000,20000 four.pdf", output)) << output;
    EXPECT_EQ(Names{"four.png"}, FilesBelow(dir.File("part")));

    EXPECT_EQ(0, RunIn(dir, "--help", output));
    // -r turns pages clockwise, as a page's /Rotate does.
    EXPECT_TRUE(Contains(output, " clockwise. The allowed values are 0, 90, 180, and")) << output;
    EXPECT_FALSE(Contains(output, "counterclockwise")) << output;

    EXPECT_EQ(0, RunIn(dir, "--nocms -o none -a 1 -d 10 four.pdf", output));
    EXPECT_TRUE(Contains(output, "Colour management is off (--nocms).\n")) << output;

    // Every message ends its line and carries one "Error: ".
    EXPECT_EQ(4, RunIn(dir, "--nocms -o out missing.pdf notpdf.pdf", output));
    size_t start = 0;
    for (size_t end = output.find('\n'); end != std::string::npos; end = output.find('\n', start)) {
        const std::string line = output.substr(start, end - start);
        EXPECT_TRUE(line.find("Error:") == std::string::npos || line.rfind("Error: ", 0) == 0) << line;
        EXPECT_EQ(line.find("Error:"), line.rfind("Error:")) << line;
        start = end + 1;
    }
    EXPECT_EQ(output.size(), start) << "the last message does not end its line: " << output;
}

TEST(ConverterPressureTest, ThePasswordPromptIsOnTheTerminalGivesItBackAndKeepsWhatWasTypedAhead)
{
    ASSERT_TRUE(test::HaveQpdf()) << "qpdf is not installed (scripts/install-deps.sh installs it)";
    ScratchDir dir;
    WriteFileBytes(dir.File("locked.pdf"), test::EncryptedSquarePdf("zanfor9"));
    const std::string first_prompt = "Please enter the password: ";

    // Ctrl-C at the prompt, while echo is off.
    {
        test::TerminalProgram run(dir.Path(), {"-o", "out", "locked.pdf"});
        ASSERT_TRUE(run.WaitFor(first_prompt)) << run.Shown();
        run.Type("\x03");
        ASSERT_TRUE(run.Wait());
        EXPECT_EQ(SIGINT, run.TermSignal()) << run.Shown();
        EXPECT_TRUE(run.Echoes());
    }

    // End of input (Ctrl-D) at the prompt ends the prompting at once.
    {
        test::TerminalProgram run(dir.Path(), {"-o", "out", "locked.pdf"});
        ASSERT_TRUE(run.WaitFor(first_prompt)) << run.Shown();
        run.Type("\x04");
        ASSERT_TRUE(run.WaitFor("(none was typed)")) << run.Shown();
        ASSERT_TRUE(run.Wait());
        EXPECT_EQ(5, run.ExitCode()) << run.Shown();
        EXPECT_FALSE(Contains(run.Shown(), "Wrong password")) << run.Shown();
    }

    // With standard output sent to a log, the prompts still show on the
    // terminal and none goes into the log; a wrong password is said so.
    // The password typed before the prompt shows is read, not thrown away.
    test::TerminalProgram run(dir.Path(), {"-o", "out", "locked.pdf"}, dir.File("log"));
    run.Type("bad\n");
    ASSERT_TRUE(run.WaitFor("Wrong password.\r\nPlease enter the correct password: ")) << run.Shown();
    run.Type("zanfor9\n");
    ASSERT_TRUE(run.Wait()) << run.Shown();
    EXPECT_EQ(0, run.ExitCode()) << run.Shown();
    EXPECT_TRUE(run.Echoes());
    EXPECT_TRUE(Contains(run.Shown(), "A password is required to open: " + dir.File("locked.pdf"))) << run.Shown();
    EXPECT_FALSE(Contains(run.Shown(), "zanfor9")) << run.Shown();
    const std::string log = ReadFileBytes(dir.File("log"));
    EXPECT_FALSE(Contains(log, "assword")) << log;
    EXPECT_TRUE(Contains(log, "Processing")) << log;
    EXPECT_EQ(Names{"locked.png"}, FilesBelow(dir.File("out")));
}

} // namespace
} // namespace imprillo
