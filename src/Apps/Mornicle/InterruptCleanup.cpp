#include "Apps/Mornicle/InterruptCleanup.h"

#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstring>

namespace imprillo {
namespace {

constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

// Temporary files that an interrupt removes. A slot is claimed, filled with
// the name pattern and armed before the file is made.
constexpr int kSlots = 4;
constexpr size_t kMaxPath = 4096;
enum SlotState : int { e_free, e_claimed, e_armed };
struct PendingFile {
    std::atomic<int> state{e_free};
    char path[kMaxPath] = {};
};
PendingFile g_pending[kSlots];

// The terminal settings to put back.
struct SavedTerminal {
    std::atomic<bool> armed{false};
    int fd = -1;
    termios settings{};
};
SavedTerminal g_terminal;

extern "C" void UndoAndEnd(int signal_number)
{
    if (g_terminal.armed.load())
        tcsetattr(g_terminal.fd, TCSANOW, &g_terminal.settings);
    // A slot whose name is still being made names no file of ours yet.
    for (PendingFile& p : g_pending)
        if (p.state.load() == e_armed)
            unlink(p.path);
    // End as the signal would have: default action, raised again (it is
    // delivered once this handler returns).
    std::signal(signal_number, SIG_DFL);
    std::raise(signal_number);
}

} // namespace

void InstallInterruptCleanup()
{
    struct sigaction action {};
    action.sa_handler = &UndoAndEnd;
    sigemptyset(&action.sa_mask);
    // A second signal waits until the first has been handled.
    for (const int signal_number : kSignals)
        sigaddset(&action.sa_mask, signal_number);
    for (const int signal_number : kSignals) {
        struct sigaction previous {};
        if (sigaction(signal_number, nullptr, &previous) == 0 && previous.sa_handler == SIG_IGN)
            continue;
        sigaction(signal_number, &action, nullptr);
    }
}

int ArmFileRemoval(const std::string& pattern)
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

char* ArmedFilePath(int slot)
{
    return g_pending[slot].path;
}

void DisarmFileRemoval(int slot)
{
    if (slot >= 0)
        g_pending[slot].state.store(e_free);
}

void ArmTerminalRestore(int fd, const termios& settings)
{
    g_terminal.armed.store(false);
    g_terminal.fd = fd;
    g_terminal.settings = settings;
    g_terminal.armed.store(true);
}

void DisarmTerminalRestore()
{
    g_terminal.armed.store(false);
}

} // namespace imprillo
