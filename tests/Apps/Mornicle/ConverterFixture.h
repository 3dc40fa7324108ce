// Shared pieces of the converter tests: small vector PDFs and a run of the
// converter's main routine that records every message.
#pragma once

#include <sys/types.h>

#include <string>
#include <utility>
#include <vector>

#include "Apps/Mornicle/ConverterOptions.h"
#include "support/Qpdf.h"

namespace imprillo {
namespace test {

// A PDF of `pages` pages of 100 x `height` points, each with a black 50 x 50
// square at (10, 10), whose edges fall on whole pixels at 72 dpi.
std::string SquarePdf(int pages = 1, int height = 100);

// A PDF of `pages` pages that share one content stream, media box and
// resource dictionary entries.
std::string PagesPdf(int pages, const std::string& content, const std::string& media_box = "0 0 100 100",
                     const std::string& resources = "");
inline std::string OnePagePdf(const std::string& content, const std::string& media_box = "0 0 100 100",
                              const std::string& resources = "")
{
    return PagesPdf(1, content, media_box, resources);
}

// The names of the regular files below a folder (hidden ones too), relative
// to it, sorted; empty when the folder does not exist.
std::vector<std::string> FilesBelow(const std::string& folder);

// The black-square page with an interactive form whose text field has no
// appearance and whose /NeedAppearances is true.
std::string FormPdf();

// The black-square PDF encrypted by qpdf with the user password given.
std::string EncryptedSquarePdf(const std::string& user_password);
using vqz::test::HaveQpdf;

// Runs ConverterMain over the arguments (argv[0] is added) with a sink that
// records the messages and answers prompts from `answers`.
struct ConverterRun {
    std::vector<std::pair<int, std::string>> messages;
    std::vector<std::string> answers;
    size_t next_answer = 0;
    int result = -1;

    int Run(std::vector<std::string> args);
    // Every text of one kind, concatenated.
    std::string Text(int kind) const;
    // The paths reported as written, in order.
    std::vector<std::string> Written() const;
};

// Runs the imprillo program in `folder` with the arguments (a shell command
// line) and `input` on standard input; returns the exit status and fills
// `output` with what it printed.
int RunProgram(const std::string& folder, const std::string& args, const std::string& input, std::string& output);
// The same with standard output and standard error apart, and optionally
// with `environment` (shell assignments, "NAME=value ...") set for the
// program alone.
int RunProgram(const std::string& folder, const std::string& args, const std::string& input, std::string& output,
               std::string& errors, const std::string& environment = "");

// How ChildProgram starts the program, besides its folder and arguments.
struct ChildSettings {
    // A limit on its address space, in MiB (0: none).
    long address_space_mib = 0;
    // A limit on the size of the files it writes, in KiB, as "ulimit -f"
    // sets (0: none).
    long file_size_kib = 0;
    // Signals it starts with ignored, as nohup starts a program with SIGHUP.
    std::vector<int> ignored_signals;
    // When the test runs as root, the program runs as the user nobody, for
    // whom file permissions count (root may read any file and folder).
    bool without_root = false;
};

// The user and group the program runs as with `without_root` when the test
// runs as root: nobody's (65534 when the system names no such user).
uid_t NobodyUid();
gid_t NobodyGid();
// Whether the tests run as root.
bool RunningAsRoot();

// The imprillo program as a child process of the test: started in `folder`
// with the arguments (no shell), standard input empty, standard output and
// error into a file. It runs under a small launcher process that measures
// its peak memory alone (the test's forked copy would count in it
// otherwise), passes the interrupt signals on to it and ends as it ends. SIGINT, SIGTERM, SIGHUP and SIGQUIT are at their
// default action and unblocked in the child whatever the test runner left
// them at (nohup and some CI runners start the tests with SIGHUP ignored, a
// background job of a shell has SIGINT and SIGQUIT ignored, and an ignored
// or blocked signal stays so across exec), save those `ignored_signals`
// names. When the program cannot be started as asked (root cannot be given
// up, say), the exit code is 125 and the output says why.
class ChildProgram {
public:
    ChildProgram(const std::string& folder, const std::vector<std::string>& args, const ChildSettings& settings);
    ChildProgram(const std::string& folder, const std::vector<std::string>& args, long address_space_mib = 0,
                 long file_size_kib = 0)
        : ChildProgram(folder, args, ChildSettings{address_space_mib, file_size_kib, {}, false})
    {
    }
    ~ChildProgram();
    ChildProgram(const ChildProgram&) = delete;
    ChildProgram& operator=(const ChildProgram&) = delete;

    void Signal(int signal_number);
    // Waits for the end. Afterwards: the exit code (-1 when a signal ended
    // it), the signal (0 when none), the program's peak resident memory (0
    // when it was killed with SIGKILL or never ran) and what it printed.
    void Wait();
    int ExitCode() const { return m_exit_code; }
    int TermSignal() const { return m_signal; }
    long MaxRssKib() const { return m_max_rss_kib; }
    std::string Output() const;

private:
    std::string m_output_path;
    int m_pid = -1;
    int m_peak_fd = -1;  // where the launcher reports the peak
    int m_exit_code = -1;
    int m_signal = 0;
    long m_max_rss_kib = 0;
};

// The imprillo program on a pseudo-terminal that is its controlling
// terminal (standard input, output and error), as when run by hand:
// started in `folder` with the arguments (no shell), with the interrupt
// signals at their default action as for ChildProgram. What is written to the
// terminal arrives as typed; Ctrl-C written as "\x03" interrupts it. With
// `stdout_file`, standard output goes to that file instead, as with
// "imprillo ... > log".
class TerminalProgram {
public:
    TerminalProgram(const std::string& folder, const std::vector<std::string>& args,
                    const std::string& stdout_file = "");
    ~TerminalProgram();
    TerminalProgram(const TerminalProgram&) = delete;
    TerminalProgram& operator=(const TerminalProgram&) = delete;

    void Type(const std::string& keys);
    // Reads what the program shows until `text` has appeared (true) or 20 s
    // have passed (false).
    bool WaitFor(const std::string& text);
    // Waits up to 20 s for the end (false: still running, then killed).
    bool Wait();
    int ExitCode() const { return m_exit_code; }
    int TermSignal() const { return m_signal; }
    const std::string& Shown() const { return m_shown; }
    // Whether the terminal echoes what is typed.
    bool Echoes() const;

private:
    int m_master = -1;
    int m_slave = -1;
    int m_pid = -1;
    int m_exit_code = -1;
    int m_signal = 0;
    std::string m_shown;
};

} // namespace test
} // namespace imprillo

