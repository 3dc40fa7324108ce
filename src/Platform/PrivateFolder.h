// A folder that only this user may use, and file operations that stay inside
// it. The folder is opened once (created with mode 0700 when missing) and
// every operation works relative to that open folder, so renaming or
// replacing the path afterwards cannot redirect it. Links are never followed:
// a link in place of the folder or of one of its files is refused, and only
// regular files are read, written, copied or removed.
//
// File names are plain names: no '/', no NUL, not empty, "." or "..".
// Errors of the operating system are reported as std::system_error with the
// system's message; a bad name as std::invalid_argument.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vqz {
namespace Platform {

class PrivateFolder {
public:
    // Opens `path`, creating that one folder level when it is missing. A path
    // that is a link, not a folder, or a folder of another user is refused;
    // a folder of this user with a wider mode is narrowed to 0700.
    explicit PrivateFolder(const std::string& path);
    ~PrivateFolder();
    PrivateFolder(const PrivateFolder&) = delete;
    PrivateFolder& operator=(const PrivateFolder&) = delete;

    const std::string& GetPath() const { return m_path; }
    // The path of a file inside the folder.
    std::string FilePath(const std::string& name) const;

    static bool IsPlainName(const std::string& name);

    // The size of a regular file; nothing when it is missing or not a
    // regular file.
    std::optional<uint64_t> FileSize(const std::string& name) const;
    bool IsRegularFile(const std::string& name) const { return FileSize(name).has_value(); }
    // Removes a regular file; false when there was none (or removal failed).
    bool RemoveFile(const std::string& name);
    // The whole content of a regular file of at most `max_bytes`; false when
    // it is missing, not a regular file, larger, or cannot be read.
    bool ReadFile(const std::string& name, std::string& out, size_t max_bytes) const;
    // Replaces the file with `data`: written under a temporary name, then
    // renamed over it, so a reader sees the old or the new content whole.
    void WriteFile(const std::string& name, const void* data, size_t size);
    // Copies a regular file to a new file; false when the source is missing
    // or the target exists already (nothing is overwritten).
    bool CopyFile(const std::string& from, const std::string& to);
    // Names of the regular files in the folder.
    std::vector<std::string> ListFiles() const;
    // Bytes available to this user on the folder's volume.
    uint64_t AvailableBytes() const;

    // Holds an exclusive lock on a file of the folder (created with one zero
    // byte when missing) for the holder's life. Waits at most `wait` for
    // another holder to let go, then throws.
    class FileLock {
    public:
        FileLock(PrivateFolder& folder, const std::string& name, std::chrono::milliseconds wait);
        ~FileLock();
        FileLock(const FileLock&) = delete;
        FileLock& operator=(const FileLock&) = delete;

    private:
        int m_fd = -1;
    };

private:
    int OpenFile(const std::string& name, int flags, int mode = 0600) const;

    std::string m_path;
    int m_fd = -1;
};

} // namespace Platform
} // namespace vqz
