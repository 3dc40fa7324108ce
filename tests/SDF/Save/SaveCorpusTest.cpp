// Saves a sample of the corpus (skipped when the corpus is absent): every
// document that opens without a password is written in full, with object
// streams and with a classic table; the output reopens without repair and
// holds the objects the saving document holds, and passes qpdf's check whenever the input did.
#include <gtest/gtest.h>

#include <string>

#include "SaveTestUtil.h"
#include "support/TestFiles.h"

namespace vqz::SDF::testing {
namespace {

// Every this many files of the sorted corpus are saved.
constexpr size_t kSampleEvery = 25;

TEST(SaveCorpusTest, SampleSavesAndReopens) {
    FOLIAN_REQUIRE_CORPUS();
    const std::vector<std::string> files = test::CorpusFiles();
    size_t saved = 0, refused = 0;
    for (size_t i = 0; i < files.size(); i += kSampleEvery) {
        SCOPED_TRACE(files[i]);
        const std::string original = test::ReadFileBytes(files[i]);
        std::unique_ptr<SDFDoc> probe;
        try {
            probe = Open(original);
            if (probe->GetImpl().GetSecurityHandler() == nullptr &&
                probe->GetImpl().GetTrailer()->FindObj(Names::e_Encrypt))
                continue;  // needs a password
            probe->GetImpl().GetRoot();
        } catch (const Common::Exception&) {
            continue;  // not a document we can open
        }
        const bool input_clean = test::QpdfCheck(original).exit_code == 0;
        for (uint32_t flags : {uint32_t{e_save_remove_unused}, uint32_t{e_save_compatibility}}) {
            SCOPED_TRACE(flags);
            auto doc = Open(original);
            std::string out;
            try {
                out = Save(*doc, flags);
            } catch (const Common::Exception& e) {
                // Only an object that cannot be read or written may stop a
                // save.
                EXPECT_NE(e.GetMessage().find("could not be"), std::string::npos)
                    << e.GetMessage();
                ++refused;
                continue;
            }
            ++saved;
            if (input_clean)
                ExpectQpdfClean(out);
            // The saved document holds what the save wrote (the save drops
            // usage-rights signatures and, here, unreferenced objects).
            try {
                auto after = Open(out);
                EXPECT_FALSE(after->GetImpl().IsXRefRebuilt());
                ExpectSameObjects(doc->GetImpl(), after->GetImpl());
            } catch (const Common::Exception& e) {
                ADD_FAILURE() << "the output does not read back: " << e.GetMessage();
            }
        }
    }
    std::printf("corpus sample: %zu saves written, %zu refused\n", saved, refused);
}

// Corpus pages whose geometry or colours hang on real numbers with more
// than six significant digits: a full save leaves page 1 drawn by pdftoppm
// exactly as before.
TEST(SaveCorpusTest, FullSaveKeepsPageOneAsDrawn) {
    FOLIAN_REQUIRE_CORPUS();
    ASSERT_TRUE(test::HaveCommand("pdftoppm"))
        << "pdftoppm is not installed (scripts/install-deps.sh installs poppler-utils)";
    for (const char* name : {"pdfjs/transparency_group.pdf", "qpdf/test80a2.pdf",
                             "pdfjs/issue9949.pdf"}) {
        SCOPED_TRACE(name);
        const std::string original = test::ReadFileBytes(test::CorpusDir() + "/" + name);
        auto doc = Open(original);
        Touch(*doc);
        const std::string saved = Save(*doc, e_save_compatibility);
        const std::string before = DrawnByPdftoppm(original, 36);
        EXPECT_GT(before.size(), 1000u);
        EXPECT_TRUE(DrawnByPdftoppm(saved, 36) == before);
    }
}

} // namespace
} // namespace vqz::SDF::testing
