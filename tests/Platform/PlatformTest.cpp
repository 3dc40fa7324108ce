/*
 * Checks the platform layer against the running process: its environment, identity, threads,
 * memory and executable path. The expected values come from direct system calls, or from the test
 * binary, whose path and command line must contain "test_platform".
 */
#include "Platform/Platform.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <thread>

#include <sys/wait.h>
#include <unistd.h>

using namespace vqz::Platform;

TEST(Platform, TempDirectoryFollowsTmpdir)
{
    const char* old = std::getenv("TMPDIR");
    // Copied before setenv, which may invalidate the pointer getenv returned.
    std::string saved = old ? old : "";
    ::setenv("TMPDIR", "/var/tmp//", 1);
    EXPECT_EQ(TempDirectory(), "/var/tmp");
    ::setenv("TMPDIR", "", 1);
    // An empty TMPDIR counts as unset and gives the fallback.
    EXPECT_EQ(TempDirectory(), "/tmp");
    if (old)
        ::setenv("TMPDIR", saved.c_str(), 1);
    else
        ::unsetenv("TMPDIR");
}

TEST(Platform, ProcessIdentityAndLiveness)
{
    EXPECT_EQ(CurrentProcessId(), static_cast<uint32_t>(::getpid()));
    const uint64_t start = ProcessStartTime(CurrentProcessId());
    const uint64_t now = static_cast<uint64_t>(std::time(nullptr));
    EXPECT_GT(start, 0u);
    // One second of slack allows for rounding in the start time.
    EXPECT_LE(start, now + 1);
    EXPECT_NE(CurrentCommandLine().find("test_platform"), std::string::npos);
    EXPECT_EQ(QueryProcess(CurrentProcessId()), ProcessState::Alive);

    const pid_t child = ::fork();
    if (child == 0)
        ::_exit(0);
    ASSERT_GT(child, 0);
    int status = 0;
    ::waitpid(child, &status, 0);
    // waitpid has already reaped the child, so no zombie entry is left to be found.
    EXPECT_EQ(QueryProcess(static_cast<uint32_t>(child)), ProcessState::Ended);
    EXPECT_EQ(ProcessStartTime(static_cast<uint32_t>(child)), 0u);
    EXPECT_EQ(QueryProcess(0), ProcessState::Unknown);
}

TEST(Platform, ThreadNamesKeepTheFullName)
{
    std::thread t([] {
        SetCurrentThreadName("Folian TaskQueue Manager");
        EXPECT_EQ(CurrentThreadName(), "Folian TaskQueue Manager");
        // Linux keeps 15 characters and a terminator, hence the cut name below; CurrentThreadName
        // still returns it whole.
        char kernel[16] = {};
        ::pthread_getname_np(::pthread_self(), kernel, sizeof kernel);
        EXPECT_STREQ(kernel, "Folian TaskQueu");
    });
    t.join();
}

TEST(Platform, AnonymousMappingAndRandom)
{
    const size_t n = 3 * PageSize();
    auto* p = static_cast<unsigned char*>(MapAnonymous(n));
    ASSERT_NE(p, nullptr);
    p[0] = 1;
    p[n - 1] = 2;
    UnmapAnonymous(p, n);
    EXPECT_EQ(MapAnonymous(0), nullptr);

    unsigned char a[32] = {}, b[32] = {};
    ASSERT_TRUE(SecureRandom(a, sizeof a));
    ASSERT_TRUE(SecureRandom(b, sizeof b));
    EXPECT_NE(std::memcmp(a, b, sizeof a), 0);
}

TEST(Platform, ExecutablePath)
{
    EXPECT_NE(ExecutablePath().find("test_platform"), std::string::npos);
    // rfind with position 0 tests for a prefix.
    EXPECT_EQ(ExecutablePath().rfind(ExecutableDirectory() + "/", 0), 0u);
}
