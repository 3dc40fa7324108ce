#include "Filters/StdFile.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

#include "Common/Exception.h"

// 64-bit seek of a C stream; the Seek origins have the values of SEEK_SET,
// SEEK_CUR and SEEK_END.
#define FFSEEK(stream, offset, origin) fseeko((stream), static_cast<off_t>(offset), (origin))

namespace vqz {
namespace Filters {

namespace {

static_assert(Filter::e_begin == SEEK_SET && Filter::e_cur == SEEK_CUR && Filter::e_end == SEEK_END);

// Longest absolute path we accept, in bytes (terminator included).
constexpr size_t kMaxPathLength = 8192;

const char* ModeString(int32_t mode) {
    switch (mode) {
    case StdFile::e_read_mode: return "rb";
    case StdFile::e_write_mode: return "w+b";
    case StdFile::e_append_mode: return "a+b";
    case StdFile::e_update_mode: return "r+b";
    default: return nullptr;
    }
}

// The absolute, lexically normalised form of a path; empty when the path
// cannot be made absolute (embedded zero byte, unreadable working folder, too
// long).
std::string FullPath(const std::string& path) {
    if (path.find('\0') != std::string::npos) return {};
    std::filesystem::path p(path);
    if (p.is_relative()) {
        std::error_code ec;
        std::filesystem::path cwd = std::filesystem::current_path(ec);
        if (ec) return {};
        p = cwd / p;
    }
    std::string full = p.lexically_normal().string();
    if (full.size() + 1 > kMaxPathLength) return {};
    return full;
}

// A file fills its buffer by reading and drains only what was written into
// it, so the buffer is never read before it is written: no zeroing.
constexpr bool kNoZeroFill = false;

} // namespace

StdFile::StdFile(const char* utf8_path)
    : StdFile(UString(std::string(utf8_path ? utf8_path : "")), e_read_mode, kDefaultBufferSize) {}

StdFile::StdFile(const UString& path, int32_t mode, uint64_t buffer_size)
    : BufFilter(nullptr, std::max<uint64_t>(buffer_size, 1), mode == e_read_mode, nullptr,
                kNoZeroFill),
      m_mode(mode) {
    InitW(path);
}

StdFile::StdFile(FILE* stream)
    : BufFilter(nullptr, kDefaultBufferSize, false, nullptr, kNoZeroFill), m_stream(stream),
      m_own_stream(false),
      m_mode(e_write_mode) {
    VQZ_CHECK(m_stream != NULL, "Unable to open the file");
    off_t at = ftello(stream);
    m_pos = m_write_pos = at > 0 ? at : 0;
}

StdFile::StdFile(const StdFile& parent, int)
    : BufFilter(nullptr, parent.m_buf_size, true, nullptr, kNoZeroFill), m_stream(parent.m_stream),
      m_pos(parent.m_pos),
      m_write_pos(parent.m_write_pos), m_own_stream(false), m_limit(parent.m_limit),
      m_mode(parent.m_mode), m_file_path(parent.m_file_path) {}

StdFile::~StdFile() {
    if (m_own_stream && m_stream) fclose(m_stream);
}

void StdFile::InitW(const UString& path) {
    std::string full = FullPath(path.ToUtf8());
    if (full.empty()) VQZ_THROW("Invalid filename");
    m_file_path = UString(full);

    const char* mode_string = ModeString(m_mode);
    if (mode_string) {
        m_stream = fopen(full.c_str(), mode_string);
        struct stat st;
        // A folder opens for reading on this platform; it is not a file.
        if (m_stream && (fstat(fileno(m_stream), &st) != 0 || S_ISDIR(st.st_mode))) {
            fclose(m_stream);
            m_stream = nullptr;
        }
    }
    VQZ_CHECK(m_stream != NULL, "Unable to open the file");
    // A written file drains whole buffers of its own: the stream's buffer
    // would only copy them once more and split each into two writes.
    if (m_mode == e_write_mode && m_buf_size >= kDefaultBufferSize)
        setvbuf(m_stream, nullptr, _IONBF, 0);

    if (m_mode == e_append_mode) {
        VQZ_CHECK(FFSEEK(m_stream, 0, SEEK_END) == 0, "Seek operation failed in append mode");
        m_pos = m_write_pos = ftello(m_stream);
        SetCount(static_cast<uint64_t>(m_pos));
    }
}

void StdFile::Consume(uint64_t n) {
    BufFilter::Consume(n);
    m_pos += static_cast<int64_t>(n);
}

uint64_t StdFile::Process() { return m_is_input ? DataRead() : DataWrite(); }

uint64_t StdFile::DataRead() {
    if (m_limit == 0) return 0;
    // Another filter sharing the stream (an iterator) may have moved it. The
    // counter is kept: re-positioning is not a reset the caller asked for.
    if (ftello(m_stream) != m_pos) {
        VQZ_CHECK(FFSEEK(m_stream, m_pos, e_begin) == 0, "Oparation file seek failed");
    }
    size_t want = static_cast<size_t>(std::min(m_buf_size, m_limit));
    size_t got = fread(mp_buf_begin, 1, want, m_stream);
    if (got < want && ferror(m_stream)) {
        clearerr(m_stream);
        VQZ_THROW("Error reading the file");
    }
    if (m_limit != kNoLimit) m_limit -= got;
    return got;
}

uint64_t StdFile::DataWrite() {
    size_t bytes_to_write = static_cast<size_t>(mp_pos - mp_buf_begin);
    if (m_mode == e_append_mode) {
        FFSEEK(m_stream, 0, SEEK_END);
    } else if (ftello(m_stream) != m_write_pos) {
        // The buffered bytes are kept: they are what this drain writes.
        VQZ_CHECK(FFSEEK(m_stream, m_write_pos, e_begin) == 0, "Operation file seek failed");
    }
    errno = 0;
    size_t count_bytes = bytes_to_write ? fwrite(mp_buf_begin, 1, bytes_to_write, m_stream) : 0;
    const int error = errno;
    m_write_pos += static_cast<int64_t>(count_bytes);
    mp_pos = mp_buf_begin;
    // The system's reason names what went wrong: a full disk, a file-size
    // limit, a quota.
    VQZ_CHECK(count_bytes == bytes_to_write, "Error writing to the file: %s", std::strerror(error ? error : EIO));
    return m_buf_size;
}

void StdFile::Flush() {
    if (m_is_input) return;
    DataWrite();
    errno = 0;
    const bool flushed = fflush(m_stream) == 0;
    const int error = errno;
    VQZ_CHECK(flushed, "Error writing to the file: %s", std::strerror(error ? error : EIO));
    mp_pos = mp_buf_begin;
    m_avail = m_buf_size;
}

void StdFile::Seek(int64_t offset, ReferencePos origin) {
    if (m_mode == e_read_mode && origin == e_begin && offset >= m_pos &&
        static_cast<uint64_t>(offset - m_pos) < m_avail) {
        // Forward inside the buffered bytes: no system call.
        Consume(static_cast<uint64_t>(offset - m_pos));
    } else {
        // Written bytes still in the buffer go out first, so a seek never
        // loses them.
        if (!m_is_input && mp_pos != mp_buf_begin) DataWrite();
        int whence = origin;
        if (origin == e_cur) {
            // Relative to the position the caller sees, not to the stream's
            // own offset (which is ahead by whatever is buffered).
            whence = e_begin;
            if (offset > 0 ? m_pos > INT64_MAX - offset : m_pos + offset < 0)
                VQZ_THROW("File seek failed");
            offset += m_pos;
        }
        if (origin != e_begin && origin != e_cur && origin != e_end) VQZ_THROW("File seek failed");
        if (FFSEEK(m_stream, offset, whence) != 0) VQZ_THROW("File seek failed");
        m_pos = ftello(m_stream);
        ResetBuffer();
    }
    SetCount(0);
    m_write_pos = m_pos;
}

std::unique_ptr<Filter> StdFile::CreateInputIterator() {
    VQZ_CHECK(CanSeek() && IsInputFilter(), "CreateInputIterator is not supported by this filter");
    return std::unique_ptr<Filter>(new StdFile(*this, 0));
}

uint64_t StdFile::FileSize() {
    uint64_t here = Tell();
    Seek(0, e_end);
    uint64_t size = Tell();
    Seek(static_cast<int64_t>(here), e_begin);
    return size;
}

bool IsSameFile(const UString& a, const UString& b) {
    bool a_empty = a.IsEmpty(), b_empty = b.IsEmpty();
    if (a_empty && b_empty) return true;
    if (a_empty || b_empty) return false;
    std::error_code ec;
    std::filesystem::path pb(b.ToUtf8());
    if (!std::filesystem::exists(pb, ec)) return false;
    bool same = std::filesystem::equivalent(std::filesystem::path(a.ToUtf8()), pb, ec);
    return !ec && same;
}

} // namespace Filters
} // namespace vqz
