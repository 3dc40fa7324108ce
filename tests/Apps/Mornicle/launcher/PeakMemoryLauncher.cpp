// Starts a program as its own child and tells the program's peak memory.
//
// A test starts a program by forking a copy of itself, and Linux counts the
// memory that copy held before exec in the peak (ru_maxrss) of the process
// that runs the program: a test process that has grown would be measured,
// not the program. The test's copy execs this launcher instead, which takes
// little memory, and the launcher forks the program from there: the peak it
// reads of its child is the program's own.
//
//   peak_memory_launcher REPORT_FD PROGRAM_FD ARGV0 [ARG...]
//
// Runs the program open on descriptor PROGRAM_FD with the arguments ARGV0
// ARG..., writes its peak resident memory in KiB, a decimal number and a
// line end, to descriptor REPORT_FD, and ends as the program ended: with
// its exit code, or by the signal that ended it. SIGINT, SIGTERM, SIGHUP
// and SIGQUIT sent to the launcher are passed on to the program, except
// those the launcher started with ignored, which the program inherits
// ignored. When the launcher is killed, the program is killed with it.
// When the program cannot be started, the exit code is 125 (or 127 when
// its exec fails) and standard error says why.
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr int kForwarded[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

volatile sig_atomic_t g_child = 0;

void Forward(int signal_number)
{
    if (g_child > 0)
        kill(g_child, signal_number);
}

[[noreturn]] void Fail(const char* what)
{
    std::fprintf(stderr, "the launcher could not start the program: %s: %s\n", what, std::strerror(errno));
    _exit(125);
}

// Ends this process as `status` (from waitpid) ended the program.
[[noreturn]] void EndAs(int status)
{
    if (WIFEXITED(status))
        _exit(WEXITSTATUS(status));
    const int signal_number = WTERMSIG(status);
    // The program has written its own core, if any.
    const rlimit no_core{0, 0};
    setrlimit(RLIMIT_CORE, &no_core);
    signal(signal_number, SIG_DFL);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, signal_number);
    sigprocmask(SIG_UNBLOCK, &only, nullptr);
    raise(signal_number);
    _exit(128 + signal_number);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 4) {
        std::fprintf(stderr, "usage: %s REPORT_FD PROGRAM_FD ARGV0 [ARG...]\n", argv[0]);
        return 125;
    }
    const int report = std::atoi(argv[1]);
    const int program = std::atoi(argv[2]);
    // Neither descriptor reaches the program.
    if (fcntl(report, F_SETFD, FD_CLOEXEC) != 0 || fcntl(program, F_SETFD, FD_CLOEXEC) != 0)
        Fail("the descriptors given are not open");

    // The forwarded signals wait while the child is made: one that arrives
    // meanwhile is passed on once the child's id is known.
    sigset_t forwarded;
    sigset_t before;
    sigemptyset(&forwarded);
    for (const int signal_number : kForwarded)
        sigaddset(&forwarded, signal_number);
    sigprocmask(SIG_BLOCK, &forwarded, &before);
    bool ignored[sizeof kForwarded / sizeof kForwarded[0]] = {};
    for (size_t i = 0; i < sizeof kForwarded / sizeof kForwarded[0]; ++i) {
        struct sigaction current {};
        sigaction(kForwarded[i], nullptr, &current);
        ignored[i] = current.sa_handler == SIG_IGN;
        if (!ignored[i]) {
            struct sigaction forward {};
            forward.sa_handler = Forward;
            sigemptyset(&forward.sa_mask);
            sigaction(kForwarded[i], &forward, nullptr);
        }
    }

    const pid_t launcher = getpid();
    const pid_t child = fork();
    if (child < 0)
        Fail("fork");
    if (child == 0) {
        // The program starts with the signals as the launcher got them.
        for (size_t i = 0; i < sizeof kForwarded / sizeof kForwarded[0]; ++i)
            if (!ignored[i])
                signal(kForwarded[i], SIG_DFL);
        if (prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || getppid() != launcher)
            _exit(125);
        sigprocmask(SIG_SETMASK, &before, nullptr);
        fexecve(program, argv + 3, environ);
        std::fprintf(stderr, "the launcher could not start the program: exec: %s\n", std::strerror(errno));
        _exit(127);
    }
    g_child = child;
    sigprocmask(SIG_SETMASK, &before, nullptr);

    int status = 0;
    rusage usage{};
    while (wait4(child, &status, 0, &usage) != child) {
        if (errno != EINTR)
            Fail("wait4");
    }
    char line[32];
    const int n = std::snprintf(line, sizeof line, "%ld\n", usage.ru_maxrss);
    if (write(report, line, static_cast<size_t>(n)) != n)
        Fail("the peak cannot be reported");
    EndAs(status);
}
