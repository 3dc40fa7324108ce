// Running a helper program with a fixed argument vector (never a shell).
#pragma once

#include "Bytes.h"

#include <string>
#include <vector>

namespace vqz::ResGen {

// Runs the program at the absolute path `program` with `args` (args[0] is the
// program's name) and returns what it wrote to standard output. Throws when it
// cannot be started or does not exit with status 0.
Bytes RunAndCapture(const std::string& program, const std::vector<std::string>& args);

} // namespace vqz::ResGen
