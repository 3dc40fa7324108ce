// Output names and the staged output file.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <utility>

#include "Apps/Mornicle/OutputNaming.h"
#include "Apps/Mornicle/StagedOutputFile.h"
#include "support/TestFiles.h"

namespace imprillo {
namespace {

TEST(OutputNamingTest, CounterRules)
{
    const std::string base = OutputBasePath("/out/", "/", OutputBaseName("", "/in/doc.pdf"));
    EXPECT_EQ("/out/doc", base);

    const PageCounter one(-1, 1);
    EXPECT_EQ("/out/doc.png", PageFileName(base, one, 7, "png"));

    const PageCounter several(-1, 2);
    EXPECT_EQ("/out/doc_2.png", PageFileName(base, several, 2, "png"));
    EXPECT_EQ("/out/doc_10.png", PageFileName(base, several, 10, "png"));

    const PageCounter digits(3, 2);
    EXPECT_EQ("/out/doc002.tif", PageFileName(base, digits, 2, "tif"));
    EXPECT_EQ("/out/doc010.tif", PageFileName(base, digits, 10, "tif"));
    EXPECT_EQ("/out/doc1234.tif", PageFileName(base, digits, 1234, "tif"));  // wider numbers are not cut

    const PageCounter digits_one_page(2, 1);  // digits apply even to one page
    EXPECT_EQ("/out/doc07.jpg", PageFileName(base, digits_one_page, 7, "jpg"));

    const PageCounter out_of_range(12, 3);  // only 1 to 9 digits count
    EXPECT_EQ("/out/doc_3.png", PageFileName(base, out_of_range, 3, "png"));
}

TEST(OutputNamingTest, BaseNames)
{
    EXPECT_EQ("pre", OutputBaseName("pre", "/in/doc.pdf"));
    EXPECT_EQ("my.file", OutputBaseName("", "/in/my.file.pdf"));
    EXPECT_EQ("", OutputBaseName("", "/in/.pdf"));  // a name that is all extension
    EXPECT_EQ("doc", OutputBaseName("", "doc"));
    EXPECT_EQ("/out/x", OutputBasePath("/out", "/", "x"));
    EXPECT_EQ("/out//x", OutputBasePath("/out//", "/", "x"));  // only one separator is removed
}

TEST(OutputNamingTest, FileExtensions)
{
    const std::pair<const char*, const char*> cases[] = {
        {"/in/doc.pdf", ".pdf"}, {"/in/doc.tar.PDF", ".PDF"}, {"/in/.pdf", ".pdf"}, {"/in/doc", ""},
        {"/in.d/doc", ""},       {"/in/..", ""},              {"/in/.", ""},        {"doc.", "."},
    };
    for (const auto& [file, extension] : cases)
        EXPECT_EQ(extension, FileExtension(file)) << file;
}

// A folder named on the command line is mirrored by the name of the folder
// it stands for, ".." resolved as the file system resolves it, while a last
// "." is read as a trailing slash: never "." or "..", so no output path
// leads out of the output folder.
TEST(OutputNamingTest, MirroredFolderNames)
{
    namespace fs = std::filesystem;
    vqz::test::ScratchDir dir;
    fs::create_directories(dir.File("top/docs/sub"));
    fs::create_directories(dir.File("elsewhere/inner"));
    fs::create_directories(dir.File("n\xe9/sub"));  // a name that is not UTF-8
    fs::create_directory_symlink(dir.File("elsewhere/inner"), dir.File("top/docs/link"));
    const std::string scratch = fs::path(dir.Path()).filename().string();
    const std::pair<std::string, std::string> cases[] = {
        {"top/docs", "docs"},
        {"top/docs/.", ""},                   // "docs/." is "docs/"
        {"top/docs/..", "top"},
        {"top/docs/../..", scratch},
        {"top/docs/sub/..", "docs"},
        {"top/docs/sub/../.", ""},
        {"n\xe9/sub/..", "n\xe9"},
        {"top/docs/link", "link"},           // a link keeps its own name
        {"top/docs/link/..", "elsewhere"},   // ".." of a link is its target's parent
        {"top/docs/", ""},                   // a trailing slash: the output folder itself
        {"top/docs/..//", ""},
    };
    for (const auto& [name, mirrored] : cases)
        EXPECT_EQ(mirrored, MirroredFolderName(dir.File(name))) << name;
    // The root folder has no name: its files go into the output folder.
    for (const char* root : {"/", "/.", "/..", "//"})
        EXPECT_EQ("", MirroredFolderName(root)) << root;
    EXPECT_TRUE(NamedWithTrailingSlash("d2//"));
    EXPECT_EQ("d2", WithoutTrailingSlash("d2//"));
    EXPECT_EQ("/", WithoutTrailingSlash("//"));
}

TEST(StagedOutputFileTest, AppearsOnlyWhenCommitted)
{
    vqz::test::ScratchDir dir;
    const std::string final_path = dir.File("page.png");
    vqz::test::WriteFileBytes(final_path, "old");
    {
        StagedOutputFile staged(final_path);
        EXPECT_EQ(dir.Path(), std::filesystem::path(staged.TempPath()).parent_path().string());
        vqz::test::WriteFileBytes(staged.TempPath(), "half");
        // Destroyed without Commit: the temporary file goes, the old file stays.
    }
    EXPECT_EQ("old", vqz::test::ReadFileBytes(final_path));
    EXPECT_EQ(1, std::distance(std::filesystem::directory_iterator(dir.Path()), {}));

    {
        StagedOutputFile staged(final_path);
        vqz::test::WriteFileBytes(staged.TempPath(), "new");
        staged.Commit();
    }
    EXPECT_EQ("new", vqz::test::ReadFileBytes(final_path));
    EXPECT_EQ(1, std::distance(std::filesystem::directory_iterator(dir.Path()), {}));
    struct stat st {};
    ASSERT_EQ(0, stat(final_path.c_str(), &st));
    EXPECT_NE(0u, st.st_mode & S_IRUSR);

    EXPECT_THROW(StagedOutputFile(dir.File("missing/page.png")), std::exception);
}

TEST(StagedOutputFileTest, SameFileIsByIdentity)
{
    vqz::test::ScratchDir dir;
    vqz::test::WriteFileBytes(dir.File("a.pdf"), "x");
    EXPECT_TRUE(IsSameExistingFile(dir.File("a.pdf"), dir.Path() + "/./a.pdf"));
    EXPECT_FALSE(IsSameExistingFile(dir.File("b.pdf"), dir.File("a.pdf")));
}

} // namespace
} // namespace imprillo
