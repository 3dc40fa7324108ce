/*
 * Keeps an array object's items as a vector of pointers and edits, copies, writes and hashes them.
 * PushBack and PushFront go through Insert, which, like Replace, attaches the value before storing
 * it. Items are given to DestroyOwned when they are erased, replaced or left at destruction, and
 * each edit that succeeds marks the array dirty.
 */
#include "SDF/Array.h"

#include "Common/Exception.h"
#include "Filters/FilterWriter.h"
#include "SDF/ObjHasher.h"
#include "SDF/ObjVisitor.h"

namespace vqz {
namespace SDF {

// Items per line when an array is written: a line feed follows every 50th
// item after the first, so that long arrays keep lines of modest length.
static constexpr size_t kItemsPerLine = 50;

Array::~Array() {
    for (Obj* item : m_items)
        DestroyOwned(item);
}

void Array::Accept(ObjVisitor& visitor) { visitor.Visit(*this); }

Obj* Array::Clone() const {
    // The unique_ptr frees the partial copy if cloning an item throws; release then hands the
    // result to the caller.
    auto copy = std::make_unique<Array>(m_items.size());
    for (Obj* item : m_items)
        copy->m_items.push_back(item->Clone());
    return copy.release();
}

Obj* Array::GetAt(size_t index) const {
    VQZ_CHECK(index<size(), "Array::GetAt - Index is out of range");
    return m_items[index];
}

Obj* Array::Insert(size_t index, Obj* value) {
    AttachValue(value, __PRETTY_FUNCTION__, "Obj can't be NULL (0)",
                "Objects cannot belong to different documents");
    // An index at or past the end appends: with 3 items, index 7 puts the value at 3. PushBack
    // relies on this.
    if (index < m_items.size())
        m_items.insert(m_items.begin() + static_cast<std::ptrdiff_t>(index), value);
    else
        m_items.push_back(value);
    SetDirty(true);
    return value;
}

Obj* Array::PushBack(Obj* value) {
    return Insert(0xFFFFFFFFu, value);
}

Obj* Array::PushFront(Obj* value) {
    return Insert(0, value);
}

void Array::EraseAt(size_t index) {
    if (index >= m_items.size())
        return;
    Obj* item = m_items[index];
    m_items.erase(m_items.begin() + static_cast<std::ptrdiff_t>(index));
    DestroyOwned(item);
    SetDirty(true);
}

void Array::Replace(size_t index, Obj* value) {
    AttachValue(value, __PRETTY_FUNCTION__, "Obj can't be NULL (0)",
                "Objects cannot belong to different documents");
    // The value is attached before the range test; on failure it stays the
    // caller's.
    size_t pos = index;
    VQZ_CHECK(pos < size(), "Array::Replace: Index is out of range");
    // Putting an item back in its own place must not destroy it.
    if (m_items[pos] != value)
        DestroyOwned(m_items[pos]);
    m_items[pos] = value;
    SetDirty(true);
}

void Array::Write(Filters::FilterWriter& writer) const {
    writer.WriteUChar('[');
    for (size_t i = 0, n = m_items.size(); i < n; ++i) {
        if (i > 0)
            writer.WriteUChar((i - 1) % kItemsPerLine == 0 && i - 1 > 0 ? '\n' : ' ');
        m_items[i]->Write(writer);
    }
    writer.WriteUChar(']');
}

uint32_t Array::Hash() const {
    ObjHasher h(e_array);
    for (Obj* item : m_items)
        h.Feed32(item->Hash());
    return h.Digest();
}

} // namespace SDF
} // namespace vqz
