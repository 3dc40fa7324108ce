/*
 * Keeps a list of document entries in memory, most recent first, in step with the files of one
 * folder and a text index that is rewritten whole. Construction opens the folder, takes the lock
 * file, reads the index and reconciles it with the files present. Store and Touch put an entry at
 * the front, evict from the back while a limit is exceeded, then write the index; Rename ends in
 * Touch. The operations share the list and the byte total under one mutex, which is recursive
 * because they call one another while holding it.
 */
#include "PDF/BitmapCache/RecentlyUsedCacheImpl.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <exception>
#include <mutex>
#include <set>
#include <sstream>

#include "Common/CacheKey.h"
#include "Common/Exception.h"
#include "Common/PathSettings.h"
#include "Common/SystemTempPath.h"
#include "SDF/SDFDocImpl.h"

namespace vqz {
namespace Common {

namespace {

// Guards every operation of every cache and the making of the singleton.
// Never destroyed, so it stays usable while the process exits.
std::recursive_mutex& CacheMutex() {
    static auto* mutex = new std::recursive_mutex();
    return *mutex;
}

// Returns a reference to the pointer, so that creation and deletion can assign it; callers hold
// CacheMutex while they read or change it.
RecentlyUsedCacheImpl*& Instance() {
    static RecentlyUsedCacheImpl* instance = nullptr;
    return instance;
}

// Deletes the singleton at process exit (which releases its lock file).
struct InstanceReaper {
    ~InstanceReaper() {
        std::lock_guard<std::recursive_mutex> lock(CacheMutex());
        // Deleting null does nothing, which covers a creation that failed. The cache's destructor
        // takes the same mutex again, which a recursive one allows.
        delete Instance();
        // IsCreated and OnDocumentRenamed then find no instance instead of a deleted one.
        Instance() = nullptr;
    }
};

// Accepts plain digits and leaves `out` alone on failure. The largest value, 18446744073709551615,
// has 20 digits, hence the length limit; 99999999999999999999 also has 20 and is refused through
// errno.
bool ParseU64(const std::string& text, uint64_t& out) {
    if (text.empty() || text.size() > 20 ||
        !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return false;
    // A successful strtoull leaves errno as it was, so an older error would otherwise look like an
    // overflow.
    errno = 0;
    char* end = nullptr;
    const unsigned long long v = std::strtoull(text.c_str(), &end, 10);
    if (errno != 0 || end != text.c_str() + text.size())
        return false;
    out = v;
    return true;
}

// One index line without its line end (CR LF, or LF alone).
bool NextLine(std::istringstream& in, std::string& line) {
    if (!std::getline(in, line))
        return false;
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    return true;
}

// An entry line: key, three values and the size. False when it is not one,
// or when its key is not a plain file name.
bool ParseEntry(const std::string& line, const std::string& extension,
                RecentlyUsedCacheImpl::Entry& entry) {
    std::istringstream fields(line);
    std::string key, a, b, c, size;
    if (!(fields >> key >> a >> b >> c >> size))
        return false;
    // The check is made on the key with its extension, the form used on disk; a key starting with
    // a dot is refused as well.
    if (!Platform::PrivateFolder::IsPlainName(key + extension) || key[0] == '.')
        return false;
    // A later number may fail after earlier ones were stored, so the caller must drop `entry` on
    // false.
    if (!ParseU64(a, entry.first) || !ParseU64(b, entry.second) || !ParseU64(c, entry.third) ||
        !ParseU64(size, entry.size))
        return false;
    entry.key = UString(key);
    return true;
}

} // namespace

// The lock is taken before the index is read, so another process using the same lock cannot change
// the folder in between. Without an index there is nothing to compare with, and the check is
// skipped.
RecentlyUsedCacheImpl::RecentlyUsedCacheImpl(const std::string& folder,
                                             std::chrono::milliseconds lock_wait)
    : m_extension(std::string(kExtension)) {
    std::lock_guard<std::recursive_mutex> lock(CacheMutex());
    mp_folder = std::make_unique<Platform::PrivateFolder>(folder);
    mp_lock = std::make_unique<Platform::PrivateFolder::FileLock>(*mp_folder, kLockName, lock_wait);
    LoadIndex();
    if (m_index_found)
        CheckFolder();
}

RecentlyUsedCacheImpl::~RecentlyUsedCacheImpl() {
    std::lock_guard<std::recursive_mutex> lock(CacheMutex());
    // The lock was made from the folder object, so it is released first.
    mp_lock.reset();
    mp_folder.reset();
}

const std::string& RecentlyUsedCacheImpl::GetFolder() const { return mp_folder->GetPath(); }

std::string RecentlyUsedCacheImpl::FileName(const UString& key) const {
    return key.ToUtf8() + m_extension.ToUtf8();
}

bool RecentlyUsedCacheImpl::IsOwnFile(const std::string& name) const {
    const std::string ext = m_extension.ToUtf8();
    // The name must be longer than the extension, so ".png" alone does not count; for "a.png" the
    // last 4 characters are compared, from position 1.
    return name.size() > ext.size() && name.compare(name.size() - ext.size(), ext.size(), ext) == 0;
}

void RecentlyUsedCacheImpl::SetLimits(uint64_t entries, uint64_t bytes, double space_share) {
    std::lock_guard<std::recursive_mutex> lock(CacheMutex());
    // New limits take effect at the next eviction; nothing is removed here.
    m_entry_limit = entries;
    m_byte_limit = bytes;
    m_space_limit = space_share;
}

// ---- Singleton -----------------------------------------------------------------------

std::string RecentlyUsedCacheImpl::DefaultFolder() {
    UString base = PDF::Resource::GetPersistentCachePath();
    if (base.IsEmpty())
        base = Folian::GetSystemTempPath();
    std::string path = base.ToUtf8();
    if (!path.empty() && path.back() != '/')
        path += '/';
    return path + kFolderName;
}

RecentlyUsedCacheImpl& RecentlyUsedCacheImpl::GetInstance() {
    // Being static, it is constructed once however often creation is retried, and its destructor
    // runs at process exit.
    static InstanceReaper reaper;
    std::lock_guard<std::recursive_mutex> lock(CacheMutex());
    if (Instance() == nullptr) {
        try {
            Instance() = new RecentlyUsedCacheImpl(DefaultFolder());
        } catch (const std::exception& e) {
            throw Exception("false", __LINE__, __FILE__,
                            "vqz::Common::RecentlyUsedCacheImpl::GetInstance",
                            (std::string("Unable to create RecentlyUsedCache Singleton: \n") + e.what())
                                .c_str(),
                            0);
        }
        // Reached after a successful creation, so a cache that failed to open registers no
        // listener.
        SDF::DocImpl::SetRenameListener(&RecentlyUsedCacheImpl::OnDocumentRenamed);
    }
    return *Instance();
}

bool RecentlyUsedCacheImpl::IsCreated() {
    std::lock_guard<std::recursive_mutex> lock(CacheMutex());
    return Instance() != nullptr;
}

void RecentlyUsedCacheImpl::OnDocumentRenamed(const UString& old_path, const UString& new_path) {
    std::lock_guard<std::recursive_mutex> lock(CacheMutex());
    // The mutex is held from this test to the end of Rename, so the instance cannot be deleted in
    // between.
    if (Instance() == nullptr)
        return;
    try {
        Instance()->Rename(old_path, new_path);
    } catch (const std::exception&) {
        // The cache never makes a document's change of path fail.
    }
}

// ---- Index ---------------------------------------------------------------------------

void RecentlyUsedCacheImpl::LoadIndex() {
    m_entries.clear();
    // Stays true when the format tag does not match: the list is then empty, and CheckFolder
    // removes the cache's image files as unlisted.
    m_index_found = mp_folder->IsRegularFile(kIndexName);
    std::string text;
    if (!m_index_found || !mp_folder->ReadFile(kIndexName, text, kMaxIndexBytes))
        return;
    std::istringstream in(text);
    std::string line;
    if (!NextLine(in, line) || line != kFormatTag)
        return;
    if (!NextLine(in, line) || line != kFormatVersion) {
        // Another format version: what it left is not ours to read.
        RemoveOwnFiles();
        // Makes the constructor skip CheckFolder, as the old files have just been removed.
        m_index_found = false;
        m_total_bytes = 0;
        return;
    }
    if (!NextLine(in, line) || !ParseU64(line, m_total_bytes))
        m_total_bytes = 0;
    const std::string ext = m_extension.ToUtf8();
    while (NextLine(in, line)) {
        Entry entry;
        // Reading stops at the first bad line. The entries before it are kept, and CheckFolder
        // removes files that only later lines named.
        if (!ParseEntry(line, ext, entry))
            break;
        m_entries.push_back(entry);
    }
}

void RecentlyUsedCacheImpl::RemoveOwnFiles() {
    // The lock file matches neither test, so it stays in place while the lock is held.
    for (const std::string& name : mp_folder->ListFiles())
        if (IsOwnFile(name) || name == kIndexName)
            mp_folder->RemoveFile(name);
}

void RecentlyUsedCacheImpl::RemoveEntries(const UString& key) {
    // Files and the byte total are left to the caller.
    m_entries.remove_if([&](const Entry& e) { return e.key == key; });
}

void RecentlyUsedCacheImpl::CheckFolder() {
    // Starts with the listed keys; a file that is found strikes out its key, so the keys left at
    // the end are entries without a file.
    std::set<std::string> listed;
    for (const Entry& e : m_entries)
        listed.insert(e.key.ToUtf8());
    const std::string ext = m_extension.ToUtf8();
    for (const std::string& name : mp_folder->ListFiles()) {
        if (!IsOwnFile(name))
            continue;  // the index, the lock file and anything not ours
        const std::string key = name.substr(0, name.size() - ext.size());
        auto it = listed.find(key);
        if (it != listed.end()) {
            listed.erase(it);
            continue;
        }
        RemoveEntries(UString(key));
        mp_folder->RemoveFile(name);
    }
    if (listed.empty())
        return;
    // Listed entries whose file is gone.
    for (const std::string& key : listed)
        RemoveEntries(UString(key));
    m_total_bytes = 0;
    for (const Entry& e : m_entries)
        m_total_bytes += e.size;
    WriteListToDisk();
}

void RecentlyUsedCacheImpl::WriteListToDisk() {
    std::lock_guard<std::recursive_mutex> lock(CacheMutex());
    std::string text;
    // The order of lines and fields must match LoadIndex and ParseEntry, which splits at white
    // space, so a key must contain none.
    text += std::string(kFormatTag) + "\r\n" + kFormatVersion + "\r\n" +
            std::to_string(m_total_bytes) + "\r\n";
    for (const Entry& e : m_entries)
        text += e.key.ToUtf8() + " " + std::to_string(e.first) + " " + std::to_string(e.second) +
                " " + std::to_string(e.third) + " " + std::to_string(e.size) + "\r\n";
    try {
        mp_folder->WriteFile(kIndexName, text.data(), text.size());
    } catch (const std::exception&) {
        throw Exception("ofs.is_open()", __LINE__, __FILE__,
                        "vqz::Common::RecentlyUsedCacheImpl::WriteListToDisk",
                        "Unable to write the record file to disk.", 0);
    }
}

// ---- Operations ----------------------------------------------------------------------

void RecentlyUsedCacheImpl::Touch(const UString& document_path) {
    std::lock_guard<std::recursive_mutex> lock(CacheMutex());
    Entry entry;
    entry.key = MakeCacheKey(document_path);
    // Entry equality compares keys alone, so an entry with just its key set finds the old one.
    auto it = std::find(m_entries.begin(), m_entries.end(), entry);
    if (it != m_entries.end())
        m_entries.erase(it);
    m_entries.push_front(entry);
    // Eviction comes before the write, so that the index describes the list that remains.
    Evict();
    WriteListToDisk();
}

void RecentlyUsedCacheImpl::Rename(const UString& old_path, const UString& new_path) {
    std::lock_guard<std::recursive_mutex> lock(CacheMutex());
    const UString old_key = MakeCacheKey(old_path);
    const UString new_key = MakeCacheKey(new_path);
    if (m_entries.empty() || !(m_entries.front().key == old_key))
        return;
    // Copied before Touch, whose eviction may remove the old file: with an entry limit of 1, the
    // new entry pushes the old one out.
    if (mp_folder->IsRegularFile(FileName(old_key)))
        mp_folder->CopyFile(FileName(old_key), FileName(new_key));  // fails over an existing file
    Touch(new_path);
}

void RecentlyUsedCacheImpl::Store(const UString& document_path, const void* data, size_t size,
                                  uint64_t first, uint64_t second, uint64_t third) {
    std::lock_guard<std::recursive_mutex> lock(CacheMutex());
    Entry entry;
    entry.key = MakeCacheKey(document_path);
    const std::string name = FileName(entry.key);
    VQZ_CHECK(Platform::PrivateFolder::IsPlainName(name), "Bad cache key");
    // Read before the write replaces the file. With a total of 1000, an old file of 300 and a new
    // one of 500, the total becomes 1000 - 300 + 500 = 1200.
    const uint64_t old_size = mp_folder->FileSize(name).value_or(0);
    // Written before the list and total change, so a throw here leaves both as they were.
    mp_folder->WriteFile(name, data, size);
    // The total may come from the index and be smaller than the file; without the cap the unsigned
    // subtraction would wrap round to a huge number.
    m_total_bytes -= std::min(m_total_bytes, old_size);
    m_total_bytes += size;
    RemoveEntries(entry.key);
    entry.first = first;
    entry.second = second;
    entry.third = third;
    entry.size = size;
    m_entries.push_front(entry);
    Evict();
    WriteListToDisk();
}

bool RecentlyUsedCacheImpl::Find(const UString& document_path, Entry& out,
                                 std::string* file_path) const {
    std::lock_guard<std::recursive_mutex> lock(CacheMutex());
    const UString key = MakeCacheKey(document_path);
    for (const Entry& e : m_entries) {
        if (!(e.key == key))
            continue;
        // A listed entry whose file is gone stays in the list; `out` and `file_path` are left
        // alone.
        if (!mp_folder->IsRegularFile(FileName(key)))
            return false;
        out = e;
        if (file_path != nullptr)
            *file_path = mp_folder->FilePath(FileName(key));
        return true;
    }
    return false;
}

bool RecentlyUsedCacheImpl::IsOverLimit() const {
    std::lock_guard<std::recursive_mutex> lock(CacheMutex());
    // The index counts towards the byte limit with its size on disk, which lags behind the list
    // until the next WriteListToDisk.
    const uint64_t index_size = mp_folder->FileSize(kIndexName).value_or(0);
    if (m_total_bytes + index_size > m_byte_limit)
        return true;
    // Reaching a limit is allowed: by default 25 entries fit and 26 do not.
    if (m_entries.size() > m_entry_limit)
        return true;
    // With nothing available any stored byte is too many (the share is
    // infinite); with nothing stored the share is not a number and fails.
    const double share =
        static_cast<double>(m_total_bytes) / static_cast<double>(mp_folder->AvailableBytes());
    return share > m_space_limit;
}

bool RecentlyUsedCacheImpl::Evict() {
    std::lock_guard<std::recursive_mutex> lock(CacheMutex());
    bool evicted = false;
    // The index alone can exceed a small byte limit, so the loop must also stop at an empty list.
    // A new file larger than the byte limit pushes out the older entries and then its own.
    while (!m_entries.empty() && IsOverLimit()) {
        // A reference into the list, so it must not be used after pop_back.
        const Entry& last = m_entries.back();
        const std::string name = FileName(last.key);
        // A file that is already gone counts with its listed size, so that
        // the entry still leaves and eviction makes progress.
        const uint64_t size = mp_folder->FileSize(name).value_or(last.size);
        m_total_bytes -= std::min(m_total_bytes, size);
        mp_folder->RemoveFile(name);
        m_entries.pop_back();
        evicted = true;
    }
    return evicted;
}

} // namespace Common
} // namespace vqz
