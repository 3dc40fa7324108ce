// A file that takes the place of another one only once it is complete.
//
// Create makes a new, private (0600) file in the folder of the target path,
// named ".<target name>.XXXXXX" (never an existing name, never through a
// symbolic link). The caller writes it through Fd(); Commit flushes it to the
// disk, gives it its final permissions and renames it over the target in one
// step. The target is never written in place: until the rename it stays as
// it was, and a reader that still maps the old file keeps reading the old
// bytes (its pages never disappear under it). A target that is a symbolic
// link is replaced by the file itself; the link's destination is not
// touched. A file that is not committed is removed when the object ends.
#pragma once

#include <string>

namespace vqz {
namespace Platform {

class ReplacementFile {
public:
    ReplacementFile() = default;
    ReplacementFile(const ReplacementFile&) = delete;
    ReplacementFile& operator=(const ReplacementFile&) = delete;
    // Closes and removes a file that was not committed.
    ~ReplacementFile();

    // Creates the new file beside `target`. False, with the reason in
    // `error`, when the target names a folder or the folder cannot take a
    // new file (missing, not a folder, not writable).
    bool Create(const std::string& target, std::string& error);

    // The open file (read and write), -1 before Create and after Commit.
    int Fd() const { return m_fd; }
    const std::string& TempPath() const { return m_temp_path; }
    const std::string& TargetPath() const { return m_target; }

    // Writes the file's data to the disk, sets its permissions (those of the
    // file it replaces, or the usual ones of a new file: 0666 less the
    // umask), closes it and renames it over the target. False, with the
    // reason in `error`, when any step fails; the target is then unchanged.
    bool Commit(std::string& error);

    // Closes and removes the file (nothing once committed).
    void Discard();

private:
    std::string m_target;
    std::string m_temp_path;
    int m_fd = -1;
};

// The permission bits a new file gets: 0666 less the process's umask (read
// without changing it).
unsigned NewFileMode();

} // namespace Platform
} // namespace vqz
