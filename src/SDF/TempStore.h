// A per-document store of temporary files for rendering: one private folder
// in the temporary folder, named "Veltrax-<pid>-<start time>-<uuid>" so that
// the start-up sweep of a later process can remove it once this process has
// ended, and a table of entries, each of which may own a worker thread.
//
// The code that fills the store (adds entries, writes and reads their data,
// keeps to the byte budget and the entry limit) lives with its users; the
// store fixes the folder and the lifetime of the entries.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

#include "Common/UString.h"

namespace vqz {
namespace SDF {

struct TempStoreEntry {
    // Set by the entry's worker when its work is done.
    std::atomic<bool> finished{false};
    // The entry's worker, if it has one.
    std::thread worker;

    // Asks the worker to stop; it checks IsClosed under the entry's mutex.
    void MarkClosed();
    bool IsClosed();

private:
    std::mutex m_mutex;
    bool m_closed = false;
};

class TempStore {
public:
    // Most entries a store holds.
    static constexpr uint64_t kEntryLimit = 500;

    // With `create_folder`, names and creates the folder (mode 0700, with
    // missing parents); a failure to create it throws.
    TempStore(uint64_t byte_budget, bool create_folder);
    TempStore(const TempStore&) = delete;
    TempStore& operator=(const TempStore&) = delete;
    // Closes unfinished entries, waits for their workers, removes the folder
    // with everything in it (errors ignored).
    ~TempStore();

    const UString& GetFolder() const { return m_folder; }
    uint64_t GetByteBudget() const { return m_byte_budget; }
    uint64_t GetEntryLimit() const { return m_entry_limit; }
    int32_t GetCurrentPage() const { return m_current_page; }
    void SetCurrentPage(int32_t page) { m_current_page = page; }

    // For the code that fills the store.
    std::map<uint64_t, std::shared_ptr<TempStoreEntry>>& Entries() { return m_entries; }
    std::map<uint64_t, uint64_t>& Index() { return m_index; }
    std::mutex& GetMutex() { return m_mutex; }
    std::condition_variable& GetCondition() { return m_condition; }

private:
    std::map<uint64_t, std::shared_ptr<TempStoreEntry>> m_entries;
    std::mutex m_mutex;
    std::condition_variable m_condition;
    UString m_folder;
    std::map<uint64_t, uint64_t> m_index;
    uint64_t m_byte_budget;
    uint64_t m_entry_limit = kEntryLimit;
    uint64_t m_bytes_held = 0;
    int32_t m_current_page = -1;
    bool m_create_folder;
    bool m_state = false;
    int32_t m_reserved = 0;
};

} // namespace SDF
} // namespace vqz
