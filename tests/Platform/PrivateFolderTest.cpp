// Private folders: files stay inside, links are not followed, nothing is
// overwritten by a copy.
#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>
#include <string>

#include "Platform/PrivateFolder.h"
#include "support/TestFiles.h"

namespace vqz::Platform {
namespace {

namespace fs = std::filesystem;

TEST(PrivateFolderTest, FilesStayInsideAndLinksAreNotFollowed) {
    test::ScratchDir dir;
    PrivateFolder folder(dir.File("f"));
    folder.WriteFile("a", "one", 3);
    folder.WriteFile("a", "two!", 4);
    std::string text;
    ASSERT_TRUE(folder.ReadFile("a", text, 100));
    EXPECT_EQ(text, "two!");
    EXPECT_FALSE(folder.ReadFile("a", text, 3));  // larger than allowed
    EXPECT_FALSE(folder.CopyFile("a", "a"));      // never over an existing file
    EXPECT_TRUE(folder.CopyFile("a", "b"));
    EXPECT_EQ(folder.FileSize("b"), 4u);
    EXPECT_THROW(folder.WriteFile("../x", "", 0), std::invalid_argument);
    EXPECT_THROW(folder.FileSize(".."), std::invalid_argument);

    test::WriteFileBytes(dir.File("outside"), "secret");
    fs::create_symlink(dir.File("outside"), dir.File("f/link"));
    EXPECT_FALSE(folder.ReadFile("link", text, 100));
    EXPECT_FALSE(folder.RemoveFile("link"));
    EXPECT_FALSE(folder.CopyFile("link", "c"));
    EXPECT_EQ(folder.ListFiles().size(), 2u);  // a and b; the link is not a file of ours
    folder.WriteFile("link", "x", 1);          // replaces the link itself
    EXPECT_EQ(test::ReadFileBytes(dir.File("outside")), "secret");
    EXPECT_FALSE(fs::is_symlink(dir.File("f/link")));
    EXPECT_TRUE(folder.RemoveFile("b"));
}

} // namespace
} // namespace vqz::Platform
