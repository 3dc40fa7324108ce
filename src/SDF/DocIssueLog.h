// A document's log of detected problems, by issue code. It records only while
// switched on (off by default), so ordinary reading pays nothing for it.
//
// Codes in use: 11 keyword inside an array or dictionary, 12 malformed
// content, 271 XObject that yields no element, 1101 LZW filter in an inline
// image, 1103 inline-image filter not recognised, 1201 object that could not
// be loaded while the document was saved, 2101 operator not recognised,
// 21021 invalid blend mode repaired.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <vector>

namespace vqz {
namespace SDF {

class Obj;

class DocIssueLog {
public:
    // Object numbers remembered per code.
    static constexpr size_t kMaxObjectsPerCode = 10;

    bool IsEnabled() const { return m_enabled; }
    void SetEnabled(bool on) { m_enabled = on; }

    // Marks the code as seen and remembers the object's number (an object of
    // no number, or null, only marks). Nothing while the log is off.
    void Add(int32_t code, const Obj* obj);
    // Marks the code as seen. Nothing while the log is off.
    void Mark(int32_t code);

    bool IsSeen(int32_t code) const;
    // The object numbers remembered for the code.
    std::vector<uint32_t> GetObjNums(int32_t code) const;
    void Clear();

private:
    bool m_enabled = false;
    mutable std::mutex m_mutex;
    std::map<int32_t, std::vector<uint32_t>> m_entries;
};

} // namespace SDF
} // namespace vqz
