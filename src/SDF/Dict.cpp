#include "SDF/Dict.h"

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
    for (const auto& [key, value] : m_map) {
        std::unique_ptr<Obj> k(key->Clone());
        Obj* v = value ? value->Clone() : nullptr;
        copy->m_map.emplace_hint(copy->m_map.end(), static_cast<Name*>(k.release()), v);
    }
    return copy.release();
}

// An entry counts as absent for Find when its value is missing, a reference
// to a deleted object, or the null object.
static bool CountsAsAbsent(const Obj* value) {
    if (!value)
        return true;
    if (value->IsIndirect() && value->IsFree() && value->GetObjNum() != 0)
        return true;
    return value->IsNull();
}

DictIterator Dict::Find(const Name& key) {
    auto it = m_map.find(key.GetName());
    if (it == m_map.end() || CountsAsAbsent(it->second))
        return m_map.end();
    return it;
}

Obj* Dict::FindObj(const Name& key) {
    auto it = Find(key);
    return it == m_map.end() ? nullptr : it->second;
}

DictIterator Dict::Get(const Name& key) {
    auto it = m_map.find(key.GetName());
    if (it == m_map.end())
        VQZ_THROW("The dictionary does not contain required key: %s", key.GetName());
    return it;
}

DictIterator Dict::Put(const Name& key, Obj* value) {
    AttachValue(value, __PRETTY_FUNCTION__, "The value can't be NULL (0)",
                "Objects cannot belong to different documents");
    auto new_key = std::make_unique<Name>(key.GetName(), std::strlen(key.GetName()));
    new_key->SetOwner(mp_owner);
    auto it = m_map.find(new_key->GetName());
    if (it != m_map.end()) {
        if (it->second == value)
            return it;
        delete it->first;
        DestroyOwned(it->second);
        m_map.erase(it);
    }
    it = m_map.emplace(new_key.get(), value).first;
    new_key.release();
    SetDirty(true, value);
    return it;
}

void Dict::AdoptEntry(Name* key, Obj* value) {
    std::unique_ptr<Name> owned_key(key);
    std::unique_ptr<Obj, void (*)(Obj*)> owned_value(value, DestroyOwned);
    key->SetOwner(mp_owner);
    auto it = m_map.lower_bound(key->GetName());
    if (it == m_map.end() || NameLess()(key, it->first)) {
        m_map.emplace_hint(it, key, value);
    } else {
        // The same key again: the node keeps its place with the new entry.
        auto next = std::next(it);
        auto node = m_map.extract(it);
        delete node.key();
        DestroyOwned(node.mapped());
        node.key() = key;
        node.mapped() = value;
        m_map.insert(next, std::move(node));
    }
    owned_key.release();
    owned_value.release();
}

void Dict::Erase(DictIterator pos) {
    Name* key = pos->first;
    Obj* value = pos->second;
    m_map.erase(pos);
    delete key;
    DestroyOwned(value);
    SetDirty(true);
}

void Dict::Erase(const Name& key) {
    auto it = m_map.find(key.GetName());
    if (it != m_map.end())
        Erase(it);
}

void Dict::Replace(DictIterator pos, Obj* value) {
    AttachValue(value, __PRETTY_FUNCTION__, "The value can't be NULL (0)",
                "Objects can't belong to different documents");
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
    if (m_map.find(key->GetName()) != m_map.end())
        return m_map.end();
    key->SetOwner(mp_owner);
    Obj* value = pos->second;
    delete pos->first;
    m_map.erase(pos);
    auto it = m_map.emplace(key.get(), value).first;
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
    for (const auto& [key, value] : m_map) {
        h.Feed32(key->Hash());
        h.Feed32(value ? value->Hash() : 0);
    }
    return h.Digest();
}

Indirect* CreateIndirectDict(IObjDocument& doc) {
    auto dict = std::make_unique<Dict>();
    Indirect* entry = doc.AddObj(dict.get());
    dict.release();
    return entry;
}

} // namespace SDF
} // namespace vqz
