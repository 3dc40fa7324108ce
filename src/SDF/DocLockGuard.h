// A scoped hold of a document's lock, shared or exclusive. Unlock releases
// the hold once (also run when the guard ends) and then, when asked, runs a
// finishing callback.
#pragma once

#include <functional>

namespace vqz {
namespace SDF {

class DocImpl;

class DocLockGuard {
public:
    DocLockGuard(DocImpl& doc, bool exclusive, std::function<void()> on_unlock = {});
    DocLockGuard(const DocLockGuard&) = delete;
    DocLockGuard& operator=(const DocLockGuard&) = delete;
    ~DocLockGuard();

    // Releases the hold (an exclusive one also lowers the document's count of
    // exclusive holds); runs the callback afterwards when `notify` is true.
    void Unlock(bool notify = true);
    bool OwnsLock() const { return m_locked; }

private:
    DocImpl& m_doc;
    bool m_exclusive;
    bool m_locked = false;
    std::function<void()> m_on_unlock;
};

} // namespace SDF
} // namespace vqz
