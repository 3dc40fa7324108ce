/*
 * Lets a reference stand in for the object it refers to, loading that object on first use. Value
 * calls go through GetObj, which reads an atomic pointer and, when that is null, takes the
 * document's lock and asks the document to load; the document hands the object back through
 * SetObj, which also gives its tree this owner. Identity, numbering, the written reference and the
 * hash use the entry's own fields and load nothing. The free functions at the end go the other
 * way, from a value to its reference.
 */
#include "SDF/Indirect.h"

#include <cstdio>
#include <utility>

#include "Common/Exception.h"
#include "Filters/Filter.h"
#include "Filters/FilterWriter.h"
#include "SDF/AssocIndirectVst.h"
#include "SDF/CacheInvalidator.h"
#include "SDF/IObjDocument.h"
#include "SDF/Name.h"
#include "SDF/ObjHasher.h"
#include "SDF/ObjVisitor.h"

namespace vqz {
namespace SDF {

namespace {
// Holds the document's object-loading lock, when there is a document.
class LoadLock {
public:
    // The mutex has to be recursive: GetDirectObj calls GetObj with the lock held, and LoadObj
    // calls back into SetObj, so one thread takes it up to three deep here.
    explicit LoadLock(IObjDocument* doc) : mp_mutex(doc ? &doc->GetObjMutex() : nullptr) {
        if (mp_mutex)
            mp_mutex->lock();
    }
    ~LoadLock() {
        if (mp_mutex)
            mp_mutex->unlock();
    }
    LoadLock(const LoadLock&) = delete;
    LoadLock& operator=(const LoadLock&) = delete;

private:
    std::recursive_mutex* mp_mutex;
};
} // namespace

Indirect::Indirect(IObjDocument* doc, Obj* obj, uint64_t offset, int32_t obj_num,
                   uint16_t gen_num, uint8_t type, bool dirty)
    : mp_doc(doc), mp_obj(obj), m_offset(offset), m_obj_num(obj_num), m_gen_num(gen_num),
      m_type(type), m_dirty(dirty) {
    // The whole tree gets this owner, not just its root; IndirectOf relies on that to get from a
    // value to its entry.
    if (obj) {
        AssocIndirectVst assoc(this);
        obj->Accept(assoc);
    }
}

Indirect::~Indirect() {
    if (mp_doc)
        if (CacheInvalidator* inv = mp_doc->GetCacheInvalidator())
            inv->OnObjDeleted(this);
}

Obj* Indirect::GetObj() const {
    // A loaded object is replaced only by SetObj, which callers do not race
    // with reads; only loading needs the lock.
    if (Obj* loaded = mp_obj.load(std::memory_order_acquire))
        return loaded;
    LoadLock lock(mp_doc);
    // Tested again under the lock, since another thread may have loaded the object while this one
    // waited; loading twice would replace an object already handed out.
    if (!mp_obj) {
        VQZ_CHECK(mp_doc, "Object %d is not loaded and has no document to load it from",
                  m_obj_num);
        // Loading changes only what is in memory, so it is allowed on a const entry.
        mp_doc->LoadObj(const_cast<Indirect&>(*this));
        VQZ_CHECK(mp_obj, "Loading object %d gave no object", m_obj_num);
    }
    return mp_obj.load();
}

void Indirect::SetObj(Obj* obj, bool take_over) {
    LoadLock lock(mp_doc);
    // The plain store neither destroys the old object nor sets an owner, so the caller stays
    // responsible for both. Storing null this way detaches the object without destroying it.
    if (!take_over) {
        mp_obj = obj;
        return;
    }
    Obj* old = mp_obj;
    // Handing back the object already held must not destroy it; only its owner is set again.
    if (old != obj)
        delete old;
    mp_obj = obj;
    if (obj) {
        AssocIndirectVst assoc(this);
        obj->Accept(assoc);
    }
}

const Obj* Indirect::GetDirectObj(bool load) const {
    if (const Obj* loaded = mp_obj.load(std::memory_order_acquire))
        return loaded;
    // Taken even when not asked to load, so a load under way in another thread finishes first.
    // With `load` false, null then means the object is not in memory.
    LoadLock lock(mp_doc);
    if (!mp_obj && load)
        return GetObj();
    return mp_obj.load();
}

Obj* Indirect::GetDirectObj(bool load) {
    return const_cast<Obj*>(std::as_const(*this).GetDirectObj(load));
}

void Indirect::WriteXRefEntry(Filters::FilterWriter& writer) const {
    char line[32];
    // An offset of more than ten digits keeps its last ten.
    unsigned long long offset = m_offset % 10000000000ULL;
    // The widths add up to exactly 20 bytes: 10 + 1 + 5 + 1 + 1 and the two-byte line end. Offset
    // 1234 with generation 0 in use gives "0000001234 00000 n", and offset 12345678901 is cut to
    // 2345678901.
    std::snprintf(line, sizeof line, "%010llu %05u %c\r\n", offset, unsigned(m_gen_num),
                  m_type == e_free ? 'f' : 'n');
    writer.WriteBuffer(line, 20);
}

// Answers the type of the referenced object, so a reference cannot be told by its type; IsIndirect
// does that.
Obj::Type Indirect::GetType() const { return GetObj()->GetType(); }

// The visitor receives the reference itself, so a visit does not load the object by itself and can
// stop here instead of following a cycle.
void Indirect::Accept(ObjVisitor& visitor) { visitor.Visit(*this); }

SDFDoc* Indirect::GetDoc() const { return mp_doc ? mp_doc->GetSDFDoc() : nullptr; }

// The copy of a reference is the same entry, still owned by the object table, so the caller must
// not delete the result.
Obj* Indirect::Clone() const { return const_cast<Indirect*>(this); }

void Indirect::Write(Filters::FilterWriter& writer) const {
    writer.WriteUInt(static_cast<uint32_t>(m_obj_num));
    writer.WriteUChar(' ');
    writer.WriteUInt16(GetGenNum());
    writer.WriteBuffer(" R", 2);
}

bool Indirect::IsEqual(const Obj* other) const {
    // Compares identity without loading. The null test comes first because mp_obj is null while
    // nothing is loaded, and a null `other` would otherwise count as equal.
    return other && (other == this || other == mp_obj);
}

bool Indirect::IsEqualValue(const Obj* other) const {
    if (other == this)
        return true;
    if (!other)
        return false;
    // Both sides are resolved first, so a reference equals a direct value with the same content,
    // at the cost of loading.
    const Obj* mine = GetDirectObj(true);
    const Obj* theirs = other->GetDirectObj(true);
    return theirs && mine->IsEqualValue(theirs);
}

uint32_t Indirect::GetObjNum() const { return static_cast<uint32_t>(m_obj_num); }

// For a compressed entry the field holds an index, not a generation: object 12 at index 7 is
// written "12 0 R", not "12 7 R".
uint16_t Indirect::GetGenNum() const { return m_type == e_compressed ? 0 : m_gen_num; }

void Indirect::SetDirty(bool dirty, Obj* changed) {
    m_dirty = dirty;
    // Clearing the flag is not reported, only setting it.
    if (dirty && mp_doc)
        if (CacheInvalidator* inv = mp_doc->GetCacheInvalidator())
            inv->OnObjModified(this, changed);
}

// Stays the same when the object's content changes, but two objects with equal content and
// different numbers are hashed from different input.
uint32_t Indirect::Hash() const {
    ObjHasher h;
    h.Feed32(static_cast<uint32_t>(m_obj_num));
    return h.Digest();
}

// Every other operation loads the object and asks it.
bool Indirect::IsBool() const { return GetObj()->IsBool(); }
bool Indirect::GetBool() const { return GetObj()->GetBool(); }
void Indirect::SetBool(bool value) { GetObj()->SetBool(value); }
bool Indirect::IsNumber() const { return GetObj()->IsNumber(); }
double Indirect::GetNumber() const { return GetObj()->GetNumber(); }
void Indirect::SetNumber(double value) { GetObj()->SetNumber(value); }
bool Indirect::IsNull() const { return GetObj()->IsNull(); }
bool Indirect::IsString() const { return GetObj()->IsString(); }
const uint8_t* Indirect::GetBuffer() const { return GetObj()->GetBuffer(); }
void Indirect::GetAsPDFText(UString& out) const { GetObj()->GetAsPDFText(out); }
void Indirect::SetString(const UString& text) { GetObj()->SetString(text); }
void Indirect::SetString(const uint8_t* bytes, size_t length) {
    GetObj()->SetString(bytes, length);
}
bool Indirect::IsName() const { return GetObj()->IsName(); }
const char* Indirect::GetName() const { return GetObj()->GetName(); }
void Indirect::SetName(const char* text) { GetObj()->SetName(text); }
bool Indirect::IsContainer() const { return GetObj()->IsContainer(); }
size_t Indirect::Size() const { return GetObj()->Size(); }
DictIterator Indirect::DictBegin() { return GetObj()->DictBegin(); }
// GetObj answers a non-const pointer even here; as_const selects the overload that returns a const
// iterator.
DictConstIterator Indirect::DictBegin() const { return std::as_const(*GetObj()).DictBegin(); }
DictIterator Indirect::DictEnd() { return GetObj()->DictEnd(); }
DictConstIterator Indirect::DictEnd() const { return std::as_const(*GetObj()).DictEnd(); }
bool Indirect::IsDict() const { return GetObj()->IsDict(); }
DictIterator Indirect::Find(const Name& key) { return GetObj()->Find(key); }
Obj* Indirect::FindObj(const Name& key) { return GetObj()->FindObj(key); }
DictIterator Indirect::Get(const Name& key) { return GetObj()->Get(key); }
DictIterator Indirect::Put(const Name& key, Obj* value) { return GetObj()->Put(key, value); }
void Indirect::Erase(DictIterator pos) { GetObj()->Erase(pos); }
void Indirect::Erase(const Name& key) { GetObj()->Erase(key); }
void Indirect::Replace(size_t index, Obj* value) { GetObj()->Replace(index, value); }
void Indirect::Replace(DictIterator pos, Obj* value) { GetObj()->Replace(pos, value); }
DictIterator Indirect::Rename(const char* old_key, const char* new_key) {
    return GetObj()->Rename(old_key, new_key);
}
DictIterator Indirect::Rename(DictIterator pos, const char* new_key) {
    return GetObj()->Rename(pos, new_key);
}
bool Indirect::IsArray() const { return GetObj()->IsArray(); }
Obj* Indirect::GetAt(size_t index) const { return GetObj()->GetAt(index); }
Obj* Indirect::Insert(size_t index, Obj* value) { return GetObj()->Insert(index, value); }
Obj* Indirect::PushBack(Obj* value) { return GetObj()->PushBack(value); }
void Indirect::EraseAt(size_t index) { GetObj()->EraseAt(index); }
bool Indirect::IsStream() const { return GetObj()->IsStream(); }
bool Indirect::IsNewStream() const { return GetObj()->IsNewStream(); }
uint64_t Indirect::GetRawStreamLength() const { return GetObj()->GetRawStreamLength(); }
std::unique_ptr<Filters::Filter> Indirect::GetRawStream(bool decrypt) const {
    return GetObj()->GetRawStream(decrypt);
}
std::unique_ptr<Filters::Filter> Indirect::GetDecodedStream(bool skip_last_filter) const {
    return GetObj()->GetDecodedStream(skip_last_filter);
}
void Indirect::SetStreamData(const uint8_t* data, size_t size,
                             std::unique_ptr<Filters::Filter> chain) {
    GetObj()->SetStreamData(data, size, std::move(chain));
}

Obj* IndirectOf(Obj* obj) {
    if (obj == nullptr || obj->IsIndirect())
        return obj;
    Indirect* owner = obj->GetOwner();
    // Every object in a tree has the same owner, so the owner alone proves nothing. An array
    // inside the dictionary that is object 5 has owner 5, but object 5 holds the dictionary, so
    // the answer is null. Nothing needs loading: if `obj` is the owner's value, it is already in
    // memory.
    return owner != nullptr && owner->GetDirectObj(false) == obj ? owner : nullptr;
}

Obj* RefOrClone(Obj* obj) {
    Obj* ref = IndirectOf(obj);
    // `obj` must not be null, since IndirectOf passes null through and Clone is then called on it.
    return ref != nullptr ? ref : obj->Clone();
}

} // namespace SDF
} // namespace vqz
