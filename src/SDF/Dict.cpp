/*
 * Keeps the entries of a dictionary object as key and value pointers sorted by key text, so that
 * lookups can use binary search. LowerBound and FindText are the base of lookup, insertion and
 * renaming, and each change must keep the order and the uniqueness of keys. The dictionary deletes
 * its keys itself and gives up values through DestroyOwned. Changes through Put, Erase, Replace
 * and Rename mark the object dirty, while AdoptEntries does not.
 */
#include "SDF/Dict.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <memory>

#include "Common/Exception.h"
#include "Filters/FilterWriter.h"
#include "SDF/IObjDocument.h"
#include "SDF/Name.h"
#include "SDF/ObjHasher.h"
#include "SDF/ObjVisitor.h"

namespace vqz {
namespace SDF {

Dict::~Dict() {
    for (auto& [key, value] : m_map) {
        delete key;
        DestroyOwned(value);
    }
}

void Dict::Accept(ObjVisitor& visitor) { visitor.Visit(*this); }

Obj* Dict::Clone() const {
    auto copy = std::make_unique<Dict>();
    // With the room reserved, adding an entry needs no reallocation that could fail while the
    // cloned value has no owner.
    copy->m_map.reserve(m_map.size());
    for (const auto& [key, value] : m_map) {
        std::unique_ptr<Obj> k(key->Clone());
        Obj* v = value ? value->Clone() : nullptr;
        copy->m_map.emplace_back(static_cast<Name*>(k.release()), v);
    }
    return copy.release();
}

DictIterator Dict::LowerBound(const char* text) {
    return std::lower_bound(m_map.begin(), m_map.end(), text,
                            [](const DictEntry& entry, const char* t) {
                                return NameLess()(entry.first, t);
                            });
}

DictIterator Dict::FindText(const char* text) {
    auto it = LowerBound(text);
    // LowerBound gives the first key not less than the text, so the key is equal unless the text
    // is less than it. With keys A and C, looking for B lands on C and reports the end.
    if (it != m_map.end() && NameLess()(text, it->first))
        return m_map.end();
    return it;
}

// An entry counts as absent for Find when its value is missing, a reference
// to a deleted object, or the null object.
static bool CountsAsAbsent(const Obj* value) {
    if (!value)
        return true;
    // Object number 0 is exempt from the free test and is judged by IsNull alone.
    if (value->IsIndirect() && value->IsFree() && value->GetObjNum() != 0)
        return true;
    return value->IsNull();
}

DictIterator Dict::Find(const Name& key) {
    auto it = FindText(key.GetName());
    if (it == m_map.end() || CountsAsAbsent(it->second))
        return m_map.end();
    return it;
}

Obj* Dict::FindObjByText(const char* key) {
    auto it = FindText(key);
    return it == m_map.end() || CountsAsAbsent(it->second) ? nullptr : it->second;
}

Obj* Dict::FindObj(const Name& key) { return FindObjByText(key.GetName()); }

// Unlike Find, this accepts an entry whose value counts as absent; only a missing key throws.
DictIterator Dict::Get(const Name& key) {
    auto it = FindText(key.GetName());
    if (it == m_map.end())
        VQZ_THROW("The dictionary does not contain required key: %s", key.GetName());
    return it;
}

DictIterator Dict::Put(const Name& key, Obj* value) {
    // Runs before any change, so a value refused here leaves the entries as they were.
    AttachValue(value, __PRETTY_FUNCTION__, "The value can't be NULL (0)",
                "Objects cannot belong to different documents");
    auto it = LowerBound(key.GetName());
    if (it != m_map.end() && !NameLess()(key.GetName(), it->first)) {
        // The key in place has the same text: it stays.
        if (it->second == value)
            return it;
        // Reached only when the values differ; destroying the same object would leave the entry
        // pointing at freed memory.
        DestroyOwned(it->second);
        it->second = value;
    } else {
        std::unique_ptr<Name> new_key(static_cast<Name*>(key.Clone()));
        new_key->SetOwner(mp_owner);
        // new_key keeps ownership until the insertion has succeeded, so a failure does not leak
        // the key.
        it = m_map.emplace(it, new_key.get(), value);
        new_key.release();
    }
    SetDirty(true, value);
    return it;
}

// Takes over `count` pairs laid out as key, value, key, value. Each slot is set to null once its
// pointer has moved, so the caller's array no longer refers to objects owned here.
void Dict::AdoptEntries(Obj** pairs, size_t count) {
    m_map.reserve(m_map.size() + count);
    bool sorted = true;
    for (size_t i = 0; i < count; ++i) {
        auto* key = static_cast<Name*>(pairs[2 * i]);
        key->SetOwner(mp_owner);
        // Equal neighbours also clear the flag, since duplicates need the pass below.
        if (!m_map.empty() && !NameLess()(m_map.back().first, key))
            sorted = false;
        m_map.emplace_back(key, pairs[2 * i + 1]);
        pairs[2 * i] = nullptr;
        pairs[2 * i + 1] = nullptr;
    }
    if (sorted)
        return;
    // Equal keys keep their order, so the last of a run is the latest.
    std::stable_sort(m_map.begin(), m_map.end(), [](const DictEntry& a, const DictEntry& b) {
        return NameLess()(a.first, b.first);
    });
    auto kept = m_map.begin();
    // Keeps the last entry of each run of equal keys and moves it forward. A=1, B=2, A=3 sorts to
    // A=1, A=3, B=2 and ends as A=3, B=2.
    for (auto it = m_map.begin(); it != m_map.end(); ++it) {
        auto next = std::next(it);
        if (next != m_map.end() && !NameLess()(it->first, next->first)) {
            delete it->first;
            DestroyOwned(it->second);
            continue;
        }
        *kept++ = *it;
    }
    // The tail holds pointers that were moved forward or deleted; erasing the pairs frees no
    // objects.
    m_map.erase(kept, m_map.end());
}

void Dict::Erase(DictIterator pos) {
    // Both pointers are copied first, because erasing the entry invalidates `pos`.
    Name* key = pos->first;
    Obj* value = pos->second;
    m_map.erase(pos);
    delete key;
    DestroyOwned(value);
    SetDirty(true);
}

void Dict::Erase(const Name& key) {
    // FindText also finds entries with a null value, which Find would hide and leave in place.
    auto it = FindText(key.GetName());
    if (it != m_map.end())
        Erase(it);
}

void Dict::Replace(DictIterator pos, Obj* value) {
    AttachValue(value, __PRETTY_FUNCTION__, "The value can't be NULL (0)",
                "Objects can't belong to different documents");
    // Storing the same value again destroys nothing but, unlike Put, still marks the dictionary
    // dirty.
    if (pos->second != value)
        DestroyOwned(pos->second);
    pos->second = value;
    SetDirty(true, value);
}

DictIterator Dict::Rename(const char* old_key, const char* new_key) {
    auto it = Find(old_key);
    if (it == m_map.end())
        return it;
    return Rename(it, new_key);
}

DictIterator Dict::Rename(DictIterator pos, const char* new_key) {
    auto key = std::make_unique<Name>(new_key);
    // Any entry with the new name blocks the change, even one with a null value or the entry
    // itself; the dictionary then stays unchanged and the end is returned.
    if (FindText(key->GetName()) != m_map.end())
        return m_map.end();
    key->SetOwner(mp_owner);
    Obj* value = pos->second;
    delete pos->first;
    m_map.erase(pos);
    // The position is searched after the erase, which shifts the entries: renaming A to E among A,
    // C, D must insert after D.
    auto it = m_map.emplace(LowerBound(key->GetName()), key.get(), value);
    key.release();
    SetDirty(true);
    return it;
}

void Dict::Write(Filters::FilterWriter& writer) const {
    writer.WriteBuffer("<<", 2);
    for (const auto& [key, value] : m_map) {
        key->Write(writer);
        if (!value) {
            writer.WriteBuffer(" null", 5);
            continue;
        }
        // A reference starts with a digit, and numbers, booleans and null start with regular
        // characters, so without the space /Length and 5 would merge into the name /Length5.
        if (value->IsIndirect()) {
            writer.WriteUChar(' ');
        } else {
            Type t = value->GetType();
            if (t == e_number || t == e_bool || t == e_null)
                writer.WriteUChar(' ');
        }
        value->Write(writer);
    }
    writer.WriteBuffer(">>", 2);
}

uint32_t Dict::Hash() const {
    ObjHasher h(e_dict);
    // The sorted order makes the hash independent of the order in which keys were added; a null
    // value feeds 0 so that its key still counts.
    for (const auto& [key, value] : m_map) {
        h.Feed32(key->Hash());
        h.Feed32(value ? value->Hash() : 0);
    }
    return h.Digest();
}

Indirect* CreateIndirectDict(IObjDocument& doc) {
    auto dict = std::make_unique<Dict>();
    Indirect* entry = doc.AddObj(dict.get());
    // Ownership is given up only after AddObj has returned, so the dictionary is freed if that
    // call throws.
    dict.release();
    return entry;
}

} // namespace SDF
} // namespace vqz
