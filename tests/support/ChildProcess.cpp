#include "support/ChildProcess.h"

#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

namespace vqz {
namespace test {

bool ChildReport::ExitedCleanly() const { return status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == 0; }

ChildReport RunInChild(const std::function<std::string()>& body) {
    ChildReport report;
    int ends[2];
    if (::pipe(ends) != 0)
        return report;
    const pid_t child = ::fork();
    if (child < 0) {
        ::close(ends[0]);
        ::close(ends[1]);
        return report;
    }
    if (child == 0) {
        ::close(ends[0]);
        const std::string text = body();
        const bool sent = ::write(ends[1], text.data(), text.size()) == static_cast<ssize_t>(text.size());
        std::_Exit(sent ? 0 : 1);
    }
    ::close(ends[1]);
    char buffer[512];
    for (ssize_t n; (n = ::read(ends[0], buffer, sizeof buffer)) > 0;)
        report.text.append(buffer, static_cast<size_t>(n));
    ::close(ends[0]);
    if (::waitpid(child, &report.status, 0) != child)
        report.status = -1;
    return report;
}

} // namespace test
} // namespace vqz
