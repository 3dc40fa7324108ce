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
// read plain memory: each entry holds its path in a fixed array. A slot is
// claimed, filled with the name pattern and armed before the file is made;
// the name is then made in place, so that a file that exists on disk is
// always one the handler can see, whenever the interrupt comes.
constexpr int kSlots = 4;
constexpr size_t kMaxPath = 4096;
enum SlotState : int { e_free, e_claimed, e_armed };
struct PendingFile {
    std::atomic<int> state{e_free};
    char path[kMaxPath] = {};
};
PendingFile g_pending[kSlots];

// Claims a slot holding `pattern`; -1 when none is free or it is too long.
int Reserve(const std::string& pattern)
{
    if (pattern.size() >= kMaxPath)
        return -1;
    for (int i = 0; i < kSlots; ++i) {
        PendingFile& p = g_pending[i];
        int expected = e_free;
        if (!p.state.compare_exchange_strong(expected, e_claimed))
            continue;
        std::memcpy(p.path, pattern.c_str(), pattern.size() + 1);
        p.state.store(e_armed);
        return i;
    }
    return -1;
}

void Unregister(int slot)
{
    if (slot >= 0)
        g_pending[slot].state.store(e_free);
}

extern "C" void RemovePendingAndEnd(int signal_number)
{
    // A slot whose name is still being made names no file of ours yet.
    for (PendingFile& p : g_pending)
        if (p.state.load() == e_armed)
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
    const std::string pattern = folder + ".imprXXXXXX";
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back(0);
    m_slot = Reserve(pattern);
    char* name = m_slot >= 0 ? g_pending[m_slot].path : buffer.data();
    const int fd = mkstemp(name);
    if (fd < 0) {
        const int error = errno;
        Unregister(m_slot);
        m_slot = -1;
        VQZ_THROW("%s", std::strerror(error));
    }
    m_temp_path = name;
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
