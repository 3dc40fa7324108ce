// A disk-backed list of files kept for recently used documents (rendered page
// bitmaps, one file per document key), most recently used first.
//
// It lives in a private folder of its own ("recently_used_cache" under the
// persistent cache folder, else the temporary folder), keeps a text index
// ("record.vqz") that survives the process, and serialises processes through
// an exclusive lock on "lock.vqz", held from construction to destruction and
// waited for only for a bounded time. Entries beyond 25, or beyond 150 MiB in
// all, or beyond 5% of the space available on the volume are evicted, least
// recently used first.
//
// Index format, lines ended by CR LF: "DT_50", "0.2", the total bytes, then
// one line per entry: key (UTF-8), three stored values and the size, in
// decimal, separated by single spaces.
//
// Safety: the folder is opened once and used only through that handle (see
// Platform::PrivateFolder); links are never followed; keys read from the
// index must be plain file names; only the cache's own files (the index,
// the lock file and files with the cache's extension) are ever removed.
//
// Every operation takes one process-wide recursive lock. The singleton is
// made by GetInstance; nothing in the converter makes it. Tests and tools may
// also open a cache on a folder of their choice.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <list>
#include <memory>
#include <string>

#include "Common/UString.h"
#include "Platform/PrivateFolder.h"

namespace vqz {
namespace Common {

class RecentlyUsedCacheImpl {
public:
    struct Entry {
        UString key;
        // Stored and written back unchanged; their meaning is the storer's.
        uint64_t first = 0;
        uint64_t second = 0;
        uint64_t third = 0;
        // Bytes of the entry's file.
        uint64_t size = 0;
        bool operator==(const Entry& other) const { return key == other.key; }
    };

    static constexpr uint64_t kEntryLimit = 25;
    static constexpr uint64_t kByteLimit = 157286400;
    static constexpr double kSpaceLimit = 0.05;
    static constexpr const char* kFolderName = "recently_used_cache";
    static constexpr const char* kIndexName = "record.vqz";
    static constexpr const char* kLockName = "lock.vqz";
    static constexpr const char* kFormatTag = "DT_50";
    static constexpr const char* kFormatVersion = "0.2";
    static constexpr const char* kExtension = ".png";
    // Longest index file read; a larger one is ignored.
    static constexpr size_t kMaxIndexBytes = size_t(16) << 20;
    // How long construction waits for another process to release the lock.
    static constexpr std::chrono::milliseconds kLockWait{10000};

    // Opens the cache in `folder` (created when missing): takes the lock,
    // loads the index and checks the folder against it.
    explicit RecentlyUsedCacheImpl(const std::string& folder,
                                   std::chrono::milliseconds lock_wait = kLockWait);
    ~RecentlyUsedCacheImpl();
    RecentlyUsedCacheImpl(const RecentlyUsedCacheImpl&) = delete;
    RecentlyUsedCacheImpl& operator=(const RecentlyUsedCacheImpl&) = delete;

    // The singleton, made on the first call in DefaultFolder(). A failure
    // throws "Unable to create RecentlyUsedCache Singleton: ..." and the next
    // call tries again.
    static RecentlyUsedCacheImpl& GetInstance();
    static bool IsCreated();
    // A document's path changed: Rename on the singleton when it exists;
    // errors are swallowed, so a change of path never fails for the cache.
    static void OnDocumentRenamed(const UString& old_path, const UString& new_path);
    // The persistent cache folder (else the temporary folder) joined with
    // kFolderName.
    static std::string DefaultFolder();

    // Makes the document the most recently used entry (its values 0).
    void Touch(const UString& document_path);
    // When the most recent entry is the old path's: copies its file to the
    // new path's key (never over an existing file) and touches the new path.
    void Rename(const UString& old_path, const UString& new_path);
    // Stores `size` bytes as the document's file and makes it the most
    // recent entry with the given values.
    void Store(const UString& document_path, const void* data, size_t size, uint64_t first,
               uint64_t second, uint64_t third);
    // The document's entry, without changing the order; false when it is not
    // listed or its file is gone. `file_path` receives the file's path.
    bool Find(const UString& document_path, Entry& out, std::string* file_path = nullptr) const;
    // Rewrites the index. Throws "Unable to write the record file to disk."
    void WriteListToDisk();
    // Drops least recently used entries and their files while over a limit.
    bool Evict();
    bool IsOverLimit() const;

    const std::list<Entry>& GetEntries() const { return m_entries; }
    uint64_t GetTotalBytes() const { return m_total_bytes; }
    const std::string& GetFolder() const;
    void SetLimits(uint64_t entries, uint64_t bytes, double space_share);
    // The file name of a key's entry: key + extension.
    std::string FileName(const UString& key) const;

private:
    void LoadIndex();
    void CheckFolder();
    // Removes the index and every file with the cache's extension.
    void RemoveOwnFiles();
    bool IsOwnFile(const std::string& name) const;
    void RemoveEntries(const UString& key);

    std::unique_ptr<Platform::PrivateFolder> mp_folder;
    std::list<Entry> m_entries;
    uint64_t m_entry_limit = kEntryLimit;
    uint64_t m_byte_limit = kByteLimit;
    double m_space_limit = kSpaceLimit;
    UString m_extension;
    uint64_t m_total_bytes = 0;
    bool m_index_found = false;
    std::unique_ptr<Platform::PrivateFolder::FileLock> mp_lock;
};

} // namespace Common
} // namespace vqz
