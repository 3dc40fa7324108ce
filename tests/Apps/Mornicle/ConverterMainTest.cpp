// The converter end to end: options to files, exit codes, the input walk,
// output naming, multi-page TIFF and passwords.
#include <gtest/gtest.h>

#include <tiffio.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "Apps/Mornicle/ConverterMain.h"
#include "ConverterFixture.h"
#include "support/PdfBuilder.h"
#include "support/Qpdf.h"
#include "support/TestFiles.h"

namespace imprillo {
namespace {

namespace fs = std::filesystem;
using test::ConverterRun;
using vqz::test::ReadFileBytes;
using vqz::test::ScratchDir;
using vqz::test::WriteFileBytes;

using test::FilesBelow;
using Names = std::vector<std::string>;

// Writes `pdf` to <dir>/<name>.pdf, converts it through `run` to a 72 dpi grey
// raw image in <dir>/out and returns the image's bytes.
std::string GrayRawAt72(const ScratchDir& dir, const std::string& name, const std::string& pdf,
                        ConverterRun& run)
{
    WriteFileBytes(dir.File(name + ".pdf"), pdf);
    EXPECT_EQ(0, run.Run({"-o", dir.File("out"), "-d", "72", "-f", "raw", "--gray", dir.File(name + ".pdf")}))
        << run.Text(e_msg_error);
    return ReadFileBytes(dir.File("out/" + name + ".raw"));
}

TEST(ConverterMainTest, HelpAndVersion)
{
    ConverterRun none;
    EXPECT_EQ(0, none.Run({}));
    const std::string info = none.Text(e_msg_info);
    EXPECT_EQ(0u, info.find("Imprillo "));
    EXPECT_NE(std::string::npos, info.find("Usage: imprillo [<options>] file...\n"));

    ScratchDir dir;
    WriteFileBytes(dir.File("doc.pdf"), test::SquarePdf());
    ConverterRun help;
    EXPECT_EQ(0, help.Run({"-h", "-o", dir.File("out"), dir.File("doc.pdf")}));
    EXPECT_NE(std::string::npos, help.Text(e_msg_info).find("OPTIONS"));
    EXPECT_FALSE(fs::exists(dir.File("out")));  // help converts nothing

    // The examples name files of the source folder that exist.
    const std::string help_text = help.Text(e_msg_info);
    const fs::path source = fs::path(FOLIAN_TEST_DATA).parent_path().parent_path();
    int examples = 0;
    for (size_t at = help_text.find(" examples/"); at != std::string::npos; at = help_text.find(" examples/", at + 1)) {
        const std::string name = help_text.substr(at + 1, help_text.find_first_of(" \n", at + 1) - at - 1);
        EXPECT_TRUE(fs::exists(source / name)) << name;
        ++examples;
    }
    EXPECT_GT(examples, 3);

    ConverterRun version;
    EXPECT_EQ(0, version.Run({"--version"}));
    EXPECT_EQ(std::string::npos, version.Text(e_msg_info).find("Usage"));
}

TEST(ConverterMainTest, CommandLineErrorsGiveOne)
{
    ConverterRun unknown;
    EXPECT_EQ(1, unknown.Run({"--frobnicate", "x.pdf"}));
    EXPECT_NE(std::string::npos, unknown.Text(e_msg_error).find("frobnicate"));

    // An unknown format is refused before any folder or file is made.
    ScratchDir dir;
    WriteFileBytes(dir.File("doc.pdf"), test::SquarePdf());
    ConverterRun format;
    EXPECT_EQ(1, format.Run({"-f", "gif", "-o", dir.File("out"), dir.File("doc.pdf")}));
    EXPECT_EQ("An illegal value was specified for output image format: gif\n|", format.Text(e_msg_error));
    EXPECT_FALSE(fs::exists(dir.File("out")));

    // Options without an input are an error at every verbosity, not a run
    // that did nothing: "-a doc.pdf" takes the file name for its page list.
    for (const Names& args :
         {Names{"-o", dir.File("out"), "-a", dir.File("doc.pdf")}, Names{"--verb", "0", "-d", "300"}}) {
        ConverterRun no_input;
        EXPECT_EQ(1, no_input.Run(args)) << args.back();
        EXPECT_EQ("No input files specified.|", no_input.Text(e_msg_error)) << args.back();
        EXPECT_FALSE(fs::exists(dir.File("out")));
    }
}

TEST(ConverterMainTest, MissingInputsAndBrokenDocumentsAreReportedAndSkipped)
{
    ScratchDir dir;
    WriteFileBytes(dir.File("doc.pdf"), test::SquarePdf());
    WriteFileBytes(dir.File("broken.pdf"), "this is not a PDF");
    const std::string out = dir.File("out");

    ConverterRun run;
    // "doc" without extension finds doc.pdf; nothere.txt and broken.pdf fail.
    const int result = run.Run({"-o", out, dir.File("nothere.txt"), dir.File("broken.pdf"), dir.File("doc")});
    const std::string errors = run.Text(e_msg_error);
    EXPECT_NE(std::string::npos, errors.find("Wrong input filename or path: " + dir.File("nothere.txt")));
    EXPECT_NE(std::string::npos, errors.find("broken.pdf"));
    EXPECT_EQ(4, result);
    EXPECT_EQ((Names{"doc.png"}), FilesBelow(out));
}

TEST(ConverterMainTest, VectorSquareHasItsExactPixelCount)
{
    ScratchDir dir;
    ConverterRun run;
    const std::string raw = GrayRawAt72(dir, "square", test::SquarePdf(), run);
    ASSERT_EQ(100u * 100u, raw.size());
    const auto black = std::count(raw.begin(), raw.end(), '\0');
    const auto white = std::count(raw.begin(), raw.end(), '\xff');
    EXPECT_EQ(50 * 50, black);
    EXPECT_EQ(100 * 100 - 50 * 50, white);
    // Rows run top to bottom: the square is 10 pixels from the left and bottom edges.
    EXPECT_EQ('\0', raw[(100 - 11) * 100 + 10]);
    EXPECT_EQ('\xff', raw[(100 - 10) * 100 + 10]);
    EXPECT_EQ((std::vector<std::string>{dir.File("out/square.raw")}), run.Written());
}

TEST(ConverterMainTest, PixelSizeAndClip)
{
    ScratchDir dir;
    WriteFileBytes(dir.File("tall.pdf"), test::SquarePdf(1, 300));
    const struct {
        std::vector<std::string> args;
        size_t bytes;    // grey raw rows carry no padding: width x height
        long black;      // -1: not checked
    } cases[] = {
        {{"--vres", "100"}, 34 * 100, -1},                 // width = ceil(100 x 100 / 300)
        {{"--hres", "10"}, 10 * 30, -1},                   // height = ceil(10 x 300 / 100)
        {{"--hres", "20", "--vres", "20"}, 20 * 20, -1},   // fixed size, aspect kept and centred
        {{"-d", "72", "-c", "60,60,10,10"}, 50 * 50, 50 * 50},  // the clip becomes the page
        {{"-d", "0.5"}, 1 * 4, -1},                        // raised to 1 dpi
    };
    int i = 0;
    for (const auto& c : cases) {
        const std::string out = dir.File("out" + std::to_string(i++));
        std::vector<std::string> args = {"-o", out, "-f", "raw", "--gray"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        args.push_back(dir.File("tall.pdf"));
        ConverterRun run;
        SCOPED_TRACE(out);
        ASSERT_EQ(0, run.Run(args)) << run.Text(e_msg_error);
        const std::string raw = ReadFileBytes(out + "/tall.raw");
        EXPECT_EQ(c.bytes, raw.size());
        if (c.black >= 0) {
            EXPECT_EQ(c.black, std::count(raw.begin(), raw.end(), '\0'));
        }
    }
}

// A page without area is drawn as US Letter, and the pages of a tree that
// gives none are taken from the file's page objects; --verb 2 says so.
TEST(ConverterMainTest, PagesWithoutAreaOrTreeAreDrawnAndSaidAtVerbosityTwo)
{
    ScratchDir dir;
    WriteFileBytes(dir.File("empty.pdf"), test::OnePagePdf("0 0 10 10 re f", "0 0 0 0"));
    vqz::test::PdfBuilder b;
    b.AddObject("<< /Type /Catalog /Pages 2 0 R >>");
    b.AddObject("<< /Type /Pages /Count 1 >>");
    b.AddObject("<< /Type /Page /MediaBox [0 0 50 20] /Resources << >> >>");
    b.SetTrailer("/Root", vqz::test::PdfBuilder::Ref(1));
    WriteFileBytes(dir.File("kidless.pdf"), b.Build().bytes);
    const struct {
        const char* name;
        size_t bytes;
        const char* said;
    } cases[] = {
        {"empty", 612 * 792, "page 1 has no media box with an area; it is drawn as US Letter"},
        {"kidless", 50 * 20, "the page tree gives no page; its 1 page objects are used"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (const char* verbosity : {"1", "2"}) {
            const std::string out = dir.File(std::string("out") + c.name + verbosity);
            ConverterRun run;
            ASSERT_EQ(0, run.Run({"-o", out, "-d", "72", "-f", "raw", "--gray", "--verb", verbosity,
                                  dir.File(std::string(c.name) + ".pdf")}))
                << run.Text(e_msg_error);
            EXPECT_EQ(c.bytes, ReadFileBytes(out + "/" + c.name + ".raw").size());
            EXPECT_EQ(run.Text(e_msg_info).find(c.said) != std::string::npos, verbosity[0] == '2')
                << run.Text(e_msg_info);
        }
    }
}

TEST(ConverterMainTest, FormsNeedingAppearancesStillRender)
{
    ScratchDir dir;
    ConverterRun run;
    const std::string raw = GrayRawAt72(dir, "form", test::FormPdf(), run);
    ASSERT_EQ(100u * 100u, raw.size());
    EXPECT_EQ(50 * 50, std::count(raw.begin(), raw.end(), '\0'));
}

TEST(ConverterMainTest, CheckBoxesNeedingAppearancesAreDrawn)
{
    vqz::test::PdfBuilder b;
    const int catalog = b.AddObject("<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [4 0 R] "
                                    "/NeedAppearances true >> >>");
    b.AddObject("<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    b.AddObject("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] /Annots [4 0 R] >>");
    b.AddObject("<< /Type /Annot /Subtype /Widget /FT /Btn /T (c) /V /Yes /Rect [20 20 80 80] /P 3 0 R "
                "/F 4 /MK << /CA (8) /BG [1] /BC [0] >> >>");
    b.SetTrailer("/Root", vqz::test::PdfBuilder::Ref(catalog));
    ScratchDir dir;
    ConverterRun run;
    const std::string raw = GrayRawAt72(dir, "check", b.Build().bytes, run);
    ASSERT_EQ(100u * 100u, raw.size());
    const auto at = [&raw](int x, int y_from_top) { return static_cast<uint8_t>(raw[y_from_top * 100 + x]); };
    EXPECT_LT(at(50, 50), 64);   // the middle of the cross
    EXPECT_LT(at(20, 50), 128);  // the border
    EXPECT_GT(at(50, 65), 192);  // the white background between the strokes
    EXPECT_GT(at(10, 50), 192);  // outside the widget
}

TEST(ConverterMainTest, OutputNamesFollowTheCounterRules)
{
    ScratchDir dir;
    WriteFileBytes(dir.File("doc.pdf"), test::SquarePdf(10));

    ConverterRun two;
    EXPECT_EQ(0, two.Run({"-o", dir.File("a"), "-a", "2,10", "-d", "10", dir.File("doc.pdf")}));
    EXPECT_EQ((Names{"doc_10.png", "doc_2.png"}), FilesBelow(dir.File("a")));

    ConverterRun digits;
    EXPECT_EQ(0, digits.Run({"-o", dir.File("b"), "-a", "2,10", "--digits", "3", "-d", "10", dir.File("doc.pdf")}));
    EXPECT_EQ((Names{"doc002.png", "doc010.png"}), FilesBelow(dir.File("b")));

    ConverterRun one;
    EXPECT_EQ(0, one.Run({"-o", dir.File("c"), "-a", "4", "-f", "jpeg", "-d", "10", dir.File("doc.pdf")}));
    EXPECT_EQ((Names{"doc.jpg"}), FilesBelow(dir.File("c")));

    // A page beyond the document is reported; the others are written.
    ConverterRun missing;
    EXPECT_EQ(6, missing.Run({"-o", dir.File("d"), "-a", "1,99", "-d", "10", dir.File("doc.pdf")}));
    // The error names the document.
    EXPECT_NE(std::string::npos, missing.Text(e_msg_error).find(dir.File("doc.pdf") + ": Page number 99 not found."));
    EXPECT_EQ((Names{"doc_1.png"}), FilesBelow(dir.File("d")));
}

TEST(ConverterMainTest, InputWalkMirrorsFolders)
{
    ScratchDir dir;
    fs::create_directories(dir.File("test/sub"));
    WriteFileBytes(dir.File("test/a.pdf"), test::SquarePdf());
    WriteFileBytes(dir.File("test/B.PDF"), test::SquarePdf());  // the extension is compared lower-cased
    WriteFileBytes(dir.File("test/sub/c.pdf"), test::SquarePdf());
    WriteFileBytes(dir.File("test/notes.txt"), "not a document");

    ConverterRun flat;
    EXPECT_EQ(0, flat.Run({"-o", dir.File("out1"), "-d", "10", dir.File("test")}));
    EXPECT_EQ((Names{"test/B.png", "test/a.png"}), FilesBelow(dir.File("out1")));
    EXPECT_EQ("", flat.Text(e_msg_warning));

    // A folder whose documents are all in its subfolders converts nothing
    // without --subfolders, and says so once.
    fs::create_directories(dir.File("nested/empty"));
    fs::create_directories(dir.File("nested/docs"));
    WriteFileBytes(dir.File("nested/docs/d.pdf"), test::SquarePdf());
    WriteFileBytes(dir.File("nested/notes.txt"), "not a document");
    ConverterRun nested;
    EXPECT_EQ(0, nested.Run({"-o", dir.File("out4"), "-d", "10", dir.File("nested")}));
    EXPECT_EQ(Names{}, FilesBelow(dir.File("out4")));
    EXPECT_EQ(dir.File("nested") + ": it holds no .pdf file of its own, and its 2 subfolders are not walked "
                                   "(--subfolders walks them)|",
              nested.Text(e_msg_warning));

    ConverterRun deep;
    EXPECT_EQ(0, deep.Run({"-o", dir.File("out2"), "-d", "10", "--subfolders", dir.File("test")}));
    EXPECT_EQ((Names{"test/B.png", "test/a.png", "test/sub/c.png"}), FilesBelow(dir.File("out2")));

    // A trailing separator puts the files into the output folder itself.
    ConverterRun trailing;
    EXPECT_EQ(0, trailing.Run({"-o", dir.File("out3"), "-d", "10", dir.File("test") + "/"}));
    EXPECT_EQ((Names{"B.png", "a.png"}), FilesBelow(dir.File("out3")));
}

// ".." is mirrored by the name of the folder it stands for, "." is read as
// "./", and no image lands outside the output folder.
TEST(ConverterMainTest, DotDotIsMirroredByItsFolderAndNoImageLeavesTheOutputFolder)
{
    ScratchDir dir;
    fs::create_directories(dir.File("top/docs"));
    WriteFileBytes(dir.File("top/t.pdf"), test::SquarePdf());
    WriteFileBytes(dir.File("top/docs/a.pdf"), test::SquarePdf());
    const std::pair<const char*, Names> cases[] = {
        {"-o out ..", {"top/t.png"}},
        {"-o out .", {"a.png"}},  // "." is "./": into the output folder itself
        {"-o out ../docs/..", {"top/t.png"}},
        {"-o out ../", {"t.png"}},  // a trailing slash: into the output folder itself
        {"-o out --subfolders ..", {"top/docs/a.png", "top/t.png"}},
    };
    for (const auto& [args, written] : cases) {
        SCOPED_TRACE(args);
        std::string output;
        std::string errors;
        EXPECT_EQ(0, test::RunProgram(dir.File("top/docs"), std::string("-d 10 ") + args, "", output, errors)) << errors;
        EXPECT_EQ(written, FilesBelow(dir.File("top/docs/out")));
        // No image anywhere else.
        Names images;
        for (const std::string& name : FilesBelow(dir.File("top")))
            if (name.size() > 4 && name.compare(name.size() - 4, 4, ".png") == 0)
                images.push_back(name);
        Names expected;
        for (const std::string& name : written)
            expected.push_back("docs/out/" + name);
        EXPECT_EQ(expected, images);
        fs::remove_all(dir.File("top/docs/out"));
    }
}

// A folder's entries are taken in the order of their names, whatever order
// the file system lists them in; a folder reached both as itself and
// through a link is walked as itself, and the link is skipped with a
// message that says it is one.
TEST(ConverterMainTest, FoldersAreWalkedInNameOrderRealFoldersBeforeLinks)
{
    ScratchDir dir;
    fs::create_directories(dir.File("tree/b/deep"));
    for (const char* name : {"f", "b", "e", "a", "d", "c"})
        WriteFileBytes(dir.File(std::string("tree/") + name + ".pdf"), test::SquarePdf());
    WriteFileBytes(dir.File("tree/b/deep/x.pdf"), test::SquarePdf());
    fs::create_directory_symlink("b/deep", dir.File("tree/a_link"));  // its name comes before "b"

    std::string output;
    std::string errors;
    EXPECT_EQ(0, test::RunProgram(dir.Path(), "-o out -d 10 --subfolders tree", "", output, errors));
    std::string expected = "Processing... \n";
    for (const char* name : {"a.pdf", "b/deep/x.pdf", "b.pdf", "c.pdf", "d.pdf", "e.pdf", "f.pdf"})
        expected += dir.File("tree/") + name + "\n";
    EXPECT_EQ(expected, output);
    EXPECT_EQ("Warning: " + dir.File("tree/a_link") + ": skipped: it is a link to " + dir.File("tree/b/deep") +
                  ", a folder walked already\n",
              errors);
    EXPECT_EQ((Names{"tree/a.png", "tree/b.png", "tree/b/deep/x.png", "tree/c.png", "tree/d.png", "tree/e.png",
                     "tree/f.png"}),
              FilesBelow(dir.File("out")));
}

TEST(ConverterMainTest, OutputNeverReplacesTheInput)
{
    ScratchDir dir;
    const std::string pdf = test::SquarePdf();
    WriteFileBytes(dir.File("doc.raw"), pdf);
    ConverterRun run;
    EXPECT_EQ(3, run.Run({"-o", dir.Path(), "--extension", ".raw", "-f", "raw", dir.File("doc.raw")}));
    EXPECT_EQ(pdf, ReadFileBytes(dir.File("doc.raw")));
    EXPECT_EQ((Names{"doc.raw"}), FilesBelow(dir.Path()));
}

// Reads every directory of a TIFF file: its width, and what its page shows,
// one letter per page: 'S' the square (the pixel in its middle black, the
// one in the top-left corner white), 'W' nothing (every pixel white), '?'
// anything else or pixels that cannot be read.
int TiffDirectories(const std::string& path, std::vector<uint32_t>& widths, std::string& pages)
{
    TIFF* tif = TIFFOpen(path.c_str(), "r");
    if (!tif)
        return -1;
    int count = 0;
    pages.clear();
    do {
        uint32_t w = 0;
        uint32_t h = 0;
        TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &w);
        TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &h);
        widths.push_back(w);
        std::vector<uint32_t> rgba(size_t(w) * h);
        char shows = '?';
        if (TIFFReadRGBAImageOriented(tif, w, h, rgba.data(), ORIENTATION_TOPLEFT, 0)) {
            // 36 dpi: the square covers x 5..30 and y 20..45 from the top.
            const auto white = [](uint32_t pixel) { return (pixel & 0xFFFFFF) == 0xFFFFFF; };
            if (std::all_of(rgba.begin(), rgba.end(), white))
                shows = 'W';
            else if ((rgba[size_t(32) * w + 17] & 0xFFFFFF) == 0 && white(rgba[size_t(2) * w + 2]))
                shows = 'S';
        }
        pages += shows;
        ++count;
    } while (TIFFReadDirectory(tif));
    TIFFClose(tif);
    return count;
}

TEST(ConverterMainTest, MultiPageTiffHasOneDirectoryPerSelectedPage)
{
    ScratchDir dir;
    WriteFileBytes(dir.File("doc.pdf"), test::SquarePdf(5));
    const struct {
        const char* name;
        const char* format;
        std::vector<std::string> extra;
    } cases[] = {
        {"rgb", "tif", {}},
        {"mono", "tif", {"--mono"}},
        {"tif8", "tif8", {}},
        {"tif8 gray", "tif8", {"--gray"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string out = dir.File(std::string("out_") + c.name);
        std::vector<std::string> args = {"-o", out, "-f", c.format, "-m", "-a", "1,3-4", "-d", "36"};
        args.insert(args.end(), c.extra.begin(), c.extra.end());
        args.push_back(dir.File("doc.pdf"));
        ConverterRun run;
        ASSERT_EQ(0, run.Run(args)) << run.Text(e_msg_error);
        EXPECT_EQ((Names{"doc.tif"}), FilesBelow(out));
        std::vector<uint32_t> widths;
        std::string pages;
        EXPECT_EQ(3, TiffDirectories(out + "/doc.tif", widths, pages));
        EXPECT_EQ((std::vector<uint32_t>{50, 50, 50}), widths);
        EXPECT_EQ("SSS", pages);
    }

    // One selected page goes the single-file way.
    ConverterRun single;
    ASSERT_EQ(0, single.Run({"-o", dir.File("one"), "-f", "tif", "-m", "-a", "2", "-d", "36", dir.File("doc.pdf")}));
    EXPECT_EQ((Names{"doc.tif"}), FilesBelow(dir.File("one")));
}

// The samples per pixel of each directory of a TIFF file.
std::vector<int> TiffSamplesPerPixel(const std::string& path)
{
    std::vector<int> samples;
    TIFF* tif = TIFFOpen(path.c_str(), "r");
    if (!tif)
        return samples;
    do {
        uint16_t n = 0;
        TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &n);
        samples.push_back(n);
    } while (TIFFReadDirectory(tif));
    TIFFClose(tif);
    return samples;
}

TEST(ConverterMainTest, MultiPageTiffPagesAreOpaqueForOnePageToo)
{
    // --transparent_page is said to be ignored for multi-page TIFF, and is:
    // one selected page, written as a TIFF of its own, is the same opaque
    // RGB page as the pages of a longer file, on white.
    ScratchDir dir;
    WriteFileBytes(dir.File("doc.pdf"), test::SquarePdf(3));
    for (const char* pages : {"2", "1-3"}) {
        SCOPED_TRACE(pages);
        const std::string out = dir.File(std::string("out") + pages);
        ConverterRun run;
        ASSERT_EQ(0, run.Run({"-o", out, "-f", "tif", "-m", "--transparent_page", "-a", pages, "-d", "36",
                              dir.File("doc.pdf")}))
            << run.Text(e_msg_error);
        EXPECT_EQ("--transparent_page is ignored: the pages of a multi-page TIFF have no alpha channel; they are "
                  "drawn on white|",
                  run.Text(e_msg_warning));
        std::vector<uint32_t> widths;
        std::string shown;
        const int count = TiffDirectories(out + "/doc.tif", widths, shown);
        EXPECT_EQ(std::string(size_t(count), 'S'), shown);
        EXPECT_EQ(std::vector<int>(size_t(count), 3), TiffSamplesPerPixel(out + "/doc.tif"));
    }
    // Without --multipage a TIFF keeps the transparency.
    ConverterRun single;
    ASSERT_EQ(0, single.Run({"-o", dir.File("plain"), "-f", "tif", "--transparent_page", "-a", "2", "-d", "36",
                             dir.File("doc.pdf")}));
    EXPECT_EQ("", single.Text(e_msg_warning));
    EXPECT_EQ(std::vector<int>{4}, TiffSamplesPerPixel(dir.File("plain/doc.tif")));
}

// Encrypted with AES, a stream of nothing is 32 bytes (a 16-byte vector and
// a block of padding): such pages are blank, written as white pages, and a
// multi-page file keeps them. A page that cannot be read is left out of the
// multi-page file, and the error says so.
TEST(ConverterMainTest, EncryptedEmptyPagesAreBlankAndMultiPageFilesKeepEveryPage)
{
    // Page 1: an empty stream; page 2: Flate data of nothing (8 bytes);
    // page 3: the square.
    vqz::test::PdfBuilder b;
    b.AddObject("<< /Type /Catalog /Pages 2 0 R >>");
    b.AddObject("<< /Type /Pages /Kids [3 0 R 4 0 R 5 0 R] /Count 3 >>");
    for (int content = 6; content <= 8; ++content)
        b.AddObject("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] /Contents " + std::to_string(content) +
                    " 0 R >>");
    b.AddStream("", "");
    b.AddStream("/Filter /FlateDecode", std::string("\x78\x9c\x03\x00\x00\x00\x00\x01", 8));
    b.AddStream("", "0 0 0 rg 10 10 50 50 re f\n");
    b.SetTrailer("/Root", vqz::test::PdfBuilder::Ref(1));
    const std::string plain = b.Build().bytes;

    ScratchDir dir;
    for (const char* aes : {"128 --use-aes=y", "256"}) {
        SCOPED_TRACE(aes);
        const std::string name = std::string("aes") + aes[0];
        WriteFileBytes(dir.File(name + ".pdf"), vqz::test::QpdfEncrypt(plain, aes, "disable"));
        ConverterRun single;
        ASSERT_EQ(0, single.Run({"-o", dir.File(name), "-p", "user", "-d", "72", "-f", "raw", "--gray",
                                 dir.File(name + ".pdf")}))
            << single.Text(e_msg_error);
        for (const char* page : {"_1", "_2"}) {
            const std::string image = ReadFileBytes(dir.File(name + "/" + name + page + ".raw"));
            EXPECT_EQ(100 * 100, std::count(image.begin(), image.end(), '\xff')) << page;
        }
        const std::string square = ReadFileBytes(dir.File(name + "/" + name + "_3.raw"));
        EXPECT_EQ(50 * 50, std::count(square.begin(), square.end(), '\0'));

        ConverterRun multi;
        ASSERT_EQ(0, multi.Run({"-o", dir.File(name + "m"), "-p", "user", "-d", "36", "-f", "tif", "-m",
                                dir.File(name + ".pdf")}))
            << multi.Text(e_msg_error);
        std::vector<uint32_t> widths;
        std::string pages;
        EXPECT_EQ(3, TiffDirectories(dir.File(name + "m/" + name + ".tif"), widths, pages));
        EXPECT_EQ("WWS", pages);
    }

    // A page whose content cannot be decoded is not drawn: the error names
    // the multi-page file that goes on without it.
    vqz::test::PdfBuilder broken;
    broken.AddObject("<< /Type /Catalog /Pages 2 0 R >>");
    broken.AddObject("<< /Type /Pages /Kids [3 0 R 4 0 R 5 0 R] /Count 3 >>");
    for (const char* content : {"7", "6", "7"})
        broken.AddObject(std::string("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] /Contents ") + content +
                         " 0 R >>");
    broken.AddStream("/Filter /FlateDecode", "this is not Flate data at all");
    broken.AddStream("", "0 0 0 rg 10 10 50 50 re f\n");
    broken.SetTrailer("/Root", vqz::test::PdfBuilder::Ref(1));
    WriteFileBytes(dir.File("broken.pdf"), broken.Build().bytes);
    ConverterRun refused;
    EXPECT_EQ(6, refused.Run({"-o", dir.File("brokenm"), "-d", "36", "-f", "tif", "-m", dir.File("broken.pdf")}));
    EXPECT_EQ(dir.File("broken.pdf") + ", page 2: its content stream (object 6) cannot be decoded; nothing of the "
                                       "page can be read, so it is not written; " +
                  dir.File("brokenm/broken.tif") + " is written without it|",
              refused.Text(e_msg_error));
    std::vector<uint32_t> widths;
    std::string pages;
    EXPECT_EQ(2, TiffDirectories(dir.File("brokenm/broken.tif"), widths, pages));
    EXPECT_EQ("SS", pages);
}

// 1-bit pages whose rows end inside a byte (101 pixels wide): two runs
// write the same bytes, whichever way the page goes out.
TEST(ConverterMainTest, MonoPagesAreTheSameFileEveryRun)
{
    ScratchDir dir;
    WriteFileBytes(dir.File("doc.pdf"), test::PagesPdf(2, "0.5 g 10 10 30 10 re f 0 g 50 5 20 20 re f", "0 0 101 37"));
    const struct {
        std::vector<std::string> args;
        const char* file;
    } cases[] = {
        {{"-f", "png"}, "doc_1.png"},
        {{"-f", "png", "--dither"}, "doc_1.png"},
        {{"-f", "tif"}, "doc_1.tif"},
        {{"-f", "tif", "-m"}, "doc.tif"},
        {{"-f", "bmp"}, "doc_1.bmp"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file + std::string(c.args.size() > 2 ? " " + c.args[2] : ""));
        std::string files[2];
        for (std::string& file : files) {
            fs::remove_all(dir.File("out"));
            std::vector<std::string> args = {"--verb", "0", "--mono", "-d", "72", "-o", dir.File("out")};
            args.insert(args.end(), c.args.begin(), c.args.end());
            args.push_back(dir.File("doc.pdf"));
            ConverterRun run;
            ASSERT_EQ(0, run.Run(args)) << run.Text(e_msg_error);
            file = ReadFileBytes(dir.File("out/") + c.file);
        }
        EXPECT_FALSE(files[0].empty());
        EXPECT_TRUE(files[0] == files[1]);
    }
}

TEST(ConverterMainTest, IllegalOverprintEndsTheRunAtVerbosityTwo)
{
    ScratchDir dir;
    WriteFileBytes(dir.File("doc.pdf"), test::SquarePdf());
    ConverterRun loud;
    EXPECT_EQ(2, loud.Run({"-o", dir.File("b"), "--op", "maybe", "--verb", "2", dir.File("doc.pdf")}));
    EXPECT_NE(std::string::npos,
              loud.Text(e_msg_error).find("An illegal value was specified for overprint preview mode: maybe\n"));
    EXPECT_EQ(Names{}, FilesBelow(dir.File("b")));

    ConverterRun quiet;  // below verbosity 2 the value is ignored
    EXPECT_EQ(0, quiet.Run({"-o", dir.File("a"), "--op", "maybe", "-d", "10", dir.File("doc.pdf")}));
    EXPECT_EQ((Names{"doc.png"}), FilesBelow(dir.File("a")));
}

TEST(ConverterMainTest, PasswordsFromTheCommandLineAndThePrompt)
{
    ASSERT_TRUE(test::HaveQpdf()) << "qpdf is not installed (scripts/install-deps.sh installs it)";
    ScratchDir dir;
    WriteFileBytes(dir.File("locked.pdf"), test::EncryptedSquarePdf("zanfor9"));
    const std::string first_prompt =
        "A password is required to open: " + dir.File("locked.pdf") + "\nPlease enter the password: ";
    const std::string wrong_prompt = "Wrong password.\nPlease enter the correct password: ";
    auto prompts = [](const ConverterRun& run) {
        std::vector<std::string> shown;
        for (const auto& [kind, text] : run.messages)
            if (kind == e_msg_read_line)
                shown.push_back(text);
        return shown;
    };

    ConverterRun given;
    const int given_result =
        given.Run({"-o", dir.File("a"), "-p", "zanfor9", "--verb", "2", "-d", "10", dir.File("locked.pdf")});
    EXPECT_EQ(std::string::npos, given.Text(e_msg_info).find("zanfor9"));
    EXPECT_EQ(std::string::npos, given.Text(e_msg_error).find("password"));
    EXPECT_TRUE(prompts(given).empty());

    // Nothing can be read: one prompt, which does not speak of a wrong
    // password, then refused.
    ConverterRun refused;
    EXPECT_EQ(5, refused.Run({"-o", dir.File("c"), dir.File("locked.pdf")}));
    EXPECT_EQ(std::vector<std::string>{first_prompt}, prompts(refused));
    EXPECT_EQ("A valid password is required to open: " + dir.File("locked.pdf") + " (none was typed)|",
              refused.Text(e_msg_error));

    // A wrong password from the command line: the first prompt says so.
    ConverterRun wrong_given;
    EXPECT_EQ(5, wrong_given.Run({"-o", dir.File("c"), "-p", "nope", dir.File("locked.pdf")}));
    EXPECT_EQ(std::vector<std::string>{wrong_prompt}, prompts(wrong_given));
    EXPECT_EQ("Wrong password. Failed to open: " + dir.File("locked.pdf") + "|", wrong_given.Text(e_msg_error));

    // --noprompt: refused at once, naming -p. (A console whose standard
    // input is not a terminal does the same: tested through the program.)
    ConverterRun silent;
    EXPECT_EQ(5, silent.Run({"--noprompt", "-o", dir.File("c"), dir.File("locked.pdf")}));
    EXPECT_TRUE(prompts(silent).empty());
    EXPECT_EQ("A valid password is required to open: " + dir.File("locked.pdf") + " (give it with -p)|",
              silent.Text(e_msg_error));

    // A password typed for the first document of a folder is tried first
    // for the next one: one answer serves both.
    fs::create_directories(dir.File("folder"));
    fs::copy_file(dir.File("locked.pdf"), dir.File("folder/one.pdf"));
    fs::copy_file(dir.File("locked.pdf"), dir.File("folder/two.pdf"));
    ConverterRun folder;
    folder.answers = {"zanfor9", "unused"};
    folder.Run({"-o", dir.File("d"), "-d", "10", dir.File("folder")});
    EXPECT_EQ(1u, folder.next_answer);
    EXPECT_EQ(std::string::npos, folder.Text(e_msg_error).find("password"));

    EXPECT_EQ(0, given_result);
    EXPECT_EQ((Names{"locked.png"}), FilesBelow(dir.File("a")));
    EXPECT_EQ((Names{"folder/one.png", "folder/two.png"}), FilesBelow(dir.File("d")));

    ConverterRun typed;
    typed.answers = {"wrong", "zanfor9"};
    EXPECT_EQ(0, typed.Run({"-o", dir.File("b"), "-d", "10", dir.File("locked.pdf")}));
    EXPECT_EQ((std::vector<std::string>{first_prompt, wrong_prompt}), prompts(typed));
    EXPECT_EQ((Names{"locked.png"}), FilesBelow(dir.File("b")));
}

TEST(ConverterMainTest, StandardInputThatIsNotATerminalIsNeverAskedForAPassword)
{
    ASSERT_TRUE(test::HaveQpdf()) << "qpdf is not installed (scripts/install-deps.sh installs it)";
    ScratchDir dir;
    WriteFileBytes(dir.File("locked.pdf"), test::EncryptedSquarePdf("zanfor9"));
    WriteFileBytes(dir.File("plain.pdf"), test::SquarePdf());

    // A shell loop over a list: the encrypted file does not swallow the
    // lines that follow it, and the loop converts the rest of the list.
    WriteFileBytes(dir.File("list"), "locked.pdf\nzanfor9\nplain.pdf\n");
    WriteFileBytes(dir.File("loop.sh"), "while read -r f; do\n"
                                        "  '" IMPRILLO_EXE "' -d 10 -o out \"$f\" >> log 2>> errors\n"
                                        "  echo \"$f $?\"\n"
                                        "done < list\n");
    const std::string command = "cd '" + dir.Path() + "' && sh loop.sh > results";
    ASSERT_EQ(0, std::system(command.c_str()));
    const std::string results = ReadFileBytes(dir.File("results"));
    EXPECT_NE(std::string::npos, results.find("locked.pdf 5\n")) << results;
    EXPECT_NE(std::string::npos, results.find("zanfor9 4\n")) << results;  // read as a name, not a password
    const std::string errors = ReadFileBytes(dir.File("errors"));
    EXPECT_NE(std::string::npos, errors.find("Error: A valid password is required to open: " +
                                             dir.File("locked.pdf") +
                                             " (give it with -p; it is asked for only when standard input is a "
                                             "terminal)\n"))
        << errors;
    // Nothing of a prompt reaches the log or the terminal's place.
    EXPECT_EQ(std::string::npos, ReadFileBytes(dir.File("log")).find("assword")) << ReadFileBytes(dir.File("log"));
    EXPECT_EQ(std::string::npos, errors.find("Please enter"));

    // A wrong password on the command line is said to be wrong.
    std::string output;
    std::string errs;
    EXPECT_EQ(5, test::RunProgram(dir.Path(), "-p nope -o out locked.pdf", "zanfor9\n", output, errs));
    EXPECT_NE(std::string::npos, errs.find(" (the password given with -p is wrong)\n")) << errs;

    EXPECT_NE(std::string::npos, results.find("plain.pdf 0\n")) << results;
    EXPECT_EQ((Names{"plain.png"}), FilesBelow(dir.File("out")));
    EXPECT_EQ(0, test::RunProgram(dir.Path(), "-p zanfor9 -d 10 -o given locked.pdf", "", output));
    EXPECT_EQ((Names{"locked.png"}), FilesBelow(dir.File("given")));
}

} // namespace
} // namespace imprillo
