// What the converter tells a user, end to end: errors and warnings naming
// their file and page, option values that are replaced or that a format
// cannot honour, outputs of one run that would replace each other, the size
// of turned pages, and inputs that are not plain files or not UTF-8 names.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "ConverterFixture.h"
#include "support/TestFiles.h"

namespace imprillo {
namespace {

namespace fs = std::filesystem;
using test::ConverterRun;
using test::FilesBelow;
using vqz::test::ReadFileBytes;
using vqz::test::ScratchDir;
using vqz::test::WriteFileBytes;
using Names = std::vector<std::string>;

TEST(ConverterReportsTest, ProblemsNameTheirFileAndPageAndWhatWentWrong)
{
    ScratchDir dir;
    WriteFileBytes(dir.File("doc.pdf"), test::SquarePdf());

    // A missing input skips a file: said at every verbosity.
    ConverterRun missing;
    EXPECT_EQ(4, missing.Run({"--verb", "0", "-o", dir.File("out"), dir.File("nothere.pdf")}));
    EXPECT_EQ("Wrong input filename or path: " + dir.File("nothere.pdf") + "|", missing.Text(e_msg_error));

    ConverterRun page;
    EXPECT_EQ(6, page.Run({"--verb", "0", "-o", dir.File("out"), "-a", "9", dir.File("doc.pdf")}));
    EXPECT_EQ(dir.File("doc.pdf") + ": Page number 9 not found.|", page.Text(e_msg_error));

    // A page that cannot be drawn: the reason is given, and nothing is written.
    ConverterRun large;
    EXPECT_EQ(6, large.Run({"-o", dir.File("out"), "--max_pixels", "100", dir.File("doc.pdf")}));
    EXPECT_NE(std::string::npos, large.Text(e_msg_error).find(dir.File("doc.pdf") + ", page 1: The page image of "));
    EXPECT_NE(std::string::npos, large.Text(e_msg_error).find("is larger than the limit of 100 pixels"));
    EXPECT_EQ(Names{}, FilesBelow(dir.File("out")));

    // An element that cannot be drawn, drawn four times on each of two
    // pages: a warning per page, and the pages are written.
    WriteFileBytes(dir.File("holes.pdf"),
                   test::PagesPdf(2, "q 10 0 0 10 0 0 cm /Missing Do Q q 10 0 0 10 20 0 cm /Missing Do Q "
                                     "q 10 0 0 10 40 0 cm /Missing Do Q q 10 0 0 10 60 0 cm /Missing Do Q"));
    ConverterRun holes;
    EXPECT_EQ(0, holes.Run({"-o", dir.File("holes"), "-d", "10", dir.File("holes.pdf")}));
    EXPECT_EQ(dir.File("holes.pdf") + ", page 1: Missing resource: XObject /Missing|" + dir.File("holes.pdf") +
                  ", page 2: Missing resource: XObject /Missing|",
              holes.Text(e_msg_warning));
    EXPECT_EQ("", holes.Text(e_msg_error));
    EXPECT_EQ((Names{"holes_1.png", "holes_2.png"}), FilesBelow(dir.File("holes")));

    // Errors and warnings go to standard error, progress to standard output.
    std::string output;
    std::string errors;
    EXPECT_EQ(6, test::RunProgram(dir.Path(), "-o out -a 9 doc.pdf", "", output, errors));
    EXPECT_EQ("Processing... \n" + dir.File("doc.pdf") + "\n", output);
    EXPECT_EQ("Error: " + dir.File("doc.pdf") + ": Page number 9 not found.\n", errors);
}

TEST(ConverterReportsTest, ReplacedOptionValuesAreNamedWithTheValueUsed)
{
    ScratchDir dir;
    WriteFileBytes(dir.File("doc.pdf"), test::SquarePdf(2));
    const struct {
        std::vector<std::string> args;
        const char* warning;
    } cases[] = {
        {{"-r", "45"}, "An illegal value was specified for 'rotation' option: 45 (0 is used)"},
        {{"-b", "foo"}, "An illegal value was specified for 'box' option: foo (crop is used)"},
        {{"--op", "bogus"}, "An illegal value was specified for overprint preview mode: bogus (pdfx is used)"},
        {{"-f", "jpg", "-q", "150"}, "An illegal value was specified for 'quality' option: 150 (100 is used)"},
        {{"-f", "jpg", "-q", "5"}, "An illegal value was specified for 'quality' option: 5 (10 is used)"},
        {{"--digits", "10"},
         "An illegal value was specified for 'digits' option: 10 (1 to 9 are allowed; page numbers are not padded)"},
        {{"--gamma", "10"},
         "An illegal value was specified for 'gamma' option: 10 (above 0 and below 4 are allowed; the default gamma "
         "is used)"},
        {{"-d", "0.5"}, "An illegal value was specified for 'dpi' option: 0.5 (1 is used)"},
        {{"--vres", "-5"},
         "An illegal value was specified for 'vres' option: -5 (not used: the height follows the page)"},
        {{"-a", "2.5"}, "An illegal value was specified for 'pages' option: 2.5 (read as 2)"},
        {{"-a", "1-2x"}, "An illegal value was specified for 'pages' option: 1-2x (read as 1-2)"},
        {{"--icc_rgb", "missing.icc"}, "--icc_rgb missing.icc: "},
        {{"--config", "missing.xml"}, "--config missing.xml: "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args[1]);
        fs::remove_all(dir.File("out"));
        std::vector<std::string> args = {"-o", dir.File("out"), "--hres", "20"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        args.push_back(dir.File("doc.pdf"));
        ConverterRun run;
        EXPECT_EQ(0, run.Run(args)) << run.Text(e_msg_error);
        const std::string warnings = run.Text(e_msg_warning);
        EXPECT_EQ(0u, warnings.rfind(c.warning, 0)) << warnings;
        EXPECT_FALSE(FilesBelow(dir.File("out")).empty());
        // Said once, and not at verbosity 0.
        EXPECT_EQ(1, std::count(warnings.begin(), warnings.end(), '|')) << warnings;
        args.insert(args.begin(), {"--verb", "0"});
        ConverterRun quiet;
        EXPECT_EQ(0, quiet.Run(args));
        EXPECT_EQ("", quiet.Text(e_msg_warning));
    }

    // At verbosity 2 an illegal overprint value ends the run before any file.
    ConverterRun op;
    EXPECT_EQ(2, op.Run({"--verb", "2", "--op", "bogus", "-o", dir.File("op"), dir.File("doc.pdf")}));
    EXPECT_EQ("An illegal value was specified for overprint preview mode: bogus\n|", op.Text(e_msg_error));
    EXPECT_FALSE(fs::exists(dir.File("op")));
}

TEST(ConverterReportsTest, OptionsAFormatCannotHonourSaySo)
{
    ScratchDir dir;
    WriteFileBytes(dir.File("doc.pdf"), test::SquarePdf());
    const struct {
        std::vector<std::string> args;
        const char* warning;  // "" for none
    } cases[] = {
        {{"-f", "jpg", "--mono"}, "--mono makes 1-bit images in png, png8, tif and tif8 only; the jpg pages are "
                                  "written in grey"},
        {{"-f", "png", "--mono"}, ""},
        {{"-f", "jpg", "--transparent_page"},
         "--transparent_page is ignored: the jpg pages have no alpha channel; they are drawn on white"},
        {{"-f", "tif8", "--transparent_page"},
         "--transparent_page is ignored: the tif8 pages have no alpha channel; they are drawn on white"},
        {{"-f", "png", "--transparent_page"}, ""},
        {{"-f", "png", "-m"}, "--multipage applies to tif and tif8 only; the png pages are written one file each"},
        {{"-f", "tif", "-m"}, ""},
        {{"-f", "png8", "--dither"}, "--dither applies to tif8 and --mono only; png8 pages are not dithered"},
        {{"-f", "tif8", "--dither"}, ""},
        {{"-f", "png", "--mono", "--dither"}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args[1] + " " + c.args[2]);
        std::vector<std::string> args = {"-o", dir.File("out"), "-d", "10"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        args.push_back(dir.File("doc.pdf"));
        ConverterRun run;
        EXPECT_EQ(0, run.Run(args)) << run.Text(e_msg_error);
        EXPECT_EQ(*c.warning ? std::string(c.warning) + "|" : "", run.Text(e_msg_warning));
    }
}

TEST(ConverterReportsTest, AnOutputWrittenEarlierInTheRunIsNeverReplaced)
{
    ScratchDir dir;
    fs::create_directories(dir.File("d1"));
    fs::create_directories(dir.File("d2"));
    WriteFileBytes(dir.File("d1/doc.pdf"), test::SquarePdf(1, 100));
    WriteFileBytes(dir.File("d2/doc.pdf"), test::SquarePdf(1, 200));
    WriteFileBytes(dir.File("other.pdf"), test::SquarePdf(1, 300));

    ConverterRun files;
    EXPECT_EQ(3, files.Run({"-o", dir.File("out"), "-f", "raw", "--gray", "-d", "10", dir.File("d1/doc.pdf"),
                            dir.File("d2/doc.pdf")}));
    EXPECT_EQ(dir.File("d2/doc.pdf") + ", page 1: Failed to create the output file: " + dir.File("out/doc.raw") +
                  ": It was written for " + dir.File("d1/doc.pdf") +
                  " earlier in this run and is not replaced (an output folder per input folder keeps both: name the "
                  "folders, not the files)|",
              files.Text(e_msg_error));
    // The first document's image stays: 100 x 100 points at 10 dpi.
    EXPECT_EQ(13u * 13u, ReadFileBytes(dir.File("out/doc.raw")).size());

    // A prefix over several documents, a multi-page TIFF included.
    ConverterRun prefix;
    EXPECT_EQ(3, prefix.Run({"-o", dir.File("pre"), "--prefix", "p", "-f", "tif", "-m", "-d", "10",
                             dir.File("d1/doc.pdf"), dir.File("other.pdf")}));
    EXPECT_EQ(Names{"p.tif"}, FilesBelow(dir.File("pre")));

    // Named as folders, the inputs are mirrored and both are kept; a later
    // run replaces the files as before.
    for (int round = 0; round < 2; ++round) {
        ConverterRun folders;
        EXPECT_EQ(0, folders.Run({"-o", dir.File("mirror"), "-d", "10", dir.File("d1"), dir.File("d2")}))
            << folders.Text(e_msg_error);
        EXPECT_EQ((Names{"d1/doc.png", "d2/doc.png"}), FilesBelow(dir.File("mirror")));
    }
}

TEST(ConverterReportsTest, APixelSizeAppliesToTheTurnedPage)
{
    ScratchDir dir;
    // A page 100 wide and 300 high, black all over: turned, 300 wide.
    WriteFileBytes(dir.File("tall.pdf"), test::OnePagePdf("0 g 0 0 100 300 re f", "0 0 100 300"));
    for (const char* rotation : {"90", "270"}) {
        for (const auto& size : {std::vector<std::string>{"--hres", "150"}, {"--vres", "50"}}) {
            SCOPED_TRACE(std::string(rotation) + " " + size[0]);
            fs::remove_all(dir.File("out"));
            std::vector<std::string> args = {"-o", dir.File("out"), "-f", "raw", "--gray", "-r", rotation};
            args.insert(args.end(), size.begin(), size.end());
            args.push_back(dir.File("tall.pdf"));
            ConverterRun run;
            ASSERT_EQ(0, run.Run(args)) << run.Text(e_msg_error);
            // 150 x 50 pixels, all of them the page's: no margin around it.
            const std::string raw = ReadFileBytes(dir.File("out/tall.raw"));
            EXPECT_EQ(150u * 50u, raw.size());
            EXPECT_EQ(std::string::npos, raw.find_first_not_of('\0'));
        }
    }
}

TEST(ConverterReportsTest, OnlyRegularFilesAreReadAndNamesAreBytes)
{
    ScratchDir dir;
    fs::create_directories(dir.File("in"));
    WriteFileBytes(dir.File("in/a.pdf"), test::SquarePdf());
    ASSERT_EQ(0, mkfifo(dir.File("in/pipe.pdf").c_str(), 0600));

    // A pipe in a folder is skipped with a warning, not read (which would
    // wait for a writer for ever); named, it is an error.
    ConverterRun walk;
    EXPECT_EQ(0, walk.Run({"-o", dir.File("out"), "-d", "10", dir.File("in")})) << walk.Text(e_msg_error);
    EXPECT_EQ(Names{"in/a.png"}, FilesBelow(dir.File("out")));
    EXPECT_EQ(dir.File("in/pipe.pdf") + ": skipped: it is a pipe (FIFO), not a regular file|",
              walk.Text(e_msg_warning));
    ConverterRun named;
    EXPECT_EQ(4, named.Run({"-o", dir.File("out"), "-d", "10", dir.File("in/pipe.pdf")}));
    EXPECT_EQ(dir.File("in/pipe.pdf") + ": not converted: it is a pipe (FIFO), not a regular file|",
              named.Text(e_msg_error));

    // Names that are not UTF-8, of a folder and of a file, in and out, and
    // for a password message.
    const std::string folder = dir.File("caf\xe9");
    fs::create_directories(folder);
    WriteFileBytes(folder + "/na\xefve.pdf", test::SquarePdf());
    ConverterRun bytes;
    EXPECT_EQ(0, bytes.Run({"-o", dir.File("out\xff"), "-d", "10", folder})) << bytes.Text(e_msg_error);
    EXPECT_EQ(Names{"caf\xe9/na\xefve.png"}, FilesBelow(dir.File("out\xff")));
    ConverterRun tiff;
    EXPECT_EQ(0, tiff.Run({"-o", dir.File("out\xff"), "-f", "tif", "-m", "-d", "10", "--prefix", "m\xe9",
                           dir.File("in/a.pdf")}))
        << tiff.Text(e_msg_error);
    EXPECT_TRUE(fs::exists(dir.File("out\xff/m\xe9.tif")));
}

} // namespace
} // namespace imprillo
