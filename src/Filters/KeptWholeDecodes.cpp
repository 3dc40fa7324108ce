/*
 * Keeps one process-wide table from image key to the result of a whole decode, guarded by one
 * mutex. KeepRows and KeepFailure add entries while a page count is above zero, the first entry
 * for a key wins, and the last EndPage empties the table. Rows that would push the memory total
 * past the limit are appended to one shared scratch file, with the entry holding their offset.
 * Find takes a reference to the entry under the lock, then copies the requested band with the lock
 * released.
 */
#include "Filters/KeptWholeDecodes.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <exception>
#include <memory>
#include <mutex>
#include <unordered_map>

#include "Common/Exception.h"
#include "Common/SystemTempPath.h"

namespace vqz {
namespace Filters {

namespace {

// A scratch file of the temporary folder, unlinked as soon as it is made:
// nothing is left of it once it is closed, nor when the process ends.
class ScratchFile {
public:
    // Null when the folder takes no file.
    static std::shared_ptr<ScratchFile> Create() {
        std::string folder;
        try {
            folder = Folian::GetSystemTempPath().ToUtf8();
        } catch (const std::exception&) {
            return nullptr;
        }
        int fd = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
        if (fd < 0) {
            // A file system without unnamed files: a named one, unlinked at
            // once.
            std::string name = folder + (folder.empty() || folder.back() != '/' ? "/" : "") + "VqzRows-XXXXXX";
            // mkostemp writes the chosen name over the X's in place, so the unlink below sees the
            // real name.
            fd = ::mkostemp(name.data(), O_CLOEXEC);
            if (fd >= 0) ::unlink(name.c_str());
        }
        return fd >= 0 ? std::make_shared<ScratchFile>(fd) : nullptr;
    }

    explicit ScratchFile(int fd) : m_fd(fd) {}
    ~ScratchFile() { ::close(m_fd); }
    ScratchFile(const ScratchFile&) = delete;
    ScratchFile& operator=(const ScratchFile&) = delete;

    // Appends `n` bytes, which start at `offset`; false when the file
    // cannot take them all (a full disk, a size limit).
    bool Append(const uint8_t* data, size_t n, uint64_t& offset) {
        // Set even if the write then fails, so the caller may use it only when true is returned.
        offset = m_size;
        for (size_t done = 0; done < n;) {
            const ssize_t written = ::pwrite(m_fd, data + done, n - done, static_cast<off_t>(m_size + done));
            if (written < 0 && errno == EINTR) continue;
            // Zero counts as failure too, as retrying it could loop forever.
            if (written <= 0) return false;
            done += static_cast<size_t>(written);
        }
        // Moves only after a complete write, so the next append overwrites what a failed one left
        // behind.
        m_size += n;
        return true;
    }

