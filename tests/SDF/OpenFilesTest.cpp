// Whole files through the readers: the inputs the fuzzer found (kept under
// tests/data/SDF/fuzz) and the public corpus. Each is opened, every object
// loaded and every stream decoded, as the fuzz target does; errors are fine,
// crashes and hangs are not.
#include <gtest/gtest.h>

#include <iostream>
#include <filesystem>
#include <string>

#include "support/TestFiles.h"

// The routine the fuzz target runs, built into this test as well so that
// both exercise the same steps.
#include "../../fuzz/FuzzOneInput.cpp"

namespace vqz::SDF::testing {
namespace {

size_t OpenBytesAndLoad(const std::string& bytes) {
    return fuzz::OpenLoadAndDecode(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

TEST(OpenFilesTest, FuzzFindingsStayFixed) {
    namespace fs = std::filesystem;
    const fs::path dir = test::DataPath("SDF/fuzz");
    size_t files = 0;
    for (const auto& e : fs::directory_iterator(dir)) {
        if (!e.is_regular_file() || e.path().extension() == ".md")
            continue;
        SCOPED_TRACE(e.path().string());
        OpenBytesAndLoad(test::ReadFileBytes(e.path().string()));
        ++files;
    }
    EXPECT_GT(files, 0u);
}

TEST(OpenFilesTest, CorpusFilesOpenOrFailCleanly) {
    FOLIAN_REQUIRE_CORPUS();
    size_t opened_with_objects = 0;
    const auto files = test::CorpusFiles();
    for (const auto& path : files) {
        SCOPED_TRACE(path);
        if (OpenBytesAndLoad(test::ReadFileBytes(path)) > 0)
            ++opened_with_objects;
    }
    std::cout << opened_with_objects << " of " << files.size()
              << " corpus files opened with objects\n";
    // Most of the corpus is readable; a regression in the readers shows here.
    EXPECT_GT(opened_with_objects * 2, files.size());
}

} // namespace
} // namespace vqz::SDF::testing
