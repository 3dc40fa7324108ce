// What the converter tells a user, end to end: errors and warnings naming
// their file and page, option values that are replaced or that a format
// cannot honour, outputs of one run that would replace each other, the size
// of turned pages, inputs that are not plain files or not UTF-8 names, and
// what a damaged or cut-off file has lost.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "ConverterFixture.h"
#include "support/PdfBuilder.h"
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

TEST(ConverterReportsTest, VerbosityAndResolutionAreCheckedAndEveryOptionIsEchoed)
{
    ScratchDir dir;
    WriteFileBytes(dir.File("doc.pdf"), test::SquarePdf());
    std::string output;
    std::string errors;

    // A verbosity outside 0..2 is named with the one used, whatever it is.
    EXPECT_EQ(0, test::RunProgram(dir.Path(), "--verb 5 -d 10 -o out doc.pdf", "", output, errors));
    EXPECT_EQ("Warning: An illegal value was specified for 'verb' option: 5 (0 to 2 are allowed; 2 is used)\n",
              errors);
    EXPECT_NE(std::string::npos, output.find("Rendering page: 1...\n")) << output;
    EXPECT_EQ(0, test::RunProgram(dir.Path(), "--verb -1 -d 10 -o out doc.pdf", "", output, errors));
    EXPECT_EQ("Warning: An illegal value was specified for 'verb' option: -1 (0 to 2 are allowed; 0 is used)\n",
              errors);
    EXPECT_EQ("", output);

    // A resolution that is not a finite number is refused before anything
    // is written, like other wrong values.
    for (const char* dpi : {"nan", "inf", "-inf"}) {
        EXPECT_EQ(1, test::RunProgram(dir.Path(), std::string("-d ") + dpi + " -o bad doc.pdf", "", output, errors));
        EXPECT_EQ(std::string("Error: An illegal value was specified for 'dpi' option: ") + dpi +
                      " (a number of 1 or more is needed)\n",
                  errors);
    }
    EXPECT_FALSE(fs::exists(dir.File("bad")));

    // --verb 2 names every option given, in the order of --help, before
    // anything else; a password is masked.
    EXPECT_EQ(0, test::RunProgram(dir.Path(),
                                  "--verb 2 -o echo --digits 2 -f png -d 10 --nocms -a 1 -b media -c 0,0,50,50 "
                                  "-r 90 --gray --gamma 1.5 --op off --max_memory 64 --max_pixels 100000 "
                                  "--noannots -p s3cret doc.pdf",
                                  "", output, errors))
        << errors;
    EXPECT_EQ(0u, output.find("'output' parameter: echo\n'digits' parameter: 2\n'format' parameter: png\n"
                              "'dpi' parameter: 10\n'nocms' parameter: true\n'pages' parameter: 1\n"
                              "'box' parameter: media\n'clip' parameter: 0,0,50,50\n'rotate' parameter: 90\n"
                              "'gray' parameter: true\n'gamma' parameter: 1.5\n'op' parameter: off\n"
                              "'max_memory' parameter: 64\n'max_pixels' parameter: 100000\n"
                              "'noannots' parameter: true\n'pass' parameter: ********\n'verb' parameter: 2\n"))
        << output;
    EXPECT_EQ(std::string::npos, output.find("s3cret"));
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

    // Folders named with a trailing slash (as tab completion writes them)
    // put their files into the output folder itself: the second is refused,
    // and the message says why and how to keep both.
    std::string output;
    std::string errors;
    EXPECT_EQ(3, test::RunProgram(dir.Path(), "-o slashed -d 10 d1/ d2/", "", output, errors));
    EXPECT_EQ("Error: " + dir.File("d2/doc.pdf") + ", page 1: Failed to create the output file: " +
                  dir.File("slashed/doc.png") + ": It was written for " + dir.File("d1/doc.pdf") +
                  " earlier in this run and is not replaced (a folder named with a trailing slash, as d1/ and d2/, "
                  "has its files written into the output folder itself; name them without the slash, as d1 d2, "
                  "to keep both)\n",
              errors);
    EXPECT_EQ(Names{"doc.png"}, FilesBelow(dir.File("slashed")));
    EXPECT_EQ(3, test::RunProgram(dir.Path(), "-o slashed1 -d 10 d1/doc.pdf d2//", "", output, errors));
    EXPECT_NE(std::string::npos, errors.find("(a folder named with a trailing slash, as d2//, has its files written "
                                             "into the output folder itself; name it without the slash, as d2, to "
                                             "keep both)\n"))
        << errors;

    // Named as folders, the inputs are mirrored and both are kept; a later
    // run replaces the files as before.
    for (int round = 0; round < 2; ++round) {
        ConverterRun folders;
        EXPECT_EQ(0, folders.Run({"-o", dir.File("mirror"), "-d", "10", dir.File("d1"), dir.File("d2")}))
            << folders.Text(e_msg_error);
        EXPECT_EQ((Names{"d1/doc.png", "d2/doc.png"}), FilesBelow(dir.File("mirror")));
    }
}

