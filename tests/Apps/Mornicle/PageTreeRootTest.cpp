// A page tree root without /Kids is read one way by the converter and by a
// linearized save (fixtures written by scripts/make-page-tree-roots.py): a
// root without /Type holds no page, with or without /Count, however much it
// looks like a page (pdftoppm, mutool and qpdf find none in it either); a
// root whose /Type is /Page is the document's one page.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "Common/Exception.h"
#include "Common/UString.h"
#include "ConverterFixture.h"
#include "PDF/PDFDoc.h"
#include "SDF/Save/SaveFlags.h"
#include "support/TestFiles.h"

namespace imprillo {
namespace {

using test::ConverterRun;
using vqz::test::ReadFileBytes;
using vqz::test::ScratchDir;
using vqz::test::WriteFileBytes;

// The converter's grey 72 dpi drawing of every page of `input` into
// `folder`: its exit status, what it said and the pixels of each page.
struct Converted {
    int exit_code = -1;
    std::string errors;
    std::vector<std::string> pages;
};

Converted Convert(const std::string& input, const std::string& folder)
{
    ConverterRun run;
    Converted result;
    result.exit_code = run.Run({"-o", folder, "-d", "72", "-f", "raw", "--gray", input});
    result.errors = run.Text(e_msg_error);
    for (const std::string& written : run.Written())
        result.pages.push_back(ReadFileBytes(written));
    return result;
}

TEST(PageTreeRootTest, TheConverterAndALinearizedSaveFindTheSamePages)
{
    const struct {
        const char* file;
        int32_t pages;
    } cases[] = {
        {"root-without-type.pdf", 0},
        {"root-without-type-count.pdf", 0},
        {"root-is-page.pdf", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string input = vqz::test::DataPath(std::string("Apps/Mornicle/") + c.file);
        ScratchDir dir;
        const Converted original = Convert(input, dir.File("original"));

        // The document is saved as savecopy saves it: after its pages were
        // counted, as the converter counts them.
        vqz::PDF::PDFDoc doc{vqz::UString(input)};
        ASSERT_EQ(doc.GetPageCount(), c.pages);
        const uint8_t* buf = nullptr;
        size_t size = 0;
        if (c.pages == 0) {
            EXPECT_EQ(4, original.exit_code);
            EXPECT_EQ("Failed to process: " + input + ": The document has no pages|", original.errors);
            EXPECT_TRUE(original.pages.empty());
            try {
                doc.Save(buf, size, vqz::SDF::e_save_linearized);
                ADD_FAILURE() << "a document without pages was linearized";
            } catch (const vqz::Common::Exception& e) {
                EXPECT_EQ(e.GetMessage(), "An error occurred during linearization: The document contains no pages.");
            }
            continue;
        }
        ASSERT_EQ(0, original.exit_code) << original.errors;
        ASSERT_EQ(static_cast<size_t>(c.pages), original.pages.size());
        // A 200 x 200 point page, 180 x 180 of it black.
        EXPECT_EQ(200u * 200u, original.pages[0].size());
        EXPECT_EQ(180 * 180, std::count(original.pages[0].begin(), original.pages[0].end(), '\0'));
        ASSERT_NO_THROW(doc.Save(buf, size, vqz::SDF::e_save_linearized));
        WriteFileBytes(dir.File("copy.pdf"), std::string(reinterpret_cast<const char*>(buf), size));
        const Converted copy = Convert(dir.File("copy.pdf"), dir.File("copy"));
        EXPECT_EQ(0, copy.exit_code) << copy.errors;
        EXPECT_TRUE(copy.pages == original.pages);
    }
}

} // namespace
} // namespace imprillo
