// An output file that appears under its name only when it is complete.
//
// The constructor creates a new, empty temporary file next to the final
// path (same folder, so the final rename stays within one file system); the
// caller writes the temporary file and calls Commit, which renames it into
// place. A staged file that is destroyed without a successful Commit removes
// its temporary file, so a failed conversion leaves nothing behind and never
// truncates an existing file of the final name.
//
// The temporary name is short (".impr" and six random characters), so any
// final name the file system accepts can be staged. While a staged file
// exists, an interrupt removes it before the process ends (see
// InterruptCleanup.h).
#pragma once

#include <string>

namespace imprillo {

class StagedOutputFile {
public:
    // Throws vqz::Common::Exception when the temporary file cannot be made
    // (for example a missing or read-only folder); its message is the
    // system's reason.
    explicit StagedOutputFile(std::string final_path);
    ~StagedOutputFile();
    StagedOutputFile(const StagedOutputFile&) = delete;
    StagedOutputFile& operator=(const StagedOutputFile&) = delete;

    const std::string& TempPath() const { return m_temp_path; }
    // The temporary file's name for the SDK (see SdkPath.h).
    std::string SdkPath() const;
    const std::string& FinalPath() const { return m_final_path; }

    // Renames the temporary file to the final path (replacing a file of
    // that name). Throws, with the system's reason as the message, when the
    // rename fails; the temporary file is then still removed by the
    // destructor.
    void Commit();

private:
    std::string m_final_path;
    std::string m_temp_path;
    int m_slot = -1;  // the entry that an interrupt removes, or -1
    int m_fd = -1;    // the temporary file, open until Commit
    bool m_committed = false;

    void CloseFile();
};

// True when path names an existing file that is the same file as other
// (file-system identity, not text comparison).
bool IsSameExistingFile(const std::string& path, const std::string& other);

} // namespace imprillo