// The refusal of a second document with an output name written earlier in
// the run says why the names are the same and how to keep both. Within a
// folder the entries are taken in the order of their names: c.PDF comes
// before c.pdf.
TEST(ConverterReportsTest, TheRefusalOfAnOutputNameSaysHowToKeepBoth)
{
    ScratchDir dir;
    for (const char* file : {"d1/doc.pdf", "d2/doc.pdf", "x/d1/doc.pdf", "one/a.pdf", "one/b.pdf", "case/c.pdf",
                             "case/c.PDF", "count/doc_1.pdf"}) {
        fs::create_directories(fs::path(dir.File(file)).parent_path());
        WriteFileBytes(dir.File(file), test::SquarePdf());
    }
    WriteFileBytes(dir.File("count/doc.pdf"), test::SquarePdf(2));
    const std::string elsewhere = "convert them into different output folders (-o) to keep both";
    const struct {
        const char* args;
        std::string advice;
    } cases[] = {
        {"d1/doc.pdf d1/doc.pdf", "the same document was given twice"},
        {"d1/ d1/doc.pdf", "the same document was given twice"},
        {"--prefix p one/", "--prefix gives every document the same names; leave it out, or convert one document "
                            "per run with a prefix of its own, to keep both"},
        {"--prefix p one/a.pdf one/b.pdf", "--prefix gives every document the same names; leave it out, or convert "
                                           "one document per run with a prefix of its own, to keep both"},
        {"case", "both files are in one folder and their names differ only in the extension; rename one to keep "
                 "both"},
        {"count", "the page number added to one name gives the other; " + elsewhere},
        {"d1 x/d1", "folders of one name, d1, are mirrored into one output folder; " + elsewhere},
        {"d1/ x/d1/", elsewhere},
        {"d1/doc.pdf x/d1/doc.pdf", elsewhere},
        {"d1/doc.pdf d2/doc.pdf", "an output folder per input folder keeps both: name the folders, not the files"},
        {"d1/ d2/", "a folder named with a trailing slash, as d1/ and d2/, has its files written into the output "
                    "folder itself; name them without the slash, as d1 d2, to keep both"},
        {"d1/doc.pdf d2/", "a folder named with a trailing slash, as d2/, has its files written into the output "
                           "folder itself; name it without the slash, as d2, to keep both"},
        // A last element "." is read as a trailing slash.
        {"d1/. d2/.", "a folder named with a last element \".\", as d1/. and d2/., has its files written into the "
                      "output folder itself; name them without the \"/.\", as d1 d2, to keep both"},
        {"d1/. d2/", "a folder named with a trailing slash or a last element \".\", as d1/. and d2/, has its files "
                     "written into the output folder itself; name them without it, as d1 d2, to keep both"},
        {"d1/. x/d1/.", elsewhere},
    };
    int round = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args);
        const std::string out = "out" + std::to_string(++round);
        std::string output;
        std::string errors;
        EXPECT_EQ(3, test::RunProgram(dir.Path(), "-o " + out + " -d 10 " + c.args, "", output, errors));
        EXPECT_NE(std::string::npos, errors.find(" earlier in this run and is not replaced (" + c.advice + ")\n"))
            << errors;
    }
    // c.PDF was converted, c.pdf refused.
    std::string output;
    std::string errors;
    EXPECT_EQ(3, test::RunProgram(dir.Path(), "-o same -d 10 case", "", output, errors));
    EXPECT_EQ(0u, errors.find("Error: " + dir.File("case/c.pdf") + ", page 1: Failed to create the output file: " +
                              dir.File("same/case/c.png") + ": It was written for " + dir.File("case/c.PDF")))
        << errors;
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
    fs::create_symlink("gone.pdf", dir.File("in/dangling.pdf"));
    fs::create_symlink("loop2.pdf", dir.File("in/loop1.pdf"));
    fs::create_symlink("loop1.pdf", dir.File("in/loop2.pdf"));

    // A pipe in a folder is skipped with a warning, not read (which would
    // wait for a writer for ever); named, it is an error. So are links that
    // lead to no file.
    ConverterRun walk;
    EXPECT_EQ(0, walk.Run({"-o", dir.File("out"), "-d", "10", dir.File("in")})) << walk.Text(e_msg_error);
    EXPECT_EQ(Names{"in/a.png"}, FilesBelow(dir.File("out")));
    EXPECT_EQ(dir.File("in/dangling.pdf") + ": skipped: it is a link to a missing file, gone.pdf|" +
                  dir.File("in/loop1.pdf") + ": skipped: it is a loop of links|" + dir.File("in/loop2.pdf") +
                  ": skipped: it is a loop of links|" + dir.File("in/pipe.pdf") +
                  ": skipped: it is a pipe (FIFO), not a regular file|",
              walk.Text(e_msg_warning));
    ConverterRun named;
    EXPECT_EQ(4, named.Run({"-o", dir.File("out"), "-d", "10", dir.File("in/pipe.pdf"), dir.File("in/dangling.pdf"),
                            dir.File("in/loop1.pdf")}));
    EXPECT_EQ(dir.File("in/pipe.pdf") + ": not converted: it is a pipe (FIFO), not a regular file|" +
                  "Wrong input filename or path: " + dir.File("in/dangling.pdf") +
                  ": it is a link to a missing file, gone.pdf|Wrong input filename or path: " +
                  dir.File("in/loop1.pdf") + ": it is a loop of links|",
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

// A file cut off in the middle: it is said to be repaired, a page whose
// content is cut short is drawn with a warning, and pages whose content or
// page object the file no longer holds are errors and are not written.
TEST(ConverterReportsTest, ACutOffFileSaysWhatItLostPageByPage)
{
    vqz::test::PdfBuilder b;
    b.AddObject("<< /Type /Catalog /Pages 2 0 R >>");
    b.AddObject("<< /Type /Pages /Kids [3 0 R 4 0 R 5 0 R 9 0 R] /Count 4 >>");
    for (int content = 6; content <= 8; ++content)
        b.AddObject("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] /Contents " + std::to_string(content) +
                    " 0 R >>");
    const std::string square = "0 0 0 rg 10 10 50 50 re f\n";
    for (int content = 6; content <= 8; ++content)
        b.AddStream("", square + square);
    b.SetTrailer("/Root", vqz::test::PdfBuilder::Ref(1));
    const vqz::test::PdfFile whole = b.Build();
    // The file ends 20 bytes into the data of the second page's content.
    const size_t data = whole.bytes.find("stream\n", whole.Offset(7)) + 7;
    ScratchDir dir;
    WriteFileBytes(dir.File("cut.pdf"), whole.bytes.substr(0, data + 20));

    const std::string file = dir.File("cut.pdf");
    const std::string lost = "; nothing of the page can be read, so it is not written\n";
    std::string output;
    std::string errors;
    EXPECT_EQ(6, test::RunProgram(dir.Path(), "-d 72 -f raw --gray -o out cut.pdf", "", output, errors));
    EXPECT_EQ("Warning: " + file +
                  ": the file is damaged: its cross-reference table was rebuilt by scanning the file, and what "
                  "could not be recovered is reported page by page\n"
                  "Warning: " + file + ", page 2: its content stream (object 7) is cut short: the file holds 20 "
                  "of its 52 bytes\n"
                  "Error: " + file + ", page 3: its content stream (object 8) is missing" + lost +
                  "Error: " + file + ", page 4: its page object is missing or cannot be read" + lost,
              errors);
    EXPECT_EQ((Names{"cut_1.raw", "cut_2.raw"}), FilesBelow(dir.File("out")));
    // The first page is whole: its square is drawn.
    const std::string first = ReadFileBytes(dir.File("out/cut_1.raw"));
    EXPECT_EQ(50 * 50, std::count(first.begin(), first.end(), '\0'));

    // At verbosity 0 only the pages that were not written are said.
    EXPECT_EQ(6, test::RunProgram(dir.Path(), "--verb 0 -d 72 -f raw --gray -o out0 cut.pdf", "", output, errors));
    EXPECT_EQ("Error: " + file + ", page 3: its content stream (object 8) is missing" + lost + "Error: " + file +
                  ", page 4: its page object is missing or cannot be read" + lost,
              errors);
}

// A content stream whose Flate data breaks off at half is drawn up to the
// break, with one warning naming the stream and how far it decoded, also
// when the page is drawn in bands; the page is written (exit code 0). A
// stream too short to hold content that does not decode is a blank page,
// said at --verb 2 only.
TEST(ConverterReportsTest, ContentThatBreaksOffIsDrawnUpToTheBreakWithOneWarning)
{
    std::string bars;
    for (int i = 0; i < 200; ++i)
        bars += "0 0 0 rg " + std::to_string(i % 20 * 10) + " " + std::to_string(i / 20 * 20) + " 8 18 re f\n";
    uLongf size = compressBound(bars.size());
    std::string packed(size, '\0');
    compress2(reinterpret_cast<Bytef*>(packed.data()), &size, reinterpret_cast<const Bytef*>(bars.data()),
              bars.size(), 9);
    packed.resize(size);
    const auto page = [](const std::string& data) {
        vqz::test::PdfBuilder b;
        b.AddObject("<< /Type /Catalog /Pages 2 0 R >>");
        b.AddObject("<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
        b.AddObject("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R >>");
        b.AddStream("/Filter /FlateDecode", data);
        b.SetTrailer("/Root", vqz::test::PdfBuilder::Ref(1));
        return b.Build().bytes;
    };
    ScratchDir dir;
    const std::string cut = dir.File("cut.pdf");
    const std::string whole = dir.File("whole.pdf");
    const std::string short_bad = dir.File("short.pdf");
    WriteFileBytes(cut, page(packed.substr(0, packed.size() / 2)));
    WriteFileBytes(whole, page(packed));
    // The zlib header and a block of the reserved type: nothing decodes.
    WriteFileBytes(short_bad, page(packed.substr(0, 2) + std::string(8, '\xff')));

    const std::string head = cut + ", page 1: its content stream (object 4) breaks off: its FlateDecode data ends early, after ";
    const std::string tail = " decoded bytes; the content before that is drawn|";
    // The whole page in one piece, and in bands of a 1 MiB budget.
    for (const char* budget : {"1024", "1"}) {
        SCOPED_TRACE(budget);
        ConverterRun run;
        EXPECT_EQ(0, run.Run({"-o", dir.File(std::string("out") + budget), "-d", "600", "-f", "raw", "--gray",
                              "--max_memory", budget, cut, whole}));
        const std::string warnings = run.Text(e_msg_warning);
        EXPECT_EQ(0u, warnings.find(head)) << warnings;
        const size_t end = warnings.find(tail);
        ASSERT_NE(std::string::npos, end) << warnings;
        EXPECT_EQ(end + tail.size(), warnings.size()) << warnings;
        // What it decoded: more than a bar, less than all of them.
        const uint64_t decoded = std::stoull(warnings.substr(head.size(), end - head.size()));
        EXPECT_GT(decoded, 30u);
        EXPECT_LT(decoded, bars.size());
        // The bars before the break are drawn, those after it are not.
        const std::string image = ReadFileBytes(dir.File(std::string("out") + budget + "/cut.raw"));
        const std::string full = ReadFileBytes(dir.File(std::string("out") + budget + "/whole.raw"));
        ASSERT_EQ(image.size(), full.size());
        const auto black = [](const std::string& px) { return std::count(px.begin(), px.end(), '\0'); };
        EXPECT_GT(black(image), 0);
        EXPECT_LT(black(image), black(full));
    }
    ConverterRun quiet;
    EXPECT_EQ(0, quiet.Run({"-o", dir.File("quiet"), "-d", "72", "-f", "raw", "--gray", "--verb", "0", cut}));
    EXPECT_EQ("", quiet.Text(e_msg_warning) + quiet.Text(e_msg_error));

    // A file that ends inside the Flate data: the stream is cut short, which
    // says where it broke off, once.
    const std::string whole_bytes = page(packed);
    const size_t data = whole_bytes.find("stream\n") + 7;
    const std::string ends = dir.File("ends.pdf");
    WriteFileBytes(ends, whole_bytes.substr(0, data + packed.size() / 2));
    ConverterRun cut_file;
    EXPECT_EQ(0, cut_file.Run({"-o", dir.File("ends"), "-d", "72", "-f", "raw", "--gray", ends}));
    const std::string cut_warnings = cut_file.Text(e_msg_warning);
    EXPECT_NE(std::string::npos, cut_warnings.find(ends + ", page 1: its content stream (object 4) is cut short: the file holds " +
                                                   std::to_string(packed.size() / 2) + " of its " +
                                                   std::to_string(packed.size()) + " bytes|"))
        << cut_warnings;
    EXPECT_EQ(2, std::count(cut_warnings.begin(), cut_warnings.end(), '|')) << cut_warnings;  // and the repair

    // Ten bytes that do not decode stand for no content.
    for (const char* verb : {"1", "2"}) {
        ConverterRun run;
        EXPECT_EQ(0, run.Run({"-o", dir.File("short"), "-d", "72", "-f", "raw", "--gray", "--verb", verb, short_bad}));
        EXPECT_EQ("", run.Text(e_msg_warning) + run.Text(e_msg_error));
        const std::string note = short_bad + ", page 1: its content stream (object 4) is 10 bytes that do not decode "
                                             "(its FlateDecode data is damaged), which stands for no content\n";
        EXPECT_EQ(verb[0] == '2', run.Text(e_msg_info).find(note) != std::string::npos) << run.Text(e_msg_info);
    }
}

// Each kind of content stream, empty (/Length 0) or garbled in its middle
// (8 bytes changed, its /Length right), on a 100 x 100 page that draws a
// square besides. An empty stream warns nowhere; a garbled one decodes to
// its end and only its check value tells: one warning names it, and the page
// is written (exit code 0) with the same pixels as its twin without the
// check value, which cannot be verified and says nothing.
TEST(ConverterReportsTest, EmptyContentSaysNothingAndGarbledContentIsNamed)
{
    const std::string square = "0 g 10 10 30 30 re f\n";
    const struct {
        const char* name;
        std::string content;    // object 4, unless the stream itself is
        std::string resources;  // of the page
        std::string page_extra;
        std::vector<std::string> objects;  // from 5 on, before the stream
        std::string dict;                  // the stream's, besides its filter
        std::string head, body;            // its data: the head once, the body many times
        std::string where;
    } kinds[] = {
        {"page", "", "<< >>", "", {}, "", "", square, "its content stream (object 4)"},
        {"form", square + "/X Do", "<< /XObject << /X 5 0 R >> >>", "", {},
         "/Type /XObject /Subtype /Form /BBox [0 0 100 100]", "", "0 0 1 rg 50 50 40 40 re f\n",
         "form XObject (object 5)"},
        {"pattern", square + "/Pattern cs /P scn 50 50 40 40 re f", "<< /Pattern << /P 5 0 R >> >>", "", {},
         "/Type /Pattern /PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 10 10] /XStep 10 /YStep 10 "
         "/Resources << >>",
         "", "0.5 g 0 0 5 5 re f\n", "the cell of pattern (object 5)"},
        {"glyph", square + "BT /T 40 Tf 50 50 Td (a) Tj ET", "<< /Font << /T 5 0 R >> >>", "",
         {"<< /Type /Font /Subtype /Type3 /FontBBox [0 0 1000 1000] /FontMatrix [0.001 0 0 0.001 0 0] "
          "/CharProcs << /a 6 0 R >> /Encoding << /Differences [97 /a] >> /FirstChar 97 /LastChar 97 "
          "/Widths [1000] >>"},
         "", "1000 0 0 0 1000 1000 d1\n", "0 0 1000 1000 re f\n",
         "the glyph procedure (object 6) of Type 3 font 5 0 R"},
        {"annotation", square, "<< >>", "/Annots [5 0 R]",
         {"<< /Type /Annot /Subtype /Square /Rect [50 50 90 90] /AP << /N 6 0 R >> >>"},
         "/Type /XObject /Subtype /Form /BBox [0 0 40 40]", "", "0.5 g 0 0 40 40 re f\n",
         "the appearance stream (object 6) of annotation 5 0 R"},
        {"softmask", square + "/G gs 50 50 40 40 re f", "<< /ExtGState << /G 5 0 R >> >>", "",
         {"<< /Type /ExtGState /SMask 6 0 R >>", "<< /Type /Mask /S /Luminosity /G 7 0 R >>"},
         "/Type /XObject /Subtype /Form /BBox [0 0 100 100] /Group << /S /Transparency >>", "",
         "0.5 g 0 0 100 100 re f\n", "the group (object 7) of a soft mask"},
    };
    const auto document = [](const auto& kind, const std::string& data) {
        vqz::test::PdfBuilder b;
        b.AddObject("<< /Type /Catalog /Pages 2 0 R >>");
        b.AddObject("<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
        b.AddObject("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] /Resources " + kind.resources +
                    " /Contents 4 0 R " + kind.page_extra + " >>");
        if (!kind.content.empty())
            b.AddStream("", kind.content);
        for (const std::string& body : kind.objects)
            b.AddObject(body);
        b.AddStream(kind.dict + " /Filter /FlateDecode", data);
        b.SetTrailer("/Root", "1 0 R");
        return b.Build().bytes;
    };
    ScratchDir dir;
    for (const auto& kind : kinds) {
        SCOPED_TRACE(kind.name);
        std::string data = kind.head;
        for (int i = 0; i < 40; ++i)
            data += kind.body;
        // Stored blocks: the changed bytes are bytes of the data.
        uLongf size = compressBound(data.size());
        std::string whole(size, '\0');
        compress2(reinterpret_cast<Bytef*>(whole.data()), &size, reinterpret_cast<const Bytef*>(data.data()),
                  data.size(), 0);
        whole.resize(size);
        std::string garbled = whole;
        garbled.replace(kind.head.size() + (garbled.size() - kind.head.size()) / 2, 8, "@@@@@@@@");
        const struct {
            const char* variant;
            std::string data;
        } variants[] = {{"empty", ""},
                        {"whole", whole},
                        {"garbled", garbled},
                        {"unchecked", garbled.substr(0, garbled.size() - 4)}};
        for (const auto& v : variants) {
            SCOPED_TRACE(v.variant);
            const std::string file = dir.File(std::string(kind.name) + "-" + v.variant + ".pdf");
            WriteFileBytes(file, document(kind, v.data));
            test::ConverterRun run;
            EXPECT_EQ(0, run.Run({"-o", dir.File("out"), "-d", "72", "-f", "raw", "--gray", file}));
            const bool named = std::string(v.variant) == "garbled";
            EXPECT_EQ(named ? file + ", page 1: " + kind.where +
                                  " is damaged: its FlateDecode data does not match its check value, so some of its " +
                                  std::to_string(data.size()) + " decoded bytes may be wrong; the content is drawn as decoded|"
                            : std::string(),
                      run.Text(e_msg_warning));
            EXPECT_EQ("", run.Text(e_msg_error));
        }
        const std::string stem = dir.File(std::string("out/") + kind.name);
        const std::string drawn = ReadFileBytes(stem + "-garbled.raw");
        EXPECT_EQ(100u * 100u, drawn.size());
        EXPECT_EQ(ReadFileBytes(stem + "-unchecked.raw"), drawn);
    }
}

// A page-tree entry that holds no page is an error naming its page; the
// pages after it keep their numbers and are written.
TEST(ConverterReportsTest, PageTreeEntriesThatHoldNoPageAreNamed)
{
    const struct {
        const char* name;
        std::string kid;     // the second entry of /Kids; object 5 is below
        std::string five;
    } cases[] = {
        {"free", "9 0 R", "null"},
        {"number", "42", "null"},
        {"stream", "5 0 R", "<< /Length 2 >>\nstream\nxx\nendstream"},
        {"unreadable", "5 0 R", "<< /A (unterminated >>"},
        {"annotation", "5 0 R", "<< /Type /Annot /Subtype /Square >>"},
        {"nodewithoutkids", "5 0 R", "<< /Type /Pages /Count 1 >>"},
    };
    ScratchDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        vqz::test::PdfBuilder b;
        b.AddObject("<< /Type /Catalog /Pages 2 0 R >>");
        b.AddObject("<< /Type /Pages /Kids [3 0 R " + c.kid + " 4 0 R] /Count 3 >>");
        b.AddObject("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] >>");
        b.AddObject("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] >>");
        b.AddObject(c.five);
        b.SetTrailer("/Root", vqz::test::PdfBuilder::Ref(1));
        const std::string file = dir.File(std::string(c.name) + ".pdf");
        WriteFileBytes(file, b.Build().bytes);
        ConverterRun run;
        EXPECT_EQ(6, run.Run({"-o", dir.File(c.name), "-d", "10", file}));
        EXPECT_EQ(file + ", page 2: its page object is missing or cannot be read; nothing of the page can be read, "
                         "so it is not written|",
                  run.Text(e_msg_error));
        EXPECT_EQ((Names{std::string(c.name) + "_1.png", std::string(c.name) + "_3.png"}), FilesBelow(dir.File(c.name)));
    }
}

// A table whose entries for the page and its content are swapped: the file
// is said to be repaired, and the page is drawn.
TEST(ConverterReportsTest, SwappedTableEntriesAreRepaired)
{
    vqz::test::PdfBuilder b;
    b.AddObject("<< /Type /Catalog /Pages 2 0 R >>");
    b.AddObject("<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    b.AddObject("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] /Contents 4 0 R >>");
    b.AddStream("", "0 0 0 rg 10 10 50 50 re f\n");
    b.SetTrailer("/Root", vqz::test::PdfBuilder::Ref(1));
    const vqz::test::PdfFile built = b.Build();
    std::string bytes = built.bytes;
    char three[11], four[11];
    std::snprintf(three, sizeof three, "%010zu", built.Offset(3));
    std::snprintf(four, sizeof four, "%010zu", built.Offset(4));
    const size_t at3 = bytes.find(std::string(three) + " 00000 n");
    const size_t at4 = bytes.find(std::string(four) + " 00000 n");
    ASSERT_NE(std::string::npos, at3);
    ASSERT_NE(std::string::npos, at4);
    bytes.replace(at3, 10, four);
    bytes.replace(at4, 10, three);
    ScratchDir dir;
    WriteFileBytes(dir.File("swapped.pdf"), bytes);

    ConverterRun run;
    EXPECT_EQ(0, run.Run({"-o", dir.File("out"), "-d", "72", "-f", "raw", "--gray", dir.File("swapped.pdf")}));
    EXPECT_EQ("", run.Text(e_msg_error));
    EXPECT_EQ(dir.File("swapped.pdf") +
                  ": the file is damaged: its cross-reference table was rebuilt by scanning the file, and what "
                  "could not be recovered is reported page by page|",
              run.Text(e_msg_warning));
    const std::string image = ReadFileBytes(dir.File("out/swapped.raw"));
    EXPECT_EQ(50 * 50, std::count(image.begin(), image.end(), '\0'));
}

// One page at a time: what of its content and resources cannot be read, and
// whether the page is still written.
TEST(ConverterReportsTest, UnreadableContentAndResourcesAreNamed)
{
    const std::string square = "0 0 0 rg 10 10 50 50 re f";
    // Flate data of nothing: 8 bytes of a legitimate empty stream.
    const std::string empty_flate("\x78\x9c\x03\x00\x00\x00\x00\x01", 8);
    const struct {
        const char* name;
        std::string contents;   // the page's /Contents value; object 4 is the stream below
        std::string stream;     // object 4: dictionary entries, then data after '|'
        std::string resources;  // the page's /Resources value
        std::string extra;      // more page entries
        const char* problem;    // the message's reason, or "" for none
        bool written;
        bool cut = false;       // the file ends right after "stream" of object 4
    } cases[] = {
        {"fine", "4 0 R", "|" + square, "<< >>", "", "", true},
        {"nocontents", "", "|" + square, "<< >>", "", "", true},
        {"emptyflate", "4 0 R", "/Filter /FlateDecode|" + empty_flate, "<< >>", "", "", true},
        // A number the file's table does not name stands for null: no content.
        {"undefined", "9 0 R", "|" + square, "<< >>", "", "", true},
        {"undecodable", "4 0 R", "/Filter /FlateDecode|this is not Flate data at all", "<< >>", "",
         "its content stream (object 4) cannot be decoded", false},
        {"unknownfilter", "4 0 R", "/Filter /NoSuchFilter|" + square, "<< >>", "",
         "its content stream (object 4) cannot be read: ", false},
        {"number", "7", "|" + square, "<< >>", "", "its content stream is not a stream", false},
        {"partial", "[4 0 R 9 0 R]", "|" + square, "<< >>", "", "", true},
        {"partialundecodable", "[9 0 R 4 0 R]", "/Filter /FlateDecode|this is not Flate data at all", "<< >>", "",
         "its content stream 2 of 2 (object 4) cannot be decoded", false},
        {"cutafterstream", "4 0 R", "|" + square, "<< >>", "",
         "its content stream (object 4) is cut short: the file holds 0 of its 25 bytes", false, true},
        {"noresources", "4 0 R", "|" + square, "9 0 R", "", "its resources are missing", true},
        {"nofont", "4 0 R", "|" + square, "<< /Font << /F1 9 0 R >> >>", "", "its font /F1 is missing", true},
        // Its annotations are still drawn: the page shows something.
        {"annotated", "4 0 R", "/Filter /FlateDecode|this is not Flate data at all", "<< >>",
         "/Annots [<< /Type /Annot /Subtype /Square /Rect [0 0 9 9] /C [1 0 0] >>]",
         "its content stream (object 4) cannot be decoded",
         true},
    };
    ScratchDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        vqz::test::PdfBuilder b;
        b.AddObject("<< /Type /Catalog /Pages 2 0 R >>");
        b.AddObject("<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
        b.AddObject("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] /Resources " + c.resources +
                    (c.contents.empty() ? "" : " /Contents " + c.contents) + " " + c.extra + " >>");
        const size_t bar = c.stream.find('|');
        b.AddStream(c.stream.substr(0, bar), c.stream.substr(bar + 1));
        b.SetTrailer("/Root", vqz::test::PdfBuilder::Ref(1));
        const std::string file = dir.File(std::string(c.name) + ".pdf");
        const vqz::test::PdfFile built = b.Build();
        WriteFileBytes(file, c.cut ? built.bytes.substr(0, built.bytes.find("stream\n", built.Offset(4)) + 7)
                                   : built.bytes);
        ConverterRun run;
        const int result = run.Run({"-o", dir.File("out"), "-d", "10", file});
        const std::string said = run.Text(c.written ? e_msg_warning : e_msg_error);
        if (*c.problem) {
            EXPECT_EQ(0u, said.find(file + ", page 1: " + c.problem)) << said;
        } else {
            EXPECT_EQ("", run.Text(e_msg_warning) + run.Text(e_msg_error));
        }
        EXPECT_EQ(c.written ? 0 : 6, result) << run.Text(e_msg_error);
        EXPECT_EQ(c.written, fs::exists(dir.File(std::string("out/") + c.name + ".png")));
    }
}

// A page none of whose content can be read is still written when one of its
// annotations draws something, with the options in force; annotations that
// draw nothing leave it blank, and it is refused. What counts is what the
// renderer puts on the page: not an annotation placed off the page or on no
// area, one whose optional content is off, or one whose appearance paints
// nothing.
TEST(ConverterReportsTest, AnUnreadablePageCountsOnlyTheAnnotationsThatDraw)
{
    const std::string square = "/Subtype /Square /Rect [10 10 50 50] /C [1 0 0]";
    // Object 5 is the appearance stream below, object 6 an optional-content
    // group that the document's default configuration turns on or off.
    const std::string drawn = "/Subtype /Square /AP << /N 5 0 R >>";
    const std::string paints = "0 0 1 rg 0 0 10 10 re f";
    const std::string nothing = "none of its annotations draws anything";
    const struct {
        const char* name;
        std::string annots;  // the page's /Annots entries
        std::vector<std::string> args;
        std::string refusal;  // what the error adds after "nothing of the page can be read"; "" when written
        std::string appearance = {};  // object 5: entries, then data after '|'; "" for one that paints
        std::string off = {};         // the default configuration's /OFF array
    } cases[] = {
        {"square", "<< " + square + " >>", {}, ""},
        {"linkwithborder", "<< /Subtype /Link /Rect [10 10 50 50] /Border [0 0 1] >>", {}, ""},
        {"printed", "<< " + square + " /F 4 >>", {"--printmode"}, ""},
        {"onedraws", "<< " + square + " /F 2 >> << " + square + " >>", {}, ""},
        {"linkwithoutborder", "<< /Subtype /Link /Rect [10 10 50 50] /Border [0 0 0] >>", {}, nothing},
        {"hidden", "<< " + square + " /F 2 >>", {}, nothing},
        {"noview", "<< " + square + " /F 32 >>", {}, nothing},
        {"popup", "<< /Subtype /Popup /Rect [10 10 50 50] >>", {}, nothing},
        // No appearance, and none is made for its kind.
        {"noappearance", "<< /Subtype /Screen /Rect [10 10 50 50] >>", {}, nothing},
        {"notprinted", "<< " + square + " >>", {"--printmode"}, nothing + " when printed (--printmode)"},
        {"noannots", "<< " + square + " >>", {"--noannots"}, "--noannots leaves out its annotations"},
        // Where it lies: off the page, or on no area, it draws nothing; a
        // part on the page draws.
        {"appearance", "<< " + drawn + " /Rect [10 10 50 50] >>", {}, ""},
        {"rectoffpage", "<< " + drawn + " /Rect [200 200 250 250] >>", {}, nothing},
        {"generatedoffpage", "<< /Subtype /Square /Rect [200 200 250 250] /C [1 0 0] >>", {}, nothing},
        {"linkoffpage", "<< /Subtype /Link /Rect [-60 10 -10 50] /Border [0 0 1] >>", {}, nothing},
        {"rectpartlyonpage", "<< " + drawn + " /Rect [90 90 150 150] >>", {}, ""},
        {"rectnoarea", "<< " + drawn + " /Rect [10 10 10 50] >>", {}, nothing},
        // A missing appearance is generated first, and placed by the box it
        // draws (a line from its /L, a square's border), whatever the /Rect.
        {"linenoarea", "<< /Subtype /Line /Rect [10 10 10 10] /L [10 10 60 60] /C [1 0 0] >>", {}, ""},
        {"generatednoarea", "<< /Subtype /Square /Rect [10 10 10 50] /C [1 0 0] >>", {}, ""},
        {"bboxnoarea", "<< " + drawn + " /Rect [10 10 50 50] >>", {}, nothing, "/BBox [0 0 0 10]|" + paints},
        // Optional content that is off hides it, whatever it would draw.
        {"ocon", "<< " + drawn + " /Rect [10 10 50 50] /OC 6 0 R >>", {}, ""},
        {"ocoff", "<< " + drawn + " /Rect [10 10 50 50] /OC 6 0 R >>", {}, nothing, "", "6 0 R"},
        {"ocoffgenerated", "<< " + square + " /OC 6 0 R >>", {}, nothing, "", "6 0 R"},
        {"ocofflink", "<< /Subtype /Link /Rect [10 10 50 50] /Border [0 0 1] /OC 6 0 R >>", {}, nothing, "",
         "6 0 R"},
        {"ocoffmembership", "<< " + drawn + " /Rect [10 10 50 50] /OC << /Type /OCMD /OCGs [6 0 R] >> >>", {},
         nothing, "", "6 0 R"},
        // An appearance that paints nothing: no bytes, white space and
        // comments, or only operators that set the state and build paths.
        {"emptyappearance", "<< " + drawn + " /Rect [10 10 50 50] >>", {}, nothing, "/BBox [0 0 10 10]|"},
        {"blankappearance", "<< " + drawn + " /Rect [10 10 50 50] >>", {}, nothing,
         "/BBox [0 0 10 10]| \n\t% nothing here (f)\r\n"},
        // A square without a colour is generated an appearance that paints
        // neither border nor inside.
        {"generatednocolour", "<< /Subtype /Square /Rect [10 10 50 50] >>", {}, nothing},
        {"statesonly", "<< " + drawn + " /Rect [10 10 50 50] >>", {}, nothing,
         "/BBox [0 0 10 10]|/Span << /ActualText (S f Tj) >> BDC q 1 0 0 rg 0 0 5 5 re W n BT /F1 12 Tf ET Q EMC"},
        {"textappearance", "<< " + drawn + " /Rect [10 10 50 50] >>", {}, "",
         "/BBox [0 0 10 10]|BT /Helv 9 Tf (x) Tj ET"},
    };
    ScratchDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        vqz::test::PdfBuilder b;
        b.AddObject("<< /Type /Catalog /Pages 2 0 R /OCProperties << /OCGs [6 0 R] /D << /OFF [" + c.off +
                    "] >> >> >>");
        b.AddObject("<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
        b.AddObject("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] /Contents 4 0 R /Annots [" + c.annots +
                    "] >>");
        b.AddStream("/Filter /FlateDecode", "this is not Flate data at all");
        const std::string appearance = c.appearance.empty() ? "/BBox [0 0 10 10]|" + paints : c.appearance;
        const size_t bar = appearance.find('|');
        b.AddStream(appearance.substr(0, bar), appearance.substr(bar + 1));
        b.AddObject("<< /Type /OCG /Name (Layer) >>");
        b.SetTrailer("/Root", vqz::test::PdfBuilder::Ref(1));
        const std::string file = dir.File(std::string(c.name) + ".pdf");
        WriteFileBytes(file, b.Build().bytes);
        std::vector<std::string> args = {"-o", dir.File("out"), "-d", "10"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        args.push_back(file);
        ConverterRun run;
        const int result = run.Run(args);
        const bool written = c.refusal.empty();
        EXPECT_EQ(written ? 0 : 6, result) << run.Text(e_msg_error);
        EXPECT_EQ(written, fs::exists(dir.File(std::string("out/") + c.name + ".png")));
        EXPECT_EQ(written ? "" : file + ", page 1: its content stream (object 4) cannot be decoded; nothing of the "
                                        "page can be read and " + c.refusal + ", so it is not written|",
                  run.Text(e_msg_error));
    }
}

// A page whose content is null, or an object that the file's own
// cross-reference table marks free (an update deleted it) or does not name,
// is blank on purpose: it is written white, and --verb 2 says why. In a file
// whose table had to be rebuilt, an object that cannot be found was lost
// with the damage: that page is an error and is not written.
TEST(ConverterReportsTest, PagesWithoutContentOnPurposeAreBlankAndLostContentIsAnError)
{
    const std::string square = "0 0 0 rg 10 10 50 50 re f\n";
    const struct {
        const char* name;
        std::string contents;  // the page's /Contents; object 4 is below
        std::string four;      // object 4 (a stream's data after '|'), "" for none
        bool freed;            // an update marks object 4 free
        std::string note;      // said at --verb 2
    } cases[] = {
        {"null", "null", "", false, "its content stream is null"},
        {"nullobject", "4 0 R", "null", false, "its content stream (object 4) is null"},
        {"undefined", "9 0 R", "", false, "its content stream is null"},
        {"unnamed", "4 0 R", "", false, "its content stream is null"},
        {"freed", "4 0 R", "|" + square, true,
         "its content stream (object 4) is marked free in the file's cross-reference table"},
        {"array", "[9 0 R null 4 0 R]", "|", false, "its content stream 1 of 3 is null"},
    };
    ScratchDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (const bool damaged : {false, true}) {
            // The damaged file has no "startxref": its table is rebuilt.
            vqz::test::PdfBuilderOptions options;
            options.omit_startxref = damaged;
            vqz::test::PdfBuilder b(options);
            b.AddObject("<< /Type /Catalog /Pages 2 0 R >>");
            b.AddObject("<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
            b.AddObject("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] /Contents " + c.contents + " >>");
            if (const size_t bar = c.four.find('|'); bar != std::string::npos)
                b.AddStream(c.four.substr(0, bar), c.four.substr(bar + 1));
            else if (!c.four.empty())
                b.AddObject(c.four);
            b.SetTrailer("/Root", vqz::test::PdfBuilder::Ref(1));
            if (std::string(c.name) == "unnamed")
                b.SetTrailer("/Size", "20");  // 4 lies within the table, which has no entry for it
            if (c.freed) {
                b.NewRevision();
                b.FreeObject(4, 1);
            }
            const std::string name = std::string(c.name) + (damaged ? "_damaged" : "");
            const std::string file = dir.File(name + ".pdf");
            WriteFileBytes(file, b.Build().bytes);
            ConverterRun run;
            const int result = run.Run({"-o", dir.File("out"), "-d", "72", "-f", "raw", "--gray", "--verb", "2", file});
            const std::string written = dir.File("out/" + name + ".raw");
            const std::string image = fs::exists(written) ? ReadFileBytes(written) : std::string();
            // Lost: the objects named but not found in the rebuilt table.
            // The freed object is still in the file and is found again.
            const bool lost = damaged && c.contents.find("R") != std::string::npos && c.four.empty();
            if (lost) {
                EXPECT_EQ(6, result);
                EXPECT_NE(std::string::npos, run.Text(e_msg_error).find(file + ", page 1: its content stream"))
                    << run.Text(e_msg_error);
                EXPECT_NE(std::string::npos, run.Text(e_msg_error).find(" is missing; nothing of the page can be read"))
                    << run.Text(e_msg_error);
                EXPECT_FALSE(fs::exists(written));
                continue;
            }
            EXPECT_EQ(0, result) << run.Text(e_msg_error);
            EXPECT_EQ("", run.Text(e_msg_error));
            ASSERT_EQ(100u * 100u, image.size());
            if (damaged && c.freed) {
                EXPECT_EQ(50 * 50, std::count(image.begin(), image.end(), '\0'));
                continue;
            }
            EXPECT_EQ(100 * 100, std::count(image.begin(), image.end(), '\xff'));
            if (!damaged) {
                EXPECT_EQ("", run.Text(e_msg_warning));
                EXPECT_NE(std::string::npos,
                          run.Text(e_msg_info).find(file + ", page 1: " + c.note + ", which stands for no content\n"))
                    << run.Text(e_msg_info);
            }
        }
    }
}

// A public file whose update deletes its page's content object: one white
// page, as both other renderers draw it.
TEST(ConverterReportsTest, ContentDeletedByAnUpdateIsABlankPage)
{
    FOLIAN_REQUIRE_CORPUS();
    const std::string file = vqz::test::CorpusDir() + "/qpdf/incremental-3.pdf";
    ScratchDir dir;
    ConverterRun run;
    EXPECT_EQ(0, run.Run({"-o", dir.Path(), "-d", "10", "-f", "raw", "--gray", file})) << run.Text(e_msg_error);
    const std::string image = ReadFileBytes(dir.File("incremental-3.raw"));
    EXPECT_EQ(85u * 110u, image.size());
    EXPECT_EQ(static_cast<long>(image.size()), std::count(image.begin(), image.end(), '\xff'));
}

} // namespace
} // namespace imprillo
