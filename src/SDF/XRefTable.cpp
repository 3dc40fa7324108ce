#include "SDF/XRefTable.h"

#include <algorithm>

#include "Common/Exception.h"
#include "SDF/Indirect.h"

namespace vqz {
namespace SDF {

Indirect*& XRefTable::At(size_t n) {
    if (n < m_main.size())
        return m_main[n];
    std::lock_guard<std::mutex> lock(m_mutex);
    const size_t i = n - m_main.size();
    VQZ_CHECK(i < m_pending.size(), "Object number %zu is beyond the object table", n);
    return m_pending[i];
}

size_t XRefTable::TotalSize() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_main.size() + m_pending.size();
}

void XRefTable::Fold() {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_pending.empty())
        return;
    m_main.insert(m_main.end(), m_pending.begin(), m_pending.end());
    m_pending.clear();
}

void XRefTable::Resize(size_t n) {
    Fold();
    VQZ_CHECK(n <= kMaxEntries, "vector<T> too long");
    for (size_t i = n; i < m_main.size(); ++i)
        DeleteEntry(m_main[i]);
    m_main.resize(n, nullptr);
}

void XRefTable::Reserve(size_t n) {
    Fold();
    VQZ_CHECK(n <= kMaxEntries, "vector<T> too long");
    // At least doubles, so that a table grown in many small steps (a
    // reference to each next number) is copied a bounded number of times.
    if (n > m_main.capacity())
        m_main.reserve(std::max(n, std::min(m_main.capacity() * 2, kMaxEntries)));
}

void XRefTable::PushBack(Indirect* entry) {
    Fold();
    m_main.push_back(entry);
}

void XRefTable::Clear() {
    Fold();
    // Loaded objects first: an object may refer to any entry.
    for (Indirect* entry : m_main)
        DeleteLoadedObj(entry);
    for (Indirect* entry : m_main)
        delete entry;
    m_main.clear();
    m_gaps_free = false;
}

void XRefTable::DeleteLoadedObj(Indirect* entry) {
    if (!entry)
        return;
    if (Obj* obj = entry->GetDirectObj(false)) {
        entry->SetObj(nullptr, false);
        delete obj;
    }
}

void XRefTable::DeleteEntry(Indirect* entry) {
    DeleteLoadedObj(entry);
    delete entry;
}

} // namespace SDF
} // namespace vqz
