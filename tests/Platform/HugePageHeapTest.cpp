// The huge-page heap: once it is set up, the blocks the allocator hands out
// come from the range marked for huge pages, not from the small-page part of
// the heap below it. Sets up this process's heap, so it needs a process of
// its own (ctest runs every test in one).
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "Platform/HugePageHeap.h"

namespace vqz {
namespace Platform {
namespace {

// The VmFlags of the mapping that holds `address` (empty when none does).
std::string FlagsOfMappingAt(const void* address)
{
    const auto a = reinterpret_cast<uintptr_t>(address);
    std::ifstream smaps("/proc/self/smaps");
    bool inside = false;
    for (std::string line; std::getline(smaps, line);) {
        uintptr_t start = 0;
        uintptr_t end = 0;
        char dash = 0;
        std::istringstream range(line);
        if (range >> std::hex >> start >> dash >> end && dash == '-') {
            inside = start <= a && a < end;
            continue;
        }
        if (inside && line.rfind("VmFlags:", 0) == 0)
            return line;
    }
    return {};
}

bool Marked(const void* address)
{
    return (" " + FlagsOfMappingAt(address) + " ").find(" hg ") != std::string::npos;
}

TEST(HugePageHeapTest, LaterBlocksComeFromTheHugePageRange)
{
    // A kernel without transparent huge pages refuses the marking (whatever
    // its setting, one that has them accepts it): the heap then serves as
    // before.
    const bool kernel_has_huge_pages =
        std::ifstream("/sys/kernel/mm/transparent_hugepage/enabled").good();

    ReserveHugePageHeap(size_t{64} << 20);
    // Blocks larger than any the test runner has freed so far: they are cut
    // from fresh heap memory.
    for (const size_t size : {size_t{100} << 10, size_t{3} << 20}) {
        char* const block = static_cast<char*>(std::malloc(size));
        ASSERT_NE(nullptr, block);
        block[0] = block[size - 1] = 1;
        EXPECT_EQ(Marked(block), kernel_has_huge_pages) << size << " bytes: " << FlagsOfMappingAt(block);
        std::free(block);
    }
}

} // namespace
} // namespace Platform
} // namespace vqz
