/*
 * Runs command-line tools through the shell and hands back their exit code and printed text. PDF
 * bytes reach a tool as a file in a scratch folder that lives only for the call. The two qpdf
 * checks build their option string and pass through RunOnBytes and RunOnPdfBytes to Run, while
 * QpdfEncrypt calls Run itself because it also needs an output file.
 */
#include "support/Qpdf.h"

#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <sys/wait.h>

#include "support/TestFiles.h"

namespace vqz {
namespace test {

namespace {

// Runs `command` through the shell; its exit code and everything it printed.
QpdfResult Run(const std::string& command) {
    QpdfResult result;
    FILE* pipe = popen((command + " 2>&1").c_str(), "r");
    // A pipe that cannot be opened leaves exit_code at its default of -1.
    if (!pipe)
        return result;
    char chunk[4096];
    for (size_t n; (n = std::fread(chunk, 1, sizeof chunk, pipe)) > 0;)
        result.output.append(chunk, n);
    // Reading to end of file first lets the tool finish writing before pclose waits for it. A tool
    // ended by a signal has no exit code and reports -1.
    const int status = pclose(pipe);
    result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

} // namespace

bool HaveCommand(const std::string& name) {
    return std::system(("command -v " + name + " >/dev/null 2>&1").c_str()) == 0;
}

bool HaveQpdf() { return HaveCommand("qpdf"); }

QpdfResult RunOnPdfBytes(const std::string& command, const std::string& bytes,
                         const std::string& after) {
    // The folder must outlive Run, since its destructor deletes the file the tool reads.
    ScratchDir dir;
    const std::string path = dir.File("check.pdf");
    WriteFileBytes(path, bytes);
    return Run(command + " '" + path + "' " + after);
}

namespace {

// `qpdf <option>` over `bytes`, opened with `password` when it is not empty.
QpdfResult RunOnBytes(const std::string& option, const std::string& bytes,
                      const std::string& password) {
    std::string command = "qpdf " + option;
    if (!password.empty())
        command += " --password='" + password + "'";
    return RunOnPdfBytes(command, bytes);
}

} // namespace

QpdfResult QpdfCheck(const std::string& bytes, const std::string& password) {
    return RunOnBytes("--check", bytes, password);
}

QpdfResult QpdfCheckLinearization(const std::string& bytes, const std::string& password) {
    return RunOnBytes("--check-linearization", bytes, password);
}

std::string QpdfEncrypt(const std::string& bytes, const std::string& args,
                        const std::string& object_streams) {
    ScratchDir dir;
    WriteFileBytes(dir.File("in.pdf"), bytes);
    const std::string command = "qpdf --allow-weak-crypto --compress-streams=n --object-streams=" +
                                object_streams + " --encrypt user owner " + args + " -- '" +
                                dir.File("in.pdf") + "' '" + dir.File("out.pdf") + "'";
    const QpdfResult result = Run(command);
    // Warnings also give a nonzero exit code, so they throw too, with the tool's output in the
    // message.
    if (result.exit_code != 0)
        throw std::runtime_error("qpdf could not encrypt: " + result.output);
    return ReadFileBytes(dir.File("out.pdf"));
}

} // namespace test
} // namespace vqz
