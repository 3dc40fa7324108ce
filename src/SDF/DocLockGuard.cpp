/*
 * The constructor takes the document's lock and the destructor gives it back through Unlock,
 * unless an earlier call already did.
 */
#include "SDF/DocLockGuard.h"

#include "SDF/SDFDocImpl.h"

namespace vqz {
namespace SDF {

DocLockGuard::DocLockGuard(DocImpl& doc, bool exclusive, std::function<void()> on_unlock)
    : m_doc(doc), m_exclusive(exclusive), m_on_unlock(std::move(on_unlock)) {
    if (m_exclusive) {
        m_doc.GetDocLock().lock();
        ++m_doc.ExclusiveLocks();
    } else {
        m_doc.GetDocLock().lock_shared();
    }
    m_locked = true;
}

DocLockGuard::~DocLockGuard() {
    try {
        Unlock();
    } catch (...) {
        // A finishing callback must not end the program from a destructor.
    }
}

void DocLockGuard::Unlock(bool notify) {
    if (!m_locked)
        return;
    // Cleared first, so a second call, even from the callback, releases nothing twice.
    m_locked = false;
    if (m_exclusive) {
        // Lowered while the exclusive lock is still held.
        --m_doc.ExclusiveLocks();
        m_doc.GetDocLock().unlock();
    } else {
        m_doc.GetDocLock().unlock_shared();
    }
    // Runs after the release, so the callback may take the document's lock itself.
    if (notify && m_on_unlock)
        m_on_unlock();
}

} // namespace SDF
} // namespace vqz
