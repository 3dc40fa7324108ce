/*
 * Presents a stream object through its dictionary: lookups, changes and iteration go straight to
 * the owned Dict, which exists from construction to destruction. Stream data plays no part here,
 * so Write throws.
 */
#include "SDF/Stream.h"

#include <utility>

#include "Common/Exception.h"
#include "SDF/Dict.h"
#include "SDF/Indirect.h"
#include "SDF/ObjHasher.h"
#include "SDF/ObjVisitor.h"

namespace vqz {
namespace SDF {

// The dictionary gets the stream's owner pointer, and mp_dict is never null afterwards, which the
// forwarding methods rely on.
Stream::Stream(Dict* dict) : mp_dict(dict ? dict : new Dict()) {
    mp_dict->SetOwner(mp_owner);
}

Stream::~Stream() {
    delete mp_dict;
}

void Stream::Accept(ObjVisitor& visitor) { visitor.Visit(*this); }

// Hands back an existing object, so a change made through the result also shows in this stream.
Obj* Stream::Clone() const {
    return mp_owner;
}

void Stream::Write(Filters::FilterWriter&) const {
    VQZ_THROW("Writing a stream is not supported yet: the stream has no data source");
}

uint32_t Stream::Hash() const {
    ObjHasher h(e_stream);
    // Streams that differ in their data alone hash alike.
    h.Feed32(mp_dict->Hash());
    return h.Digest();
}

// Counts dictionary entries, not bytes of data.
size_t Stream::Size() const { return mp_dict->Size(); }
DictIterator Stream::DictBegin() { return mp_dict->DictBegin(); }
// A const method still sees mp_dict as a pointer to a non-const Dict, so as_const is needed to
// pick the const overload.
DictConstIterator Stream::DictBegin() const { return std::as_const(*mp_dict).DictBegin(); }
DictIterator Stream::DictEnd() { return mp_dict->DictEnd(); }
DictConstIterator Stream::DictEnd() const { return std::as_const(*mp_dict).DictEnd(); }
DictIterator Stream::Find(const Name& key) { return mp_dict->Find(key); }
Obj* Stream::FindObj(const Name& key) { return mp_dict->FindObj(key); }
DictIterator Stream::Get(const Name& key) { return mp_dict->Get(key); }
DictIterator Stream::Put(const Name& key, Obj* value) { return mp_dict->Put(key, value); }
void Stream::Erase(DictIterator pos) { mp_dict->Erase(pos); }
void Stream::Erase(const Name& key) { mp_dict->Erase(key); }
void Stream::Replace(DictIterator pos, Obj* value) { mp_dict->Replace(pos, value); }

DictIterator Stream::Rename(const char* old_key, const char* new_key) {
    return mp_dict->Rename(old_key, new_key);
}

DictIterator Stream::Rename(DictIterator pos, const char* new_key) {
    return mp_dict->Rename(pos, new_key);
}

} // namespace SDF
} // namespace vqz
