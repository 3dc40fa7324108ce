#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "Common/SystemTempPath.h"
#include "Common/UString.h"
#include "Filters/KeptWholeDecodes.h"

namespace vqz {
namespace test {
namespace {

using Filters::KeptWholeDecodes;

// 10 rows of 3 bytes, each byte its offset.
std::vector<uint8_t> Rows() {
    std::vector<uint8_t> rows(30);
    for (size_t i = 0; i < rows.size(); ++i) rows[i] = static_cast<uint8_t>(i);
    return rows;
}

// Rows [first, first + count) of Rows(), as Find hands them out.
std::string Band(uint64_t key, uint32_t first, uint32_t count) {
    std::vector<uint8_t> out;
    std::string failure;
    if (!KeptWholeDecodes::Find(key, first, count, out, failure)) return "none";
    if (!failure.empty()) return failure;
    std::string text;
    for (uint8_t b : out) text += std::to_string(b) + " ";
    return text;
}

struct MemoryLimit {
    explicit MemoryLimit(uint64_t bytes) { KeptWholeDecodes::SetMemoryLimit(bytes); }
    ~MemoryLimit() { KeptWholeDecodes::SetMemoryLimit(0); }
};

TEST(KeptWholeDecodesTest, RowsAndFailuresAreKeptWhileAPageIsOpen) {
    // Within the memory bound and past it (a scratch file), and where the
    // temporary folder takes no file (in memory all the same): each gives
    // the rows asked for, clamped to the image. Outcomes are kept only
    // while a page is open, and go with the last page open.
    const std::string folder = Folian::GetSystemTempPath().ToUtf8();
    const struct {
        const char* name;
        uint64_t limit;
        const char* temp;  // the temporary folder, when not the system's
        bool in_file;
    } cases[] = {{"in memory", 30, nullptr, false},
                 {"past the bound", 29, nullptr, true},
                 {"no temporary folder", 29, "/nonexistent-folder/for-scratch-files", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MemoryLimit limit(c.limit);
        if (c.temp) Folian::SetSystemTempPath(UString(c.temp));
        std::vector<uint8_t> rows = Rows();
        EXPECT_FALSE(KeptWholeDecodes::KeepRows(1, rows, 3));  // no page open
        EXPECT_EQ(rows.size(), 30u);
        {
            KeptWholeDecodes::PageScope page;
            KeptWholeDecodes::PageScope other;  // drawn on another thread
            ASSERT_TRUE(KeptWholeDecodes::KeepRows(1, rows, 3));
            EXPECT_TRUE(rows.empty());
            KeptWholeDecodes::KeepFailure(2, "JPXDecode: OpenJPEG: Stream too short, expected SOT");
            const KeptWholeDecodes::Held held = KeptWholeDecodes::GetHeld();
            EXPECT_EQ(held.memory, c.in_file ? 0u : 30u);
            EXPECT_EQ(held.file, c.in_file ? 30u : 0u);
            EXPECT_EQ(Band(1, 0, 2), "0 1 2 3 4 5 ");
            EXPECT_EQ(Band(1, 9, 4), "27 28 29 ");
            EXPECT_EQ(Band(2, 0, 1), "JPXDecode: OpenJPEG: Stream too short, expected SOT");
            EXPECT_EQ(Band(3, 0, 1), "none");
            // The first outcome of a key stands.
            std::vector<uint8_t> again(30, 0);
            EXPECT_FALSE(KeptWholeDecodes::KeepRows(1, again, 3));
            EXPECT_EQ(Band(1, 1, 1), "3 4 5 ");
        }
        EXPECT_EQ(Band(1, 0, 1), "none");
        EXPECT_EQ(KeptWholeDecodes::GetHeld().memory + KeptWholeDecodes::GetHeld().file, 0u);
        Folian::SetSystemTempPath(UString(folder));
    }
}

} // namespace
} // namespace test
} // namespace vqz
