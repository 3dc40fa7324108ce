// The inputs the saving fuzz target found (kept under tests/data/SDF/Save/fuzz):
// each is opened, saved in every way and the copy opened again, as the fuzz
// target does; errors are fine, crashes and unsound copies are not.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/TestFiles.h"

// The routines the fuzz target runs, built into this test as well so that
// both exercise the same steps.
#include "../../../fuzz/FuzzOneInput.cpp"
#include "../../../fuzz/SaveOneInput.cpp"

namespace vqz::SDF::testing {
namespace {

TEST(SaveFuzzFindingsTest, FindingsStayFixed) {
    namespace fs = std::filesystem;
    size_t files = 0;
    for (const auto& e : fs::directory_iterator(test::DataPath("SDF/Save/fuzz"))) {
        if (!e.is_regular_file() || e.path().extension() == ".md")
            continue;
        SCOPED_TRACE(e.path().string());
        const std::string bytes = test::ReadFileBytes(e.path().string());
        for (const char* name : {"full", "objstm", "linearized", "incremental"}) {
            SCOPED_TRACE(name);
            fuzz::SaveMode mode;
            ASSERT_TRUE(fuzz::SaveModeOf(name, mode));
            fuzz::OpenSaveAndReopen(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(),
                                    mode);
        }
        ++files;
    }
    EXPECT_GT(files, 0u);
}

} // namespace
} // namespace vqz::SDF::testing
