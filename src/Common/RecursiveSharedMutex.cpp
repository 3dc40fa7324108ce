#include "Common/RecursiveSharedMutex.h"

#include "Common/Exception.h"

#include <atomic>
#include <vector>

namespace vqz {
namespace Common {

namespace {

struct Entry {
    uint64_t id;
    RecursiveSharedMutex::LockCount count;
};

// The calling thread's counts, one entry per lock it currently holds. An entry
// is dropped as soon as both counts are 0, so the table stays as small as the
// number of locks the thread holds at once and nothing is left behind by locks
// that are destroyed while other threads live on.
thread_local std::vector<Entry> t_counts;

std::atomic<uint64_t> g_next_id{1};

Entry* Find(uint64_t id)
{
    for (Entry& e : t_counts)
        if (e.id == id)
            return &e;
    return nullptr;
}

// The calling thread's entry for the lock, created with zero counts when absent.
RecursiveSharedMutex::LockCount& Record(uint64_t id)
{
    if (Entry* e = Find(id))
        return e->count;
    t_counts.push_back(Entry{id, {}});
    return t_counts.back().count;
}

void DropIfIdle(uint64_t id)
{
    for (size_t i = 0; i < t_counts.size(); ++i) {
        const auto& c = t_counts[i].count;
        if (t_counts[i].id == id) {
            if (c.m_read_count == 0 && c.m_write_count == 0) {
                t_counts[i] = t_counts.back();
                t_counts.pop_back();
            }
            return;
        }
    }
}

} // namespace

RecursiveSharedMutex::RecursiveSharedMutex() : m_id(g_next_id.fetch_add(1)) {}

RecursiveSharedMutex::~RecursiveSharedMutex()
{
    if (Entry* e = Find(m_id)) {
        e->count = {};
        DropIfIdle(m_id);
    }
}

RecursiveSharedMutex::LockCount RecursiveSharedMutex::GetLockCount() const
{
    const Entry* e = Find(m_id);
    return e ? e->count : LockCount{};
}

void RecursiveSharedMutex::lock_shared()
{
    LockCount& c = Record(m_id);
    if (c.m_read_count == 0 && c.m_write_count == 0) {
        try {
            m_mutex.lock_shared();
        } catch (...) {
            DropIfIdle(m_id);
            throw;
        }
    }
    ++c.m_read_count;
}

bool RecursiveSharedMutex::try_lock_shared()
{
    LockCount& c = Record(m_id);
    if (c.m_read_count == 0 && c.m_write_count == 0 && !m_mutex.try_lock_shared()) {
        DropIfIdle(m_id);
        return false;
    }
    ++c.m_read_count;
    return true;
}

void RecursiveSharedMutex::unlock_shared()
{
    Entry* e = Find(m_id);
    if (!e || e->count.m_read_count <= 0)
        throw Exception::Format("m_lock_count.get() && m_lock_count->m_read_count", __LINE__,
                                __FILE__, VQZ_FUNCTION_NAME,
                                "This thread does not have a read lock.");
    LockCount& c = e->count;
    --c.m_read_count;
    if (c.m_read_count > 0)
        return;
    if (c.m_write_count == 0) {
        m_mutex.unlock_shared();
        DropIfIdle(m_id);
    }
    // Otherwise the thread still holds the mutex exclusively.
}

void RecursiveSharedMutex::lock()
{
    LockCount& c = Record(m_id);
    if (c.m_write_count == 0) {
        try {
            if (c.m_read_count > 0)
                m_mutex.unlock_shared();  // no waiting on our own shared hold
            m_mutex.lock();
        } catch (...) {
            // Only a failing system primitive gets here; the counts no longer
            // match the mutex, so drop them rather than report a false hold.
            c = {};
            DropIfIdle(m_id);
            throw;
        }
    }
    ++c.m_write_count;
}

bool RecursiveSharedMutex::try_lock()
{
    LockCount& c = Record(m_id);
    if (c.m_write_count == 0) {
        const bool taken = c.m_read_count > 0 ? m_mutex.try_unlock_shared_and_lock()
                                              : m_mutex.try_lock();
        if (!taken) {
            DropIfIdle(m_id);
            return false;
        }
    }
    ++c.m_write_count;
    return true;
}

void RecursiveSharedMutex::unlock()
{
    Entry* e = Find(m_id);
    if (!e || e->count.m_write_count <= 0)
        throw Exception::Format("m_lock_count.get() && m_lock_count->m_write_count", __LINE__,
                                __FILE__, VQZ_FUNCTION_NAME,
                                "This thread does not have an exclusive lock.");
    LockCount& c = e->count;
    --c.m_write_count;
    if (c.m_write_count > 0)
        return;
    if (c.m_read_count <= 0) {
        m_mutex.unlock();
        DropIfIdle(m_id);
    } else {
        // Shared holds were taken inside the exclusive one: keep exactly the
        // shared hold they describe.
        m_mutex.unlock_and_lock_shared();
    }
}

} // namespace Common
} // namespace vqz
