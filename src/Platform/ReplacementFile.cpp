#include "Platform/ReplacementFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <vector>

namespace vqz {
namespace Platform {

namespace {

// Longest part of the target's name kept in the new file's name, so that the
// name with its dot and random tail stays within the usual 255-byte limit.
constexpr size_t kMaxNamePart = 200;

std::string Reason(const char* what, const std::string& path, int err) {
    return std::string(what) + " " + path + ": " + std::strerror(err);
}

// Makes the new file's data and its rename survive a crash: the folder is
// written to the disk after the rename. Failures are not errors (some file
// systems cannot sync folders).
void SyncFolder(const std::string& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    ::fsync(fd);
    ::close(fd);
}

std::string FolderOf(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return ".";
    if (slash == 0)
        return "/";
    return path.substr(0, slash);
}

} // namespace

unsigned NewFileMode() {
    unsigned mask = 022;
    std::ifstream status("/proc/self/status");
    std::string key;
    while (status >> key) {
        if (key == "Umask:") {
            std::string value;
            status >> value;
            mask = static_cast<unsigned>(std::strtoul(value.c_str(), nullptr, 8)) & 0777;
            break;
        }
        status.ignore(1 << 16, '\n');
    }
    return 0666 & ~mask;
}

ReplacementFile::~ReplacementFile() { Discard(); }

bool ReplacementFile::Create(const std::string& target, std::string& error) {
    Discard();
    const size_t slash = target.find_last_of('/');
    const std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
    if (name.empty() || name == "." || name == "..") {
        error = Reason("Not a file name:", target, EISDIR);
        return false;
    }
    struct stat st;
    if (::lstat(target.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
        error = Reason("Cannot replace the folder", target, EISDIR);
        return false;
    }
    const std::string prefix = slash == std::string::npos ? std::string() : target.substr(0, slash + 1);
    std::string pattern = prefix + "." + name.substr(0, kMaxNamePart) + ".XXXXXX";
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    // A new name, created exclusively (an existing file or link of that name
    // is never opened), readable by its owner alone.
    const int fd = ::mkostemp(buffer.data(), O_CLOEXEC);
    if (fd < 0) {
        error = Reason("Unable to create a file in the folder of", target, errno);
        return false;
    }
    m_fd = fd;
    m_target = target;
    m_temp_path = buffer.data();
    return true;
}

bool ReplacementFile::Commit(std::string& error) {
    if (m_fd < 0) {
        error = "No file to put in place";
        return false;
    }
    if (::fsync(m_fd) != 0) {
        error = Reason("Unable to write", m_temp_path, errno);
        return false;
    }
    // The replaced file's owner and permissions, when it is a regular file;
    // set-id bits are never carried over. Failures leave the file private.
    struct stat st;
    unsigned mode = 0;
    if (::lstat(m_target.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
        if (st.st_uid != ::geteuid() || st.st_gid != ::getegid()) {
            if (::fchown(m_fd, st.st_uid, st.st_gid) != 0) {
                // Kept as ours: only a privileged process may give files away.
            }
        }
        mode = st.st_mode & 0777;
    } else {
        mode = NewFileMode();
    }
    if (::fchmod(m_fd, static_cast<mode_t>(mode)) != 0) {
        // The file stays readable by its owner only.
    }
    const int fd = m_fd;
    m_fd = -1;
    if (::close(fd) != 0) {
        error = Reason("Unable to write", m_temp_path, errno);
        Discard();
        return false;
    }
    if (::rename(m_temp_path.c_str(), m_target.c_str()) != 0) {
        error = Reason("Unable to replace", m_target, errno);
        Discard();
        return false;
    }
    m_temp_path.clear();
    SyncFolder(FolderOf(m_target));
    return true;
}

void ReplacementFile::Discard() {
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
    if (!m_temp_path.empty()) {
        ::unlink(m_temp_path.c_str());
        m_temp_path.clear();
    }
}

} // namespace Platform
} // namespace vqz
