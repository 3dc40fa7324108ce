// The qpdf command as an independent yardstick for PDF files the SDK writes
// (structure checks) and as the maker of encrypted test files, and other
// installed PDF tools run over written bytes. The tools are dependencies of
// the tests (scripts/install-deps.sh): a test that needs one fails without
// it.
#pragma once

#include <string>

namespace vqz {
namespace test {

bool HaveQpdf();

struct QpdfResult {
    int exit_code = -1;   // 0: no errors or warnings
    std::string output;
};

// Whether `name` is an installed command.
bool HaveCommand(const std::string& name);

// `command` (a tool and its options) over `bytes` written to a scratch file:
// the file's path follows the command, then `after`.
QpdfResult RunOnPdfBytes(const std::string& command, const std::string& bytes,
                         const std::string& after = "");

// `qpdf --check` over `bytes`, opened with `password` when it is not empty.
QpdfResult QpdfCheck(const std::string& bytes, const std::string& password = "");

// `qpdf --check-linearization` over `bytes`; exit code 0 and "no linearization
// errors" when the file is properly linearized.
QpdfResult QpdfCheckLinearization(const std::string& bytes, const std::string& password = "");

// `bytes` encrypted by qpdf with user password "user" and owner password
// "owner": `args` are the --encrypt arguments after the passwords (e.g.
// "128 --use-aes=y"), `object_streams` the --object-streams mode
// ("disable", "generate", "preserve"). Streams are left uncompressed.
std::string QpdfEncrypt(const std::string& bytes, const std::string& args,
                        const std::string& object_streams);

} // namespace test
} // namespace vqz