    // Runs without the store's lock, even during an Append: pread and pwrite take explicit offsets
    // and share no file position.
    void Read(uint64_t offset, uint8_t* out, size_t n) const {
        for (size_t done = 0; done < n;) {
            const ssize_t got = ::pread(m_fd, out + done, n - done, static_cast<off_t>(offset + done));
            if (got < 0 && errno == EINTR) continue;
            VQZ_CHECK(got > 0, "The rows of an image kept in the temporary folder cannot be read back (%s)",
                      got < 0 ? std::strerror(errno) : "the file is shorter");
            done += static_cast<size_t>(got);
        }
    }

private:
    int m_fd;
    uint64_t m_size = 0;
};

// What one whole decode gave: its failure, or its rows in memory or in the
// scratch file.
struct Outcome {
    // Empty means the decode succeeded; Find tells the two cases apart by this alone.
    std::string failure;
    size_t row_bytes = 0;
    uint64_t bytes = 0;
    std::vector<uint8_t> rows;
    // Shared with the store, so the descriptor stays open for a reader that still holds this
    // outcome after EndPage.
    std::shared_ptr<ScratchFile> file;
    uint64_t offset = 0;
};

struct Store {
    std::mutex mutex;
    int pages = 0;
    uint64_t limit = KeptWholeDecodes::kDefaultMemoryLimit;
    std::unordered_map<uint64_t, std::shared_ptr<const Outcome>> outcomes;
    KeptWholeDecodes::Held held;
    std::shared_ptr<ScratchFile> file;
    // The folder took no file for this page: not tried again.
    bool no_file = false;
};

Store& TheStore() {
    static Store store;
    return store;
}

} // namespace

void KeptWholeDecodes::BeginPage() {
    Store& s = TheStore();
    std::lock_guard<std::mutex> lock(s.mutex);
    ++s.pages;
}

void KeptWholeDecodes::EndPage() {
    Store& s = TheStore();
    std::lock_guard<std::mutex> lock(s.mutex);
    // An unmatched call finds zero and leaves it there, so the count never goes negative.
    if (s.pages > 0 && --s.pages > 0) return;
    s.outcomes.clear();
    s.held = {};
    s.file.reset();
    s.no_file = false;
}

bool KeptWholeDecodes::KeepRows(uint64_t key, std::vector<uint8_t>& rows, size_t row_bytes) {
    Store& s = TheStore();
    std::lock_guard<std::mutex> lock(s.mutex);
    // Refusing zero row_bytes here protects the division in Find.
    if (s.pages == 0 || row_bytes == 0 || s.outcomes.count(key) != 0) return false;
    auto outcome = std::make_shared<Outcome>();
    outcome->row_bytes = row_bytes;
    outcome->bytes = rows.size();
    // With a limit of 64 MiB and 60 held, a 10 MiB image goes to the file, while a later one of 3
    // MiB still fits in memory.
    if (s.held.memory + rows.size() > s.limit && !s.no_file) {
        if (!s.file) s.file = ScratchFile::Create();
        s.no_file = !s.file;
        if (s.file && s.file->Append(rows.data(), rows.size(), outcome->offset)) {
            outcome->file = s.file;
            s.held.file += rows.size();
            // Swapping with a temporary frees the buffer, which clear() would keep allocated.
            std::vector<uint8_t>().swap(rows);
        }
    }
    if (!outcome->file) {
        // Within the bound, or where the folder takes no more.
        outcome->rows.swap(rows);
        // Uses the saved size, because `rows` is empty after the swap.
        s.held.memory += outcome->bytes;
    }
    s.outcomes[key] = std::move(outcome);
    return true;
}

void KeptWholeDecodes::KeepFailure(uint64_t key, const std::string& reason) {
    Store& s = TheStore();
    std::lock_guard<std::mutex> lock(s.mutex);
    if (s.pages == 0 || s.outcomes.count(key) != 0) return;
    auto outcome = std::make_shared<Outcome>();
    outcome->failure = reason.empty() ? "the image cannot be decoded" : reason;
    s.outcomes[key] = std::move(outcome);
}

bool KeptWholeDecodes::Find(uint64_t key, uint32_t first, uint32_t count, std::vector<uint8_t>& out,
                            std::string& failure) {
    std::shared_ptr<const Outcome> outcome;
    {
        Store& s = TheStore();
        std::lock_guard<std::mutex> lock(s.mutex);
        const auto it = s.outcomes.find(key);
        if (it == s.outcomes.end()) return false;
        outcome = it->second;
    }
    failure = outcome->failure;
    if (!failure.empty()) return true;
    const uint64_t height = outcome->bytes / outcome->row_bytes;
    const uint64_t from = std::min<uint64_t>(first, height);
    // The sum is 64-bit and cannot wrap. For 100 rows of 300 bytes, first 90 and count 20 give
    // rows 90 to 100: offset 27000, 3000 bytes.
    const uint64_t to = std::min<uint64_t>(from + count, height);
    const size_t offset = static_cast<size_t>(from * outcome->row_bytes);
    const size_t n = static_cast<size_t>((to - from) * outcome->row_bytes);
    out.resize(n);
    if (outcome->file)
        outcome->file->Read(outcome->offset + offset, out.data(), n);
    else if (n > 0)
        std::memcpy(out.data(), outcome->rows.data() + offset, n);
    return true;
}

uint64_t KeptWholeDecodes::GetMemoryLimit() {
    Store& s = TheStore();
    std::lock_guard<std::mutex> lock(s.mutex);
    return s.limit;
}

void KeptWholeDecodes::SetMemoryLimit(uint64_t bytes) {
    Store& s = TheStore();
    std::lock_guard<std::mutex> lock(s.mutex);
    // Applies to later KeepRows calls; rows already kept stay where they are.
    s.limit = bytes != 0 ? bytes : kDefaultMemoryLimit;
}

KeptWholeDecodes::Held KeptWholeDecodes::GetHeld() {
    Store& s = TheStore();
    std::lock_guard<std::mutex> lock(s.mutex);
    return s.held;
}

} // namespace Filters
} // namespace vqz
