#include "Apps/Mornicle/StagedOutputFile.h"

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "Common/Exception.h"

namespace imprillo {
namespace {

// The permissions a newly created file would get (0666 less the umask).
mode_t DefaultFileMode()
{
    const mode_t mask = umask(0);
    umask(mask);
    return static_cast<mode_t>(0666 & ~mask);
}

// Temporary files that an interrupt removes. The signal handler may only
// read plain memory: each entry holds its path in a fixed array, published
// by its flag after the path is complete.
constexpr int kSlots = 4;
constexpr size_t kMaxPath = 4096;
struct PendingFile {
    std::atomic<bool> used{false};
    char path[kMaxPath] = {};
};
PendingFile g_pending[kSlots];

int Register(const std::string& path)
{
    if (path.size() >= kMaxPath)
        return -1;
    for (int i = 0; i < kSlots; ++i) {
        PendingFile& p = g_pending[i];
        if (p.used.load())
            continue;
        std::memcpy(p.path, path.c_str(), path.size() + 1);
        p.used.store(true);
        return i;
    }
    return -1;
}

void Unregister(int slot)
{
    if (slot >= 0)
        g_pending[slot].used.store(false);
}

extern "C" void RemovePendingAndEnd(int signal_number)
{
    for (PendingFile& p : g_pending)
        if (p.used.load())
            unlink(p.path);
    // End as the signal would have: default action, raised again.
    std::signal(signal_number, SIG_DFL);
    std::raise(signal_number);
}

} // namespace

StagedOutputFile::StagedOutputFile(std::string final_path) : m_final_path(std::move(final_path))
{
    const size_t slash = m_final_path.find_last_of('/');
    const std::string folder = slash == std::string::npos ? std::string() : m_final_path.substr(0, slash + 1);
    // Hidden while it is being written, and short whatever the final name.
    std::string pattern = folder + ".imprXXXXXX";
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back(0);
    const int fd = mkstemp(buffer.data());
    if (fd < 0)
        VQZ_THROW("%s", std::strerror(errno));
    m_temp_path = buffer.data();
    m_slot = Register(m_temp_path);
    // mkstemp makes the file private (0600); image files get the usual mode.
    if (fchmod(fd, DefaultFileMode()) != 0) {
        // Not fatal: the file is then only readable by its owner.
    }
    close(fd);
}

StagedOutputFile::~StagedOutputFile()
{
    if (!m_committed)
        std::remove(m_temp_path.c_str());
    Unregister(m_slot);
}

void StagedOutputFile::Commit()
{
    if (std::rename(m_temp_path.c_str(), m_final_path.c_str()) != 0)
        VQZ_THROW("%s", std::strerror(errno));
    m_committed = true;
    Unregister(m_slot);
    m_slot = -1;
}

void InstallInterruptCleanup()
{
    struct sigaction action {};
    action.sa_handler = &RemovePendingAndEnd;
    sigemptyset(&action.sa_mask);
    // A second interrupt waits until the first has been handled.
    sigaddset(&action.sa_mask, SIGINT);
    sigaddset(&action.sa_mask, SIGTERM);
    for (const int signal_number : {SIGINT, SIGTERM}) {
        struct sigaction previous {};
        // An interrupt that was ignored when the program started stays ignored.
        if (sigaction(signal_number, nullptr, &previous) == 0 && previous.sa_handler == SIG_IGN)
            continue;
        sigaction(signal_number, &action, nullptr);
    }
}

bool IsSameExistingFile(const std::string& path, const std::string& other)
{
    struct stat a {};
    struct stat b {};
    if (stat(path.c_str(), &a) != 0 || stat(other.c_str(), &b) != 0)
        return false;
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

} // namespace imprillo
