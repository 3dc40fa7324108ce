// The object table of a document: entries (Indirect) by object number, entry
// 0 holding the trailer and the head of the free list.
//
// Entries made while other threads may be reading the main list without a
// lock go to a pending list under the table's mutex; every operation that
// changes the table's shape first folds the pending list into the main list.
// Those operations take no lock against lock-free readers: their callers run
// them while no other thread reads the table.
#pragma once

#include <cstddef>
#include <mutex>
#include <vector>

namespace vqz {
namespace SDF {

class Indirect;

class XRefTable {
public:
    // Most entries a table may be asked to hold.
    static constexpr size_t kMaxEntries = (size_t(1) << 61) - 1;

    XRefTable() = default;
    XRefTable(const XRefTable&) = delete;
    XRefTable& operator=(const XRefTable&) = delete;
    // Deletes every loaded object, then every entry.
    ~XRefTable() { Clear(); }

    // The slot of object number n (n below the total size): without a lock in
    // the main list, else under the mutex from the pending list.
    Indirect*& At(size_t n);
    // The main size (pending entries not counted).
    size_t Size() const { return m_main.size(); }
    bool empty() const { return m_main.empty(); }
    // Main and pending entries, under the mutex.
    size_t TotalSize();

    // These fold the pending list first. Resize deletes the entries it cuts
    // off (new slots are null).
    void Resize(size_t n);
    void Reserve(size_t n);
    void PushBack(Indirect* entry);
    // Deletes the loaded object of every entry, then every entry.
    void Clear();
    // Appends the pending entries to the main list.
    void Fold();

    // A rebuilt table leaves numbers without an object empty; the document
    // makes free entries for them when they are asked for. Clear resets it.
    void SetGapsFree(bool on) { m_gaps_free = on; }
    bool GapsFree() const { return m_gaps_free; }

    // Appends an entry to the pending list; the caller holds GetMutex().
    void PushPendingLocked(Indirect* entry) { m_pending.push_back(entry); }
    size_t PendingSizeLocked() const { return m_pending.size(); }
    std::mutex& GetMutex() { return m_mutex; }

private:
    static void DeleteLoadedObj(Indirect* entry);
    static void DeleteEntry(Indirect* entry);

    std::vector<Indirect*> m_main;
    std::vector<Indirect*> m_pending;
    std::mutex m_mutex;
    bool m_gaps_free = false;
};

} // namespace SDF
} // namespace vqz
