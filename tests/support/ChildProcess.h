// Running part of a test in a child process: for what may not be done to the
// test process itself (giving up root, a file-size limit, taking every file
// descriptor).
#pragma once

#include <functional>
#include <string>

namespace vqz {
namespace test {

struct ChildReport {
    std::string text;  // what the child's body returned
    int status = -1;   // as waitpid gives it; -1 when no child could be made
    bool ExitedCleanly() const;
};

// Runs `body` in a forked child, which sends what it returns back through a
// pipe and exits (0 when all of it was sent).
ChildReport RunInChild(const std::function<std::string()>& body);

} // namespace test
} // namespace vqz
