/*
 * Does the file work of a private folder through the descriptor m_fd, which the constructor opens
 * and checks and the destructor closes. The path in m_path serves only the opening, error messages
 * and FilePath; later calls pass m_fd and a plain name to the kernel. Reading, writing, copying
 * and locking get their files from OpenFile, which settles name, link and file type in one place.
 * A FileLock uses the folder only while it is constructed and then holds its own descriptor.
 */
#include "Platform/PrivateFolder.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <stdexcept>
#include <system_error>
#include <thread>

namespace vqz {
namespace Platform {

namespace {

[[noreturn]] void ThrowErrno(const std::string& what) {
    throw std::system_error(errno, std::generic_category(), what);
}

// Writes all bytes, resuming after interruptions and short writes.
bool WriteAll(int fd, const void* data, size_t size) {
    const auto* p = static_cast<const uint8_t*>(data);
    while (size > 0) {
        const ssize_t n = ::write(fd, p, size);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        p += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

void CheckName(const std::string& name) {
    if (!PrivateFolder::IsPlainName(name))
        throw std::invalid_argument("Not a plain file name: " + name);
}

// A name for a temporary file of this process, unique within it.
std::string TempName(const std::string& name) {
    static std::atomic<uint64_t> counter{0};
    return "." + name + "." + std::to_string(::getpid()) + "." + std::to_string(counter++) + ".tmp";
}

} // namespace

bool PrivateFolder::IsPlainName(const std::string& name) {
    // A NUL has to be refused because c_str() would end there: a name of 'a', NUL, 'b' would reach
    // the kernel as 'a'.
    return !name.empty() && name != "." && name != ".." &&
           name.find('/') == std::string::npos && name.find('\0') == std::string::npos;
}

PrivateFolder::PrivateFolder(const std::string& path) : m_path(path) {
    if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST)
        ThrowErrno("Cannot create the folder " + path);
    m_fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (m_fd < 0)
        ThrowErrno("Cannot open the folder " + path);
    // The checks run on the open descriptor, so they describe the very folder used later. Each
    // failure closes m_fd by hand, since the destructor does not run when a constructor throws.
    struct stat st {};
    if (::fstat(m_fd, &st) != 0 || !S_ISDIR(st.st_mode)) {
        ::close(m_fd);
        throw std::runtime_error("Not a folder: " + path);
    }
    if (st.st_uid != ::geteuid()) {
        ::close(m_fd);
        throw std::runtime_error("The folder belongs to another user: " + path);
    }
    // Any group or other bit triggers the change: 0755 & 077 is 055, so the mode becomes 0700,
    // while a folder at 0700 gives 0 and is left alone.
    if ((st.st_mode & 077) != 0 && ::fchmod(m_fd, 0700) != 0) {
        const int err = errno;
        ::close(m_fd);
        throw std::system_error(err, std::generic_category(), "Cannot make the folder private: " + path);
    }
}

PrivateFolder::~PrivateFolder() {
    if (m_fd >= 0)
        ::close(m_fd);
}

std::string PrivateFolder::FilePath(const std::string& name) const { return m_path + "/" + name; }

int PrivateFolder::OpenFile(const std::string& name, int flags, int mode) const {
    CheckName(name);
    int fd;
    do {
        fd = ::openat(m_fd, name.c_str(), flags | O_NOFOLLOW | O_CLOEXEC, mode);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0)
        return -1;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        // Set after close, which may change errno, because callers report errno when they get -1.
        errno = EINVAL;
        return -1;
    }
    return fd;
}

std::optional<uint64_t> PrivateFolder::FileSize(const std::string& name) const {
    CheckName(name);
    struct stat st {};
    if (::fstatat(m_fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode))
        return std::nullopt;
    return static_cast<uint64_t>(st.st_size);
}

bool PrivateFolder::RemoveFile(const std::string& name) {
    if (!IsRegularFile(name))
        return false;
    return ::unlinkat(m_fd, name.c_str(), 0) == 0;
}

bool PrivateFolder::ReadFile(const std::string& name, std::string& out, size_t max_bytes) const {
    out.clear();
    // Without O_NONBLOCK, opening a named pipe would wait for a writer before OpenFile could
    // reject it.
    const int fd = OpenFile(name, O_RDONLY | O_NONBLOCK);
    if (fd < 0)
        return false;
    bool ok = true;
    char chunk[8192];
    for (;;) {
        const ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            ok = false;
            break;
        }
        if (n == 0)
            break;
        // Tested before appending, so out never outgrows the limit: with max_bytes 10000, a second
        // chunk of 1808 after 8192 passes and one of 1809 fails.
        if (out.size() + static_cast<size_t>(n) > max_bytes) {
            ok = false;
            break;
        }
        out.append(chunk, static_cast<size_t>(n));
    }
    ::close(fd);
    if (!ok)
        out.clear();
    return ok;
}

void PrivateFolder::WriteFile(const std::string& name, const void* data, size_t size) {
    // Checked here because the temporary name would hide a bad one: '..' gives a temporary name
    // that is itself plain, and would fail only at the rename.
    CheckName(name);
    const std::string temp = TempName(name);
    const int fd = OpenFile(temp, O_WRONLY | O_CREAT | O_EXCL);
    if (fd < 0)
        ThrowErrno("Cannot create " + FilePath(temp));
    const bool written = WriteAll(fd, data, size);
    // Saved before close can overwrite it; used only when the write failed, otherwise the rename's
    // own errno is reported.
    const int err = errno;
    ::close(fd);
    if (!written || ::renameat(m_fd, temp.c_str(), m_fd, name.c_str()) != 0) {
        const int rename_err = written ? errno : err;
        ::unlinkat(m_fd, temp.c_str(), 0);
        throw std::system_error(rename_err, std::generic_category(), "Cannot write " + FilePath(name));
    }
}

bool PrivateFolder::CopyFile(const std::string& from, const std::string& to) {
    // Checked before the source is opened, since a throw from the second OpenFile would leave that
    // descriptor open.
    CheckName(to);
    const int in = OpenFile(from, O_RDONLY | O_NONBLOCK);
    if (in < 0)
        return false;
    const int out = OpenFile(to, O_WRONLY | O_CREAT | O_EXCL);
    if (out < 0) {
        ::close(in);
        return false;
    }
    bool ok = true;
    char chunk[65536];
    for (;;) {
        const ssize_t n = ::read(in, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            ok = n == 0;
            break;
        }
        if (!WriteAll(out, chunk, static_cast<size_t>(n))) {
            ok = false;
            break;
        }
    }
    ::close(in);
    ::close(out);
    // With O_EXCL this call must have created the target, so removing a partial copy cannot take
    // away an earlier file.
    if (!ok)
        ::unlinkat(m_fd, to.c_str(), 0);
    return ok;
}

std::vector<std::string> PrivateFolder::ListFiles() const {
    std::vector<std::string> names;
    // A fresh descriptor gives the listing its own read position, and closedir can close it
    // without touching m_fd.
    const int fd = ::openat(m_fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        ThrowErrno("Cannot list " + m_path);
    DIR* dir = ::fdopendir(fd);
    if (dir == nullptr) {
        ::close(fd);
        ThrowErrno("Cannot list " + m_path);
    }
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (IsPlainName(name) && IsRegularFile(name))
            names.push_back(name);
    }
    ::closedir(dir);
    return names;
}

uint64_t PrivateFolder::AvailableBytes() const {
    struct statvfs st {};
    if (::fstatvfs(m_fd, &st) != 0)
        ThrowErrno("Cannot query the free space of " + m_path);
    return static_cast<uint64_t>(st.f_bavail) * static_cast<uint64_t>(st.f_frsize);
}

PrivateFolder::FileLock::FileLock(PrivateFolder& folder, const std::string& name,
                                  std::chrono::milliseconds wait) {
    m_fd = folder.OpenFile(name, O_RDWR);
    if (m_fd < 0 && errno == ENOENT) {
        // O_EXCL lets just one process create the file and write its zero byte (the terminator of
        // the empty literal); one that loses this race gets EEXIST and opens the winner's file.
        m_fd = folder.OpenFile(name, O_RDWR | O_CREAT | O_EXCL);
        if (m_fd >= 0 && !WriteAll(m_fd, "", 1)) {
            ::close(m_fd);
            m_fd = -1;
        }
        if (m_fd < 0 && errno == EEXIST)
            m_fd = folder.OpenFile(name, O_RDWR);
    }
    if (m_fd < 0)
        ThrowErrno("Cannot open the lock file " + folder.FilePath(name));
    const auto deadline = std::chrono::steady_clock::now() + wait;
    for (;;) {
        // Non-blocking attempts with pauses keep the wait bounded. The deadline is tested after a
        // failed attempt, so a wait of zero still tries once, and 50 ms tries at about 0, 20, 40
        // and 60 ms.
        if (::flock(m_fd, LOCK_EX | LOCK_NB) == 0)
            return;
        const int err = errno;
        if ((err != EWOULDBLOCK && err != EINTR) || std::chrono::steady_clock::now() >= deadline) {
            ::close(m_fd);
            m_fd = -1;
            throw std::system_error(err, std::generic_category(),
                                    "Cannot lock " + folder.FilePath(name));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

PrivateFolder::FileLock::~FileLock() {
    // Closing the descriptor releases the lock; the file itself stays in the folder.
    if (m_fd >= 0)
        ::close(m_fd);
}

} // namespace Platform
} // namespace vqz
