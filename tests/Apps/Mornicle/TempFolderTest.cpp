// The converter on a page of many annotations without appearance streams
// when the temporary folder cannot take the generated appearances: the
// folder is missing, a file stands in its place, or a file-size limit
// ("ulimit -f") stops the scratch file. The appearances are kept in memory:
// the page comes out pixel for pixel as with a usable folder, the exit code
// is 0, and a warning names the folder and the system's reason.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ConverterFixture.h"
#include "support/PdfBuilder.h"
#include "support/TestFiles.h"

namespace imprillo {
namespace {

using test::ChildProgram;
using vqz::test::PdfBuilder;
using vqz::test::ReadFileBytes;
using vqz::test::ScratchDir;
using vqz::test::WriteFileBytes;

constexpr const char* kKept = "generated appearances are kept in memory";

bool Contains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

// A page of 104 x 104 points holding 6,000 squares of 8 x 8 points without
// appearance streams (60 layers of a 10 x 10 grid, each layer in its own
// colours): their generated appearances take far more bytes than the
// page's raw image at 72 dpi (32,448 bytes), and more than wait in memory
// before they go to the temporary file.
std::string ManySquaresPdf()
{
    constexpr int kCount = 6000;
    PdfBuilder b;
    const int catalog = b.AddObject("<< /Type /Catalog /Pages 2 0 R >>");
    b.AddObject("<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    std::string refs;
    for (int i = 0; i < kCount; ++i)
        refs += PdfBuilder::Ref(4 + i) + " ";
    b.AddObject("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 104 104] /Resources << >> /Annots [" + refs + "] >>");
    for (int i = 0; i < kCount; ++i) {
        const int x = 2 + i % 10 * 10, y = 2 + i / 10 % 10 * 10, layer = i / 100;
        b.AddObject("<< /Type /Annot /Subtype /Square /Rect [" + std::to_string(x) + " " + std::to_string(y) + " " +
                    std::to_string(x + 8) + " " + std::to_string(y + 8) + "] /C [" + std::to_string(layer % 3 * 0.4) +
                    " 0 1] /IC [1 " + std::to_string(layer % 10 * 0.1) + " 0] /Border [0 0 " + std::to_string(1 + layer % 2) +
                    "] /F 4 /P 3 0 R >>");
    }
    b.SetTrailer("/Root", PdfBuilder::Ref(catalog));
    return b.Build().bytes;
}

class TempFolderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        WriteFileBytes(m_dir.File("squares.pdf"), ManySquaresPdf());
        std::string output, errors;
        ASSERT_EQ(test::RunProgram(m_dir.Path(), "-f raw -d 72 -o normal squares.pdf", "", output, errors), 0)
            << errors;
        EXPECT_FALSE(Contains(errors, kKept)) << errors;
        m_normal = ReadFileBytes(m_dir.File("normal/squares.raw"));
        ASSERT_EQ(m_normal.size(), 104u * 104u * 3u);
    }

    ScratchDir m_dir;
    std::string m_normal;
};

TEST_F(TempFolderTest, AFolderThatCannotTakeTheAppearancesKeepsThemInMemory)
{
    WriteFileBytes(m_dir.File("a-file"), "not a folder");
    const struct {
        std::string folder;
        std::string reason;
    } cases[] = {
        {m_dir.File("missing"), "No such file or directory"},
        // Fails for root too, unlike a folder without write permission.
        {m_dir.File("a-file"), "Not a directory"},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.folder);
        const std::string out = "out" + std::to_string(n++);
        std::string output, errors;
        EXPECT_EQ(test::RunProgram(m_dir.Path(), "-f raw -d 72 -o " + out + " squares.pdf", "", output, errors,
                                   "TMPDIR=" + c.folder),
                  0);
        EXPECT_TRUE(ReadFileBytes(m_dir.File(out + "/squares.raw")) == m_normal);
        EXPECT_TRUE(Contains(errors, "Warning: " + m_dir.File("squares.pdf") + ", page 1: the temporary folder " + c.folder +
                                         " cannot be used (" + c.reason + "): " + kKept + "\n"))
            << errors;
        // Once, and no advice that does not apply.
        EXPECT_EQ(errors.find(kKept), errors.rfind(kKept)) << errors;
        EXPECT_FALSE(Contains(errors, "close unused documents")) << errors;
        // At verbosity 0 only errors are printed.
        EXPECT_EQ(test::RunProgram(m_dir.Path(), "--verb 0 -f raw -d 72 -o " + out + "q squares.pdf", "", output,
                                   errors, "TMPDIR=" + c.folder),
                  0);
        EXPECT_EQ(errors, "");
        EXPECT_TRUE(ReadFileBytes(m_dir.File(out + "q/squares.raw")) == m_normal);
    }
}

TEST_F(TempFolderTest, AFileSizeLimitKeepsTheRestOfTheAppearancesInMemory)
{
    // Room for the image (32,448 bytes) and its staging, not for the
    // scratch file of the appearances.
    ChildProgram limited(m_dir.Path(), {"-f", "raw", "-d", "72", "-o", "limited", "squares.pdf"}, 0, 40);
    limited.Wait();
    EXPECT_EQ(limited.ExitCode(), 0) << limited.Output();
    EXPECT_TRUE(ReadFileBytes(m_dir.File("limited/squares.raw")) == m_normal);
    EXPECT_TRUE(Contains(limited.Output(), " cannot be used (File too large): " + std::string(kKept)))
        << limited.Output();
}

} // namespace
} // namespace imprillo
