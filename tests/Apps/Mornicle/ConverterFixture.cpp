/*
 * Writes test PDFs object by object and drives the converter either inside the test process or as
 * a separate one. In-process runs go through ConverterMain, whose callback hands its messages to
 * the ConverterRun that started it. Shell runs build a command line, feed it a file as standard
 * input and collect the output through a pipe. The two process classes fork in their constructors;
 * the caller then signals, types or waits, and the exit code and signal are filled in once a wait
 * has reaped the child. Their destructors kill and reap a child that has not been waited for.
 */
#include "ConverterFixture.h"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <pty.h>
#include <pwd.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <termios.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <thread>

#include <gtest/gtest.h>

#include "Apps/Mornicle/ConverterMain.h"
#include "Common/Exception.h"
#include "Common/UString.h"
#include "PDF/PDFDoc.h"
#include "PDF/Render/PDFDraw.h"
#include "support/PdfBuilder.h"
#include "support/TestFiles.h"

namespace imprillo {
namespace test {

// The references are written as literal numbers, so they hold only while objects are added in this
// order: catalog 1, page tree 2, then a page and its content stream in turn. Page i is object 3 +
// 2i and its stream 4 + 2i; two pages give the kids "3 0 R 5 0 R" with the contents 4 and 6. The
// height changes the media box alone, not the square.
std::string SquarePdf(int pages, int height)
{
    vqz::test::PdfBuilder b;
    const int catalog = b.AddObject("<< /Type /Catalog /Pages 2 0 R >>");
    std::string kids;
    for (int i = 0; i < pages; ++i)
        kids += std::to_string(3 + 2 * i) + " 0 R ";
    b.AddObject("<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages) + " >>");
    for (int i = 0; i < pages; ++i) {
        b.AddObject("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 " + std::to_string(height) +
                    "] /Contents " + std::to_string(4 + 2 * i) + " 0 R >>");
        b.AddStream("", "0 0 0 rg 10 10 50 50 re f");
    }
    b.SetTrailer("/Root", vqz::test::PdfBuilder::Ref(catalog));
    return b.Build().bytes;
}

// Here the pages come first and the shared stream last: page i is object 3 + i and the stream 3 +
// pages. With two pages these are 3, 4 and 5. Adding the stream earlier would shift the page
// numbers that /Kids already names.
std::string PagesPdf(int pages, const std::string& content, const std::string& media_box,
                     const std::string& resources)
{
    vqz::test::PdfBuilder b;
    const int catalog = b.AddObject("<< /Type /Catalog /Pages 2 0 R >>");
    std::string kids;
    for (int i = 0; i < pages; ++i)
        kids += std::to_string(3 + i) + " 0 R ";
    b.AddObject("<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages) + " >>");
    const std::string contents = std::to_string(3 + pages) + " 0 R";
    for (int i = 0; i < pages; ++i)
        b.AddObject("<< /Type /Page /Parent 2 0 R /MediaBox [" + media_box + "] /Contents " + contents +
                    " /Resources << " + resources + " >> >>");
    b.AddStream("", content);
    b.SetTrailer("/Root", vqz::test::PdfBuilder::Ref(catalog));
    return b.Build().bytes;
}

std::vector<std::string> FilesBelow(const std::string& folder)
{
    namespace fs = std::filesystem;
    std::vector<std::string> names;
    if (!fs::exists(folder))
        return names;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        if (entry.is_regular_file())
            names.push_back(fs::relative(entry.path(), folder).string());
    // Directory iteration has no defined order, and the tests compare whole lists. The sort goes
    // by character code, so "B.png" comes before "a.png".
    std::sort(names.begin(), names.end());
    return names;
}

std::string FormPdf()
{
    // Object 5 is the form field and its widget in one, which is why both /Fields and /Annots name
    // it. Its rectangle starts at 70, clear of the square that ends at 60, so the square keeps its
    // 50 x 50 black pixels whatever is drawn for the field.
    vqz::test::PdfBuilder b;
    const int catalog = b.AddObject("<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [5 0 R] "
                                    "/NeedAppearances true /DA (/Helv 0 Tf 0 g) >> >>");
    b.AddObject("<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    b.AddObject("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] /Contents 4 0 R /Annots [5 0 R] >>");
    b.AddStream("", "0 0 0 rg 10 10 50 50 re f");
    b.AddObject("<< /Type /Annot /Subtype /Widget /FT /Tx /T (name) /V (value) /Rect [70 70 95 90] /P 3 0 R >>");
    b.SetTrailer("/Root", vqz::test::PdfBuilder::Ref(catalog));
    return b.Build().bytes;
}

std::string EncryptedSquarePdf(const std::string& user_password)
{
    vqz::test::ScratchDir dir;
    vqz::test::WriteFileBytes(dir.File("in.pdf"), SquarePdf());
    // The password stands between single quotes in a shell command, so it must not hold a single
    // quote itself.
    const std::string command = "qpdf --encrypt '" + user_password + "' owner-pw 256 -- '" + dir.File("in.pdf") +
                                "' '" + dir.File("out.pdf") + "' 2>&1";
    EXPECT_EQ(0, std::system(command.c_str())) << command;
    return vqz::test::ReadFileBytes(dir.File("out.pdf"));
}

namespace {

// A prompt is recorded even when no answer is left; the null returned then means that nothing was
// typed. The pointer returned for an answer belongs to the string in `answers`, so that vector
// must not change while the run may still use it.
const char* Sink(int kind, const char* text, void* data)
{
    auto* run = static_cast<ConverterRun*>(data);
    if (kind == e_msg_read_line) {
        run->messages.emplace_back(kind, text ? text : "");
        if (run->next_answer < run->answers.size())
            return run->answers[run->next_answer++].c_str();
        return nullptr;
    }
    run->messages.emplace_back(kind, text ? text : "");
    return nullptr;
}

} // namespace

// Messages and the position in `answers` are not reset, so a second run on the same object adds to
// the first one's record and goes on with the next answer.
int ConverterRun::Run(std::vector<std::string> args)
{
    args.insert(args.begin(), "imprillo");
    std::vector<const char*> argv;
    // The pointers are taken after the program name has been inserted, since the insertion moves
    // the strings. They stay valid for the call because `args` is this function's own copy.
    for (const std::string& a : args)
        argv.push_back(a.c_str());
    ConverterOptions options;
    options.m_callback = &Sink;
    options.m_user_data = this;
    result = ConverterMain(static_cast<int>(argv.size()), argv.data(), options, nullptr);
    return result;
}

std::string ConverterRun::Text(int kind) const
{
    std::string s;
    // Each text is closed with "|", so a test can tell one message from two: "a" and "b" give
    // "a|b|", and no message of the kind gives an empty string.
    for (const auto& [k, t] : messages)
        if (k == kind)
            s += t + "|";
    return s;
}

std::vector<std::string> ConverterRun::Written() const
{
    std::vector<std::string> paths;
    for (const auto& [k, t] : messages)
        if (k == e_msg_file_written)
            paths.push_back(t);
    return paths;
}

namespace {

// Runs the program through the shell, with the shell assignments of
// `environment` in front of it; standard error goes where
// `error_redirection` sends it.
int RunThroughShell(const std::string& folder, const std::string& args, const std::string& input,
                    std::string& output, const std::string& error_redirection,
                    const std::string& environment = "")
{
    vqz::test::WriteFileBytes(folder + "/stdin.txt", input);
    // The redirections come after the cd, so their relative names lie in `folder`, and a failed cd
    // keeps the program from starting. `args` is left unquoted for the shell to split and expand.
    const std::string command = "cd '" + folder + "' && " + environment + " '" IMPRILLO_EXE "' " + args +
                                " < stdin.txt " + error_redirection;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return -1;
    output.clear();
    char buffer[4096];
    size_t n;
    // The pipe is emptied before pclose waits for the end; a program that fills the pipe would
    // otherwise block and never finish.
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0)
        output.append(buffer, n);
    const int status = pclose(pipe);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

} // namespace

int RunProgram(const std::string& folder, const std::string& args, const std::string& input, std::string& output)
{
    return RunThroughShell(folder, args, input, output, "2>&1");
}

// Leaves stdin.txt and stderr.txt behind in `folder`, which a test that lists the folder will see.
int RunProgram(const std::string& folder, const std::string& args, const std::string& input, std::string& output,
               std::string& errors, const std::string& environment)
{
    const int status = RunThroughShell(folder, args, input, output, "2> stderr.txt", environment);
    errors = vqz::test::ReadFileBytes(folder + "/stderr.txt");
    return status;
}

namespace {

// The program and its arguments as execv takes them.
struct ExecArguments {
    explicit ExecArguments(const std::vector<std::string>& args) : all{IMPRILLO_EXE}
    {
        all.insert(all.end(), args.begin(), args.end());
        // The pointers lead into the strings of `all`, so they are collected once that vector has
        // its final size; growing it later would leave them dangling. A copy of the struct would
        // still point into the original.
        for (std::string& a : all)
            argv.push_back(a.data());
        argv.push_back(nullptr);
    }
    std::vector<std::string> all;
    std::vector<char*> argv;
};

} // namespace

namespace {

// The signals whose default action (the program ends) the tests rely on.
constexpr int kInterruptSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

// In a child, before exec: the interrupt signals at their default action
// and unblocked, whatever the test's own process had (dispositions set to
// "ignore" and the signal mask are kept across exec), then those of
// `ignored` ignored.
void SetInterruptSignals(const std::vector<int>& ignored)
{
    sigset_t interrupts;
    sigemptyset(&interrupts);
    for (const int signal_number : kInterruptSignals) {
        signal(signal_number, SIG_DFL);
        sigaddset(&interrupts, signal_number);
    }
    sigprocmask(SIG_UNBLOCK, &interrupts, nullptr);
    // Last, so that it overrides the default action set above. Signals outside kInterruptSignals
    // may be named here too.
    for (const int signal_number : ignored)
        signal(signal_number, SIG_IGN);
}

// In a child that could not be set up: says why on `fd` (what failed and
// the system's reason) and ends with 125.
[[noreturn]] void ChildSetUpFailed(int fd, const char* what)
{
    // The reason is fetched before the first write, which could change errno. The text goes out
    // with plain write calls because _exit flushes no stdio buffers, and _exit is used so that the
    // child does not run the test process's exit handlers or flush its copied buffers.
    const char* reason = std::strerror(errno);
    const auto put = [fd](const char* text) {
        if (write(fd, text, std::strlen(text)) < 0)
            _exit(125);
    };
    put("the test could not start the program: ");
    put(what);
    put(": ");
    put(reason);
    put("\n");
    _exit(125);
}

} // namespace

uid_t NobodyUid()
{
    const passwd* user = getpwnam("nobody");
    return user ? user->pw_uid : 65534;
}

gid_t NobodyGid()
{
    const passwd* user = getpwnam("nobody");
    return user ? user->pw_gid : 65534;
}

bool RunningAsRoot()
{
    return geteuid() == 0;
}

ChildProgram::ChildProgram(const std::string& folder, const std::vector<std::string>& args,
                           const ChildSettings& settings)
    : m_output_path(folder + "/child-output.txt")
{
    ExecArguments exec(args);
    // Opened before root is given up: the program writes through the inherited descriptor, even
    // where the user nobody may not create files.
    const int out = open(m_output_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int in = open("/dev/null", O_RDONLY);
    const bool drop_root = settings.without_root && RunningAsRoot();
    const uid_t uid = NobodyUid();
    const gid_t gid = NobodyGid();
    // The child execs the launcher (see launcher/PeakMemoryLauncher.cpp),
    // which runs the program and reports its peak through a pipe. Both are
    // started through descriptors opened now, so that the user they run as
    // needs no right to search the folders on their paths.
    const int program = open(exec.argv[0], O_RDONLY | O_CLOEXEC);
    // Kept because the calls that follow may overwrite errno. The child reports a failed open, not
    // the parent, so that it shows up as exit code 125 with a text in the output.
    const int program_error = errno;
    const int launcher = open(PEAK_MEMORY_LAUNCHER_EXE, O_RDONLY | O_CLOEXEC);
    const int launcher_error = errno;
    int peak[2] = {-1, -1};
    // Non-blocking, so that the read in Wait returns at once when nothing was reported.
    // Close-on-exec keeps both ends out of other programs the test starts; the child lifts it for
    // the write end alone.
    if (pipe2(peak, O_CLOEXEC | O_NONBLOCK) != 0)
        ADD_FAILURE() << "no pipe for the program's peak memory";
    m_peak_fd = peak[0];
    const std::string peak_fd = std::to_string(peak[1]);
    const std::string program_fd = std::to_string(program);
    // The launcher's argument list: its own name, the number of the pipe's write end, the number
    // of the program's descriptor, then the program's arguments with their closing null. With
    // descriptors 8 and 5 and the argument "-h" it reads: launcher, "8", "5", program, "-h", null.
    // The entries point into the local strings above, which must live until the exec.
    std::vector<char*> launch = {const_cast<char*>(PEAK_MEMORY_LAUNCHER_EXE), const_cast<char*>(peak_fd.c_str()),
                                 const_cast<char*>(program_fd.c_str())};
    launch.insert(launch.end(), exec.argv.begin(), exec.argv.end());
    m_pid = fork();
    if (m_pid == 0) {
        // Standard output is not redirected yet at this point, so a folder that cannot be entered
        // gives 126 and no text in the output file.
        if (chdir(folder.c_str()) != 0)
            _exit(126);
        dup2(in, 0);
        dup2(out, 1);
        dup2(out, 2);
        if (settings.address_space_mib > 0) {
            // MiB to bytes: 512 << 20 is 536870912. Soft and hard limit are equal, so an
            // unprivileged program cannot raise it again. Limits pass through exec, so the
            // launcher runs under them as well.
            const rlim_t bytes = static_cast<rlim_t>(settings.address_space_mib) << 20;
            const rlimit limit{bytes, bytes};
            setrlimit(RLIMIT_AS, &limit);
        }
        if (settings.file_size_kib > 0) {
            // KiB to bytes: 4 << 10 is 4096. The limit counts for regular files, the one that
            // receives standard output and error included, but not for the pipe.
            const rlim_t bytes = static_cast<rlim_t>(settings.file_size_kib) << 10;
            const rlimit limit{bytes, bytes};
            setrlimit(RLIMIT_FSIZE, &limit);
        }
        SetInterruptSignals(settings.ignored_signals);
        if (program < 0 || launcher < 0) {
            errno = program < 0 ? program_error : launcher_error;
            ChildSetUpFailed(1, program < 0 ? "the program cannot be opened" : "the launcher cannot be opened");
        }
        // The launcher takes these two, and closes them for the program.
        if (peak[1] < 0 || fcntl(peak[1], F_SETFD, 0) != 0 || fcntl(program, F_SETFD, 0) != 0)
            ChildSetUpFailed(1, "the launcher's descriptors cannot be handed over");
        if (drop_root) {
            // The order matters: changing the groups takes root's rights, which are gone after
            // setuid.
            if (setgroups(0, nullptr) != 0 || setgid(gid) != 0 || setuid(uid) != 0)
                ChildSetUpFailed(1, "root cannot be given up (setgroups, setgid, setuid to nobody)");
            if (setuid(0) == 0)
                ChildSetUpFailed(1, "root could be taken back after setuid to nobody");
        }
        // Returns only when it fails, so the line after it is reached in that case alone.
        fexecve(launcher, launch.data(), environ);
        ChildSetUpFailed(1, drop_root ? "the launcher cannot be run as nobody" : "the launcher cannot be run");
    }
    // The parent keeps just the read end of the pipe. If the fork failed, m_pid is -1, and Wait
    // and Signal then do nothing.
    for (const int fd : {program, launcher, peak[1], out, in})
        if (fd >= 0)
            close(fd);
}

ChildProgram::~ChildProgram()
{
    if (m_pid > 0) {
        kill(m_pid, SIGKILL);
        Wait();
    }
    if (m_peak_fd >= 0)
        close(m_peak_fd);
}

void ChildProgram::Signal(int signal_number)
{
    // The check matters: kill with -1 would signal every process the user may signal, and after
    // Wait the old number may belong to another process.
    if (m_pid > 0)
        kill(m_pid, signal_number);
}

// A second call returns at once and leaves the results of the first in place.
void ChildProgram::Wait()
{
    if (m_pid <= 0)
        return;
    int status = 0;
    if (waitpid(m_pid, &status, 0) == m_pid) {
        m_exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        m_signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    }
    m_pid = -1;
    // The launcher has written the program's peak before it ended (nothing
    // when it was killed or the program could not start).
    char line[32] = {};
    // Read after waitpid, because the pipe does not block and could still be empty earlier. One
    // byte is left unread so that the zeroed buffer stays null-terminated for atol.
    if (m_peak_fd >= 0 && read(m_peak_fd, line, sizeof line - 1) > 0)
        m_max_rss_kib = std::atol(line);
}

// Reads the file anew at each call, so it can also be asked for what a still running program has
// written so far.
std::string ChildProgram::Output() const
{
    return vqz::test::ReadFileBytes(m_output_path);
}

TerminalProgram::TerminalProgram(const std::string& folder, const std::vector<std::string>& args,
                                 const std::string& stdout_file)
{
    ExecArguments exec(args);
    // On failure m_pid stays -1: Wait then returns true at once, and the exit code stays -1.
    if (openpty(&m_master, &m_slave, nullptr, nullptr, nullptr) != 0) {
        ADD_FAILURE() << "no pseudo-terminal";
        return;
    }
    // Opened before the child changes folder, so a relative path counts from the test's working
    // directory, not from `folder`.
    const int log = stdout_file.empty() ? -1 : open(stdout_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    m_pid = fork();
    if (m_pid == 0) {
        // A session of its own, with the terminal as its controlling one.
        setsid();
        if (ioctl(m_slave, TIOCSCTTY, 0) != 0 || chdir(folder.c_str()) != 0)
            _exit(126);
        SetInterruptSignals({});
        dup2(m_slave, 0);
        dup2(log >= 0 ? log : m_slave, 1);
        dup2(m_slave, 2);
        // If the program held the master side too, the terminal would not hang up when the test
        // closes its end.
        close(m_master);
        // A descriptor numbered 0 to 2 is now one of the standard streams and must stay open.
        if (m_slave > 2)
            close(m_slave);
        if (log > 2)
            close(log);
        execv(exec.argv[0], exec.argv.data());
        _exit(127);
    }
    // The test keeps the slave side open: Echoes queries it, and output can still be read from the
    // master after the program has ended.
    if (log >= 0)
        close(log);
}

TerminalProgram::~TerminalProgram()
{
    if (m_pid > 0) {
        kill(m_pid, SIGKILL);
        waitpid(m_pid, nullptr, 0);
    }
    if (m_master >= 0)
        close(m_master);
    if (m_slave >= 0)
        close(m_slave);
}

// A short write counts as a failure. ASSERT_EQ leaves this function only, so the calling test goes
// on.
void TerminalProgram::Type(const std::string& keys)
{
    ASSERT_EQ(static_cast<ssize_t>(keys.size()), write(m_master, keys.data(), keys.size()));
}

// Searches everything shown since the start, so a text that appeared before an earlier call
// returned is found at once. Typed keys that the terminal echoes are part of it, and with the
// default terminal settings a line end arrives as "\r\n".
bool TerminalProgram::WaitFor(const std::string& text)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (m_shown.find(text) == std::string::npos) {
        if (std::chrono::steady_clock::now() > until)
            return false;
        pollfd p{m_master, POLLIN, 0};
        // Polling in steps of 100 ms brings the loop back to the deadline check when the program
        // is silent. The program's end does not stop the loop, as the slave side is still open in
        // the test.
        if (poll(&p, 1, 100) <= 0)
            continue;
        char buffer[512];
        const ssize_t n = read(m_master, buffer, sizeof buffer);
        if (n <= 0)
            return false;
        m_shown.append(buffer, static_cast<size_t>(n));
    }
    return true;
}

bool TerminalProgram::Wait()
{
    // 2000 rounds of 10 ms make up the 20 s. Terminal output is not read meanwhile, so a program
    // that prints more than the terminal can buffer has to be read with WaitFor first.
    for (int i = 0; i < 2000 && m_pid > 0; ++i) {
        int status = 0;
        if (waitpid(m_pid, &status, WNOHANG) == m_pid) {
            m_pid = -1;
            m_exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            m_signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // True also for a program that was reaped by an earlier call or was never started.
    return m_pid <= 0;
}

// The settings belong to the terminal, not to a descriptor, so a program that turns echo off on
// its side is seen here. False is also the answer when the settings cannot be read.
bool TerminalProgram::Echoes() const
{
    termios settings{};
    return tcgetattr(m_slave, &settings) == 0 && (settings.c_lflag & ECHO) != 0;
}

} // namespace test
} // namespace imprillo
