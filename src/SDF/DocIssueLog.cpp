/*
 * A code counts as seen once it has a map entry, even one whose list of object numbers is empty.
 */
#include "SDF/DocIssueLog.h"

#include <algorithm>

#include "SDF/Obj.h"

namespace vqz {
namespace SDF {

void DocIssueLog::Add(int32_t code, const Obj* obj) {
    if (!m_enabled)
        return;
    // Worked out before the lock is taken; 0 stands for an object with no number.
    const uint32_t num =
        obj != nullptr && (obj->IsIndirect() || obj->GetOwner() != nullptr) ? obj->GetObjNum() : 0;
    std::lock_guard<std::mutex> lock(m_mutex);
    std::vector<uint32_t>& nums = m_entries[code];
    // Once ten distinct numbers are held, an eleventh is dropped, but the code stays seen.
    if (num != 0 && nums.size() < kMaxObjectsPerCode &&
        std::find(nums.begin(), nums.end(), num) == nums.end())
        nums.push_back(num);
}

void DocIssueLog::Mark(int32_t code) {
    if (!m_enabled)
        return;
    std::lock_guard<std::mutex> lock(m_mutex);
    // Indexing inserts an empty list for a new code and leaves an existing list as it is.
    m_entries[code];
}

bool DocIssueLog::IsSeen(int32_t code) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_entries.count(code) != 0;
}

std::vector<uint32_t> DocIssueLog::GetObjNums(int32_t code) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_entries.find(code);
    return it != m_entries.end() ? it->second : std::vector<uint32_t>();
}

void DocIssueLog::Clear() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_entries.clear();
}

} // namespace SDF
} // namespace vqz
