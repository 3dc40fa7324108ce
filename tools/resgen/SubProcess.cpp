/*
 * Starts a helper program with its standard output tied to a pipe, gathers the bytes until end of
 * file, then collects the exit status. Small owner types hold the descriptors and spawn actions,
 * so a check that throws still releases them. Output is returned only after the exit status proves
 * to be 0.
 */
#include "SubProcess.h"

#include "Common/Exception.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace vqz::ResGen {

namespace {

struct Fd {
    int fd = -1;
    ~Fd() { Close(); }
    void Close() {
        if (fd >= 0)
            ::close(fd);
        fd = -1;
    }
};

struct SpawnActions {
    posix_spawn_file_actions_t a;
    SpawnActions() { posix_spawn_file_actions_init(&a); }
    ~SpawnActions() { posix_spawn_file_actions_destroy(&a); }
};

} // namespace

Bytes RunAndCapture(const std::string& program, const std::vector<std::string>& args) {
    VQZ_CHECK(!program.empty() && program[0] == '/', "Helper program needs an absolute path: %s",
              program.c_str());
    VQZ_CHECK(!args.empty(), "Empty argument vector for %s", program.c_str());

    int fds[2];
    // O_CLOEXEC keeps both pipe ends out of the helper; the duplicate made on its standard output
    // lacks the flag and survives the exec.
    VQZ_CHECK(::pipe2(fds, O_CLOEXEC) == 0, "pipe failed: %s", std::strerror(errno));
    Fd readEnd{fds[0]}, writeEnd{fds[1]};

    SpawnActions actions;
    posix_spawn_file_actions_adddup2(&actions.a, writeEnd.fd, STDOUT_FILENO);

    std::vector<char*> argv;
    for (const auto& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);

    pid_t pid = 0;
    const int rc = posix_spawn(&pid, program.c_str(), &actions.a, nullptr, argv.data(), environ);
    VQZ_CHECK(rc == 0, "Cannot run %s: %s", program.c_str(), std::strerror(rc));
    // While this process holds a write end, read never reports end of file and the loop below
    // would hang.
    writeEnd.Close();

    Bytes out;
    unsigned char buf[65536];
    for (;;) {
        const ssize_t n = ::read(readEnd.fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        out.insert(out.end(), buf, buf + n);
    }

    int status = 0;
    // Waiting comes after draining the pipe, since a helper blocked on a full pipe could not exit.
    while (::waitpid(pid, &status, 0) < 0) {
        VQZ_CHECK(errno == EINTR, "waitpid failed: %s", std::strerror(errno));
    }
    VQZ_CHECK(WIFEXITED(status) && WEXITSTATUS(status) == 0, "%s %s failed (status %d)",
              program.c_str(), args.size() > 1 ? args.back().c_str() : "", status);
    return out;
}

} // namespace vqz::ResGen
