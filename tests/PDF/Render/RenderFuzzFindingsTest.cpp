// The inputs the page-drawing fuzz target found (kept under
// tests/data/PDF/Render/fuzz), drawn through the target's own routine:
// errors are fine, crashes and hangs are not. Most faults they caught show
// only under AddressSanitizer (scripts/fuzz.sh); here they guard against
// hangs and aborts.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/TestFiles.h"

// The routine the fuzz target runs, built into this test as well so that
// both exercise the same steps.
#include "../../../fuzz/RenderPageFuzzer.cpp"

namespace vqz::PDF {
namespace {

TEST(RenderFuzzFindingsTest, FindingsStayFixed) {
    namespace fs = std::filesystem;
    size_t files = 0;
    for (const auto& e : fs::directory_iterator(test::DataPath("PDF/Render/fuzz"))) {
        if (!e.is_regular_file() || e.path().extension() == ".md")
            continue;
        SCOPED_TRACE(e.path().string());
        const std::string bytes = test::ReadFileBytes(e.path().string());
        LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
        ++files;
    }
    EXPECT_GT(files, 0u);
}

} // namespace
} // namespace vqz::PDF
