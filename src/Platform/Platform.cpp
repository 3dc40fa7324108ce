/*
 * Answers questions about processes, threads, memory and the running program through Linux system
 * calls and /proc. The functions stand largely on their own: ProcessStartTime builds on BootTime,
 * ExecutableDirectory on ExecutablePath, and the two thread-name functions share a thread-local
 * string. Failures that are reported come back as return values, such as 0, null, false or an
 * empty string, not as exceptions of their own.
 */
#include "Platform/Platform.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include <pthread.h>
#include <sys/mman.h>
#include <sys/random.h>
#include <sys/types.h>
#include <unistd.h>

namespace vqz {
namespace Platform {

std::string TempDirectory()
{
    const char* env = std::getenv("TMPDIR");
    std::string dir = (env && *env) ? env : "/tmp";
    // Stops at one character so that the root stays "/"; "/var/tmp//" becomes "/var/tmp".
    while (dir.size() > 1 && dir.back() == '/')
        dir.pop_back();
    return dir;
}

uint32_t CurrentProcessId() { return static_cast<uint32_t>(::getpid()); }

namespace {

// Boot time in seconds since 1970, from the "btime" line of /proc/stat.
uint64_t BootTime()
{
    std::ifstream in("/proc/stat");
    std::string key;
    while (in >> key) {
        if (key == "btime") {
            uint64_t t = 0;
            in >> t;
            return t;
        }
        // Skips the rest of the line, so that the next word read is a key again and not a number.
        in.ignore(1 << 20, '\n');
    }
    return 0;
}

} // namespace

uint64_t ProcessStartTime(uint32_t pid)
{
    if (pid == 0)
        return 0;
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(in, line))
        return 0;
    // The command name (field 2) is in parentheses and may hold spaces: parse
    // after the last ')'. The start time is field 22, in clock ticks after boot.
    const auto close = line.rfind(')');
    if (close == std::string::npos)
        return 0;
    // Skips the parenthesis and the space after it, so the first word read is field 3 and the loop
    // ends with field 22 in `field`.
    std::istringstream fields(line.substr(close + 2));
    std::string field;
    for (int index = 3; index <= 22; ++index) {
        if (!(fields >> field))
            return 0;
    }
    const long ticks = ::sysconf(_SC_CLK_TCK);
    if (ticks <= 0)
        return 0;
    // Whole seconds: 12345 ticks at 100 per second give 123.
    const uint64_t since_boot = std::strtoull(field.c_str(), nullptr, 10) / static_cast<uint64_t>(ticks);
    const uint64_t boot = BootTime();
    // Without a boot time the result is 0, so seconds since boot are never returned as if they
    // counted from 1970.
    return boot ? boot + since_boot : 0;
}

std::string CurrentCommandLine()
{
    std::ifstream in("/proc/self/cmdline", std::ios::binary);
    std::string raw((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Each argument ends in a NUL; the last ones go first, or they would turn into trailing spaces
    // below.
    while (!raw.empty() && raw.back() == '\0')
        raw.pop_back();
    for (char& c : raw)
        if (c == '\0')
            c = ' ';
    return raw;
}

ProcessState QueryProcess(uint32_t pid)
{
    // As a pid_t, 0 would address the caller's own process group and larger values would turn
    // negative, which kill also takes as groups.
    if (pid == 0 || pid > static_cast<uint32_t>(INT32_MAX))
        return ProcessState::Unknown;
    // Signal 0 delivers nothing and only checks the target. EPERM below also proves that the
    // process exists.
    if (::kill(static_cast<pid_t>(pid), 0) == 0)
        return ProcessState::Alive;
    if (errno == ESRCH)
        return ProcessState::Ended;
    if (errno == EPERM)
        return ProcessState::Alive;
    return ProcessState::Unknown;
}

namespace {
thread_local std::string t_thread_name;
}

void SetCurrentThreadName(const std::string& name)
{
    // The full name is kept here because the system holds just 15 bytes and a terminator.
    t_thread_name = name;
    char shortname[16];
    std::strncpy(shortname, name.c_str(), sizeof shortname - 1);
    shortname[sizeof shortname - 1] = '\0';
    ::pthread_setname_np(::pthread_self(), shortname);
}

std::string CurrentThreadName()
{
    if (!t_thread_name.empty())
        return t_thread_name;
    char buf[16] = {};
    ::pthread_getname_np(::pthread_self(), buf, sizeof buf);
    return buf;
}

void* MapAnonymous(size_t bytes)
{
    if (bytes == 0)
        return nullptr;
    void* p = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    // mmap reports failure as MAP_FAILED, which is not null.
    return p == MAP_FAILED ? nullptr : p;
}

void UnmapAnonymous(void* base, size_t bytes)
{
    if (base && bytes)
        ::munmap(base, bytes);
}

void AdviseHugePages(void* base, size_t bytes)
{
#if defined(MADV_HUGEPAGE)
    constexpr uintptr_t kHuge = uintptr_t{2} << 20;
    const uintptr_t begin = reinterpret_cast<uintptr_t>(base);
    if (base == nullptr || bytes < kHuge || begin > UINTPTR_MAX - bytes)
        return;
    // Rounds inwards to whole 2 MiB pages, leaving memory outside the range unadvised: 4 MiB
    // starting at 3 MiB gives 4 to 6 MiB, while 2 MiB starting there gives nothing.
    const uintptr_t first = (begin + kHuge - 1) & ~(kHuge - 1);
    const uintptr_t last = (begin + bytes) & ~(kHuge - 1);
    if (last > first)
        ::madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
#else
    (void)base;
    (void)bytes;
#endif
}

size_t PageSize()
{
    const long p = ::sysconf(_SC_PAGESIZE);
    return p > 0 ? static_cast<size_t>(p) : 4096;
}

bool SecureRandom(void* buffer, size_t bytes)
{
    auto* out = static_cast<unsigned char*>(buffer);
    while (bytes > 0) {
        // May deliver fewer bytes than asked or be interrupted by a signal, hence the loop over
        // the remainder.
        const ssize_t n = ::getrandom(out, bytes, 0);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        out += n;
        bytes -= static_cast<size_t>(n);
    }
    return true;
}

std::string ExecutablePath()
{
    std::string buf(4096, '\0');
    const ssize_t n = ::readlink("/proc/self/exe", buf.data(), buf.size());
    if (n <= 0)
        return {};
    // readlink writes no terminator, so its count sets the length.
    buf.resize(static_cast<size_t>(n));
    return buf;
}

std::string ExecutableDirectory()
{
    std::string path = ExecutablePath();
    const auto slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    // A slash at position 0 is the root itself; cutting there would leave an empty string.
    return slash == 0 ? "/" : path.substr(0, slash);
}

uint32_t CurrentUserId() { return static_cast<uint32_t>(::geteuid()); }

} // namespace Platform
} // namespace vqz
