/*
 * Creates scratch files in the system's temporary folder, keeps their bytes in memory when the
 * folder fails, and deletes what ended processes left behind. Opening a file first gives it a
 * name, and the first name made in a process triggers one sweep of the folder. The name carries
 * the process id, which the sweep reads back before it asks whether that process has ended.
 * Readers and writers then share one GrowingFile, which Close lets go of before it removes the
 * name. Removal works from open folder descriptors, so symbolic links inside a tree are deleted
 * but not entered.
 */
#include "SDF/TempFile.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <system_error>
#include <vector>

#include "Common/Exception.h"
#include "Common/ProcessIdentity.h"
#include "Common/SystemTempPath.h"
#include "Filters/FilterReader.h"
#include "Filters/GrowingFile.h"
#include "Platform/Platform.h"

namespace vqz {
namespace SDF {

namespace {

// Folder depth the removal descends to; deeper trees are left (nothing of
// ours nests anywhere near this).
constexpr int kMaxRemoveDepth = 64;

std::string JoinPath(const std::string& folder, const std::string& name) {
    if (!folder.empty() && folder.back() == '/')
        return folder + name;
    return folder + "/" + name;
}

// The names in an open folder, without "." and "..". Takes over `fd`.
std::vector<std::string> ListFolder(int fd) {
    // The names are gathered before the caller deletes anything, so no entry is removed while
    // readdir is still walking the folder.
    std::vector<std::string> names;
    DIR* dir = ::fdopendir(fd);
    // On success the descriptor belongs to `dir` and closedir closes it; on failure it is still
    // open and has to be closed here.
    if (!dir) {
        ::close(fd);
        return names;
    }
    while (dirent* entry = ::readdir(dir)) {
        if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0)
            continue;
        names.emplace_back(entry->d_name);
    }
    ::closedir(dir);
    return names;
}

// Removes `name` inside the open folder `dirfd`, emptying a folder by calling itself with depth +
// 1. True means the entry is gone, so one that had already vanished (ENOENT) counts as removed. A
// symbolic link is not a folder to fstatat here, so it is unlinked like a file.
bool RemoveAt(int dirfd, const std::string& name, int depth) {
    struct stat st;
    if (::fstatat(dirfd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return errno == ENOENT;
    if (!S_ISDIR(st.st_mode))
        return ::unlinkat(dirfd, name.c_str(), 0) == 0 || errno == ENOENT;
    if (depth >= kMaxRemoveDepth)
        return false;
    const int fd = ::openat(dirfd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat opened;
    if (::fstat(fd, &opened) != 0 || opened.st_dev != st.st_dev || opened.st_ino != st.st_ino) {
        ::close(fd);
        return false;  // replaced between the look and the open
    }
    // ListFolder closes the descriptor it is given, while `fd` is still needed to remove the
    // children by name, so it gets a duplicate.
    const int list_fd = ::dup(fd);
    bool ok = list_fd >= 0;
    // The call stands before "&& ok" so that one child that cannot be removed does not keep its
    // siblings from being tried.
    if (ok)
        for (const std::string& child : ListFolder(list_fd))
            ok = RemoveAt(fd, child, depth + 1) && ok;
    ::close(fd);
    return ::unlinkat(dirfd, name.c_str(), AT_REMOVEDIR) == 0 && ok;
}

// Takes "digits-" at `pos`; gives the number (saturated) and moves past the "-".
bool TakeNumber(const std::string& name, size_t& pos, uint64_t& value) {
    const size_t start = pos;
    value = 0;
    while (pos < name.size() && name[pos] >= '0' && name[pos] <= '9') {
        // Once the value passes UINT32_MAX further digits are skipped, so it cannot overflow 64
        // bits and still shows as too large. For "42949672960-" it stops at 4294967296 after ten
        // digits, and MatchTempEntryName refuses that as a process id.
        if (value <= UINT32_MAX)
            value = value * 10 + static_cast<uint64_t>(name[pos] - '0');
        ++pos;
    }
    if (pos == start || pos >= name.size() || name[pos] != '-')
        return false;
    ++pos;
    return true;
}

// Writes what `reader` delivers into a new file at `path` (replacing one
// there); 0, or the errno value of the step that failed.
int WriteAll(Filters::Filter& reader, const std::string& path) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        return errno;
    Filters::FilterReader in(reader);
    std::vector<uint8_t> buffer(65536);
    int error = 0;
    for (uint64_t n; error == 0 && (n = in.Read(buffer.data(), buffer.size())) > 0;) {
        // A write may take only part of the buffer, so `done` advances until all n bytes are out.
        // An interrupted write is repeated; one that takes nothing sets no errno and is reported
        // as EIO.
        for (uint64_t done = 0; done < n;) {
            const ssize_t written = ::write(fd, buffer.data() + done, static_cast<size_t>(n - done));
            if (written < 0 && errno == EINTR)
                continue;
            if (written <= 0) {
                error = written < 0 ? errno : EIO;
                break;
            }
            done += static_cast<uint64_t>(written);
        }
    }
    // Closing can report a write error that came late, but an earlier error is kept.
    if (::close(fd) != 0 && error == 0)
        error = errno;
    return error;
}

} // namespace

std::string MakeRandomUuid() {
    uint8_t b[16];
    VQZ_CHECK(Platform::SecureRandom(b, sizeof b), "Could not read the secure random source");
    b[6] = static_cast<uint8_t>((b[6] & 0x0F) | 0x40);  // version 4
    b[8] = static_cast<uint8_t>((b[8] & 0x3F) | 0x80);  // RFC 4122 variant
    static const char kHex[] = "0123456789abcdef";
    std::string text;
    text.reserve(36);
    for (int i = 0; i < 16; ++i) {
        // Hyphens before bytes 4, 6, 8 and 10 give groups of 8-4-4-4-12 digits: 32 digits and 4
        // hyphens make the 36 reserved characters.
        if (i == 4 || i == 6 || i == 8 || i == 10)
            text.push_back('-');
        text.push_back(kHex[b[i] >> 4]);
        text.push_back(kHex[b[i] & 0x0F]);
    }
    return text;
}

std::string MakeTempEntryName(const char* prefix) {
    return std::string(prefix) + "-" + Common::GetProcessIdentity().text + "-" + MakeRandomUuid();
}

// For prefix "Vqz" the name "Vqz-4711-98765-x" gives pid 4711, while "Vqzs-4711-98765-x" fails at
// the hyphen check and "Vqz-4711" has no hyphen after its number. The second number is checked for
// its form only. `pid` is written only on a match.
bool MatchTempEntryName(const std::string& name, const std::string& prefix, uint32_t& pid) {
    if (name.compare(0, prefix.size(), prefix) != 0 || name.size() <= prefix.size() ||
        name[prefix.size()] != '-')
        return false;
    size_t pos = prefix.size() + 1;
    uint64_t first = 0, second = 0;
    if (!TakeNumber(name, pos, first) || !TakeNumber(name, pos, second))
        return false;
    if (first > UINT32_MAX)
        return false;
    pid = static_cast<uint32_t>(first);
    return true;
}

// Splits the path into an open parent folder and a last name for RemoveAt. The path must not end
// in a slash, since its last name would then be empty. A bare name has no parent part and is
// looked up in the current folder.
bool RemoveTreeNoFollow(const std::string& path) {
    const std::filesystem::path p(path);
    std::string parent = p.parent_path().string();
    if (parent.empty())
        parent = ".";
    const int dirfd = ::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirfd < 0)
        return false;
    const bool ok = RemoveAt(dirfd, p.filename().string(), 0);
    ::close(dirfd);
    return ok;
}

void RemoveStaleTempFiles(std::initializer_list<const char*> prefixes) {
    const std::string folder = Folian::GetSystemTempPath().ToUtf8();
    const int dirfd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirfd < 0)
        return;
    const int list_fd = ::dup(dirfd);
    if (list_fd < 0) {
        ::close(dirfd);
        return;
    }
    const uint32_t me = Platform::CurrentUserId();
    for (const std::string& name : ListFolder(list_fd)) {
        uint32_t pid = 0;
        // any_of stops at the first prefix that matches, so `pid` holds the number read with that
        // one.
        const bool ours = std::any_of(prefixes.begin(), prefixes.end(), [&](const char* prefix) {
            return MatchTempEntryName(name, prefix, pid);
        });
        if (!ours)
            continue;
        struct stat st;
        if (::fstatat(dirfd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || S_ISLNK(st.st_mode) ||
            st.st_uid != me)
            continue;
        if (Platform::QueryProcess(pid) != Platform::ProcessState::Ended)
            continue;
        RemoveAt(dirfd, name, 0);
    }
    ::close(dirfd);
}

void RemoveStaleTempFilesOnce() {
    static std::once_flag once;
    std::call_once(once, [] { RemoveStaleTempFiles({kTempFilePrefix, kTempFolderPrefix}); });
}

TempFile::~TempFile() { Close(); }

void TempFile::MakeFileName() {
    if (!m_path.IsEmpty())
        return;
    RemoveStaleTempFilesOnce();
    m_path = UString(
        JoinPath(Folian::GetSystemTempPath().ToUtf8(), MakeTempEntryName(kTempFilePrefix)));
}

// O_EXCL makes the creation fail when the name exists, and any failure here ends in a GrowingFile
// without a descriptor that carries the errno value. After Close the same name serves again for a
// new, empty file. A write-behind size set earlier is applied to the new GrowingFile.
void TempFile::OpenTempFile() {
    MakeFileName();
    if (mp_file)
        return;
    const std::string path = m_path.ToUtf8();
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    int error = fd >= 0 ? 0 : errno;
    if (fd >= 0) {
        m_created = true;
        try {
            mp_file = std::make_shared<Filters::GrowingFile>(fd, m_path);
        } catch (const Common::Exception&) {
            // The file descriptor is closed by then.
            m_created = false;
            ::unlink(path.c_str());
            error = EIO;
        }
    }
    // A folder that cannot take the file leaves its bytes in memory.
    if (!mp_file)
        mp_file = std::make_shared<Filters::GrowingFile>(m_path, error);
    mp_file->SetWriteBehind(m_write_behind);
}

void TempFile::SetWriteBehind(uint64_t bytes) {
    m_write_behind = bytes;
    if (mp_file)
        mp_file->SetWriteBehind(bytes);
}

int TempFile::MemoryReason() const { return mp_file ? mp_file->MemoryReason() : 0; }

std::string TempFile::DescribeMemoryReason() const {
    const int error = MemoryReason();
    if (error == 0)
        return std::string();
    const std::string folder = std::filesystem::path(m_path.ToUtf8()).parent_path().string();
    return "the temporary folder " + folder + " cannot be used (" + std::strerror(error) + ")";
}

std::unique_ptr<Filters::Filter> TempFile::GetMappedFile() {
    OpenTempFile();
    return mp_file->CreateReader();
}

std::unique_ptr<Filters::Filter> TempFile::GetOutputFilter() {
    OpenTempFile();
    return mp_file->CreateWriter();
}

// May be called repeatedly: the pointer and m_created are cleared on the way, so a second call
// does nothing and returns true. A name that was never created here is not unlinked, and a file
// that is already gone is no failure.
bool TempFile::Close() {
    bool ok = true;
    if (mp_file) {
        // Readers still out keep the file's mapping, and read on.
        ok = mp_file->Close();
        mp_file.reset();
    }
    if (!m_path.IsEmpty() && m_created) {
        m_created = false;
        const std::string path = m_path.ToUtf8();
        if (::unlink(path.c_str()) != 0 && errno != ENOENT)
            ok = false;
    }
    return ok;
}

bool TempFile::CopyTo(const UString& destination) {
    m_error = UString();
    try {
        const std::string from = m_path.ToUtf8();
        const std::string to = destination.ToUtf8();
        // copy_file reads the file by its path and would miss bytes that wait in memory, so they
        // are flushed first. Without an open GrowingFile the path is copied directly.
        if (mp_file && !mp_file->FlushToFile()) {
            // Bytes the folder did not take are only in memory: the copy is
            // written from a reader.
            const int error = WriteAll(*mp_file->CreateReader(), to);
            if (error == 0)
                return true;
            m_error = UString(std::string(std::strerror(error)) + ": \"" + from + "\", \"" + to + "\"");
            return false;
        }
        std::error_code ec;
        std::filesystem::copy_file(from, to, std::filesystem::copy_options::overwrite_existing, ec);
        if (!ec)
            return true;
        m_error = UString(ec.message() + ": \"" + from + "\", \"" + to + "\"");
    } catch (const std::exception& e) {
        m_error = UString(std::string(e.what()));
    }
    return false;
}

} // namespace SDF
} // namespace vqz
