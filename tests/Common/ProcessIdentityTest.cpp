/*
 * Checks what the process reports about itself and how paths become cache keys. The first two
 * tests compare the shared identity record and the start times with the system's own view of this
 * process and of a forked child. The others feed paths through normalisation and key making, with
 * an independent hash as the reference for names too long to be used directly. The relative-path
 * test depends on the current directory.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>

#include "Common/CacheKey.h"
#include "Common/ProcessIdentity.h"

namespace vqz::Common {
namespace {

TEST(ProcessIdentityTest, RecordsThisProcessOnceForTheWholeRun) {
    const ProcessIdentity& a = GetProcessIdentity();
    const ProcessIdentity& b = GetProcessIdentity();
    // Comparing addresses, not contents, proves that both calls return one shared object.
    EXPECT_EQ(&a, &b);
    EXPECT_EQ(a.process_id, static_cast<uint32_t>(::getpid()));
    EXPECT_EQ(a.text, std::to_string(a.process_id) + "-" + std::to_string(a.start_time));
    const int64_t now = std::chrono::duration_cast<std::chrono::seconds>(
                            std::chrono::system_clock::now().time_since_epoch())
                            .count();
    EXPECT_GT(a.start_time, 0);
    EXPECT_LE(a.start_time, now);
    // The command line is read when first asked for, once.
    const std::string& line = GetProcessCommandLine();
    EXPECT_NE(line.find("test_common"), std::string::npos) << line;
    EXPECT_EQ(&line, &GetProcessCommandLine());
}

TEST(ProcessIdentityTest, StartTimeIsNonZeroForRunningAndZeroForEndedProcesses) {
    const uint64_t mine = GetProcessStartTime(static_cast<uint32_t>(::getpid()));
    // A file time after 2020-01-01 (132223104000000000).
    EXPECT_GT(mine, 132223104000000000ULL);

    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // _exit skips the exit handlers and stdio buffers that the child inherited from the test
    // program.
    if (child == 0)
        ::_exit(0);
    int status = 0;
    // Until it is reaped, an ended child still occupies its process id as a zombie, so the wait
    // has to come before the lookup.
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_EQ(GetProcessStartTime(static_cast<uint32_t>(child)), 0u);
    EXPECT_EQ(GetProcessStartTime(0), 0u);
}

// The hash of long names, computed here unit by unit as the key is defined.
std::string ExpectedHash(const std::u16string& name) {
    // The unsigned product wraps modulo 2^64, and that wrap is part of the hash.
    uint64_t hash = 1125899906842597ULL;
    for (char16_t u : name)
        hash = hash * 31 + u;
    char text[17];
    std::snprintf(text, sizeof text, "%016llX", static_cast<unsigned long long>(hash));
    return text;
}

TEST(CacheKeyTest, ShortNamesAreKeysAndLongOnesAreHashed) {
    // Paths that do not exist are only made absolute; "/" becomes "_".
    const std::string at_limit = "/" + std::string(99, 'x');   // 100 units
    const std::string over_limit = "/" + std::string(100, 'x');  // 101 units
    EXPECT_EQ(MakeCacheKey(UString(at_limit)).ToUtf8(), "_" + std::string(99, 'x'));
    const std::string hashed = MakeCacheKey(UString(over_limit)).ToUtf8();
    // The hash covers the normalised name, with "_" already in place of "/", not the path as it
    // was given.
    EXPECT_EQ(hashed, ExpectedHash(u"_" + std::u16string(100, u'x')));
    EXPECT_EQ(hashed.size(), 16u);
}

TEST(CacheKeyTest, CaseAndSeparatorRunsFoldTogether) {
    EXPECT_EQ(NormalizePathForCache(UString(std::string("/Docs/My File.PDF"))).ToUtf8(),
              "_docs_my_file_pdf");
    // A run of replaced characters gives a single underscore: "?*", "//", the double space and
    // ".." each collapse to one.
    const std::string forms[] = {"/docs/my?*file:pdf", "/DOCS//My  File..Pdf",
                                 "/docs/my|\"<>%file\\pdf"};
    for (const std::string& form : forms)
        EXPECT_EQ(MakeCacheKey(UString(form)).ToUtf8(), "_docs_my_file_pdf") << form;
    // Bytes outside ASCII stay as they are.
    EXPECT_EQ(NormalizePathForCache(UString(std::string("/\xC3\x89t\xC3\xA9"))).ToUtf8(),
              "_\xC3\x89t\xC3\xA9");
}

TEST(CacheKeyTest, RelativeAndFullPathsOfOneFileGiveOneKey) {
    char cwd[4096];
    ASSERT_NE(::getcwd(cwd, sizeof cwd), nullptr);
    // An existing file (canonical form) and a missing one (absolute form).
    for (const std::string& rel : {std::string("."), std::string("no-such-file.pdf")}) {
        // For "." this gives the directory followed by "/.", which has to resolve to the same key
        // as "." alone.
        const std::string full = std::string(cwd) + "/" + rel;
        EXPECT_EQ(MakeCacheKey(UString(rel)), MakeCacheKey(UString(full))) << rel;
    }
}

} // namespace
} // namespace vqz::Common
