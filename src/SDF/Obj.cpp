/*
 * Supplies the behaviour that PDF object kinds share and the defaults they override. Type
 * predicates answer false and most accessors throw, so a kind overrides just what it supports.
 * Questions about document, object number, marks and changes travel up the owner chain through
 * mp_owner. The look-up and edit forms taking a text or an id build a Name and forward to the
 * virtual form, and the Put, Insert and PushBack helpers create a value, hand it to the container
 * and return a borrowed pointer to it.
 */
#include "SDF/Obj.h"

#include <cstring>

#include "Common/Exception.h"
#include "Filters/Filter.h"
#include "Filters/FilterReader.h"
#include "SDF/Array.h"
#include "SDF/Bool.h"
#include "SDF/Dict.h"
#include "SDF/Indirect.h"
#include "SDF/Name.h"
#include "SDF/Null.h"
#include "SDF/Number.h"
#include "SDF/Str.h"
#include "SDF/Stream.h"

namespace vqz {
namespace SDF {

// Predefined names share their text, so equal keys often are one pointer.
static bool TextLess(const char* a, const char* b) {
    // One shared pointer means equal texts, and equal is not less, so strcmp can be skipped.
    return a != b && std::strcmp(a, b) < 0;
}
// The three overloads must give the same order, so that a plain text can stand in for a Name as a
// search key.
bool NameLess::operator()(const Name* a, const Name* b) const {
    return TextLess(a->GetName(), b->GetName());
}
bool NameLess::operator()(const Name* a, const char* b) const {
    return TextLess(a->GetName(), b);
}
bool NameLess::operator()(const char* a, const Name* b) const {
    return TextLess(a, b->GetName());
}

// Accepts null and leaves indirect objects alive, so a container can pass its children here
// without checking their kind.
void DestroyOwned(Obj* obj) {
    if (obj && !obj->IsIndirect())
        delete obj;
}

Obj::~Obj() = default;

// Has to leave by throwing: the accessors below that return a value have no return statement after
// calling it.
void Obj::IllegalFunctionException(const char* name) {
    VQZ_THROW("%s() can't be invoked on Obj of this type.", name);
}

// Climbs from owner to owner until one overrides this; an object without an owner belongs to no
// document and gives null.
SDFDoc* Obj::GetDoc() const {
    return mp_owner ? mp_owner->GetDoc() : nullptr;
}

// Tests identity, not content. When `other` is a reference, the operands are swapped so that the
// reference decides how it compares with this object.
bool Obj::IsEqual(const Obj* other) const {
    if (other == this)
        return true;
    if (other && other->IsIndirect())
        return other->IsEqual(this);
    return false;
}

// Size of the chunks in which two streams' data are compared.
static constexpr size_t kStreamCompareChunk = 1024;

static bool SameStreamData(const Obj& a, const Obj& b) {
    std::unique_ptr<Filters::Filter> fa = a.GetDecodedStream();
    std::unique_ptr<Filters::Filter> fb = b.GetDecodedStream();
    Filters::FilterReader ra(*fa);
    Filters::FilterReader rb(*fb);
    uint8_t ba[kStreamCompareChunk];
    uint8_t bb[kStreamCompareChunk];
    for (;;) {
        uint64_t na = ra.Read(ba, kStreamCompareChunk);
        uint64_t nb = rb.Read(bb, kStreamCompareChunk);
        // Relies on Read giving a short count only at the end of the data. Two equal streams of
        // 1500 bytes compare 1024 bytes, then 476, and the following count of 0 ends the loop with
        // true.
        if (na != nb || std::memcmp(ba, bb, na) != 0)
            return false;
        if (na == 0)
            return true;
    }
}

bool Obj::IsEqualValue(const Obj* other) const {
    if (other == this)
        return true;
    if (!other)
        return false;
    // This object's type selects the case, while `other` is questioned through virtual calls; a
    // different kind compares as unequal instead of throwing.
    switch (GetType()) {
    case e_null:
        return other->IsNull();
    case e_name:
        return other->IsName() && std::strcmp(GetName(), other->GetName()) == 0;
    case e_number:
        // Compared as doubles, so 1 and 1.0 are equal.
        return other->IsNumber() && GetNumber() == other->GetNumber();
    case e_bool:
        return other->IsBool() && GetBool() == other->GetBool();
    case e_stream: {
        if (!other->IsStream() || Size() != other->Size())
            return false;
        // Compares the decoded bytes; the dictionaries must match as well, so the same data stored
        // with different dictionary entries is still unequal.
        if (!SameStreamData(*this, *other))
            return false;
        const Obj* mine = static_cast<const Stream*>(this)->GetStreamDict();
        // `other` may be a reference that merely answers IsStream, so it is resolved before the
        // cast to Stream.
        const Obj* theirs = other->GetDirectObj(true);
        return mine->IsEqualValue(static_cast<const Stream*>(theirs)->GetStreamDict());
    }
    case e_dict: {
        if (!other->IsDict() || Size() != other->Size())
            return false;
        // Walks both dictionaries in step, which needs the same key order in each. Only the end of
        // the first is tested; the size check above keeps `b` from running past its own end.
        auto a = DictBegin(), ae = DictEnd();
        auto b = other->DictBegin();
        for (; a != ae; ++a, ++b)
            if (!a->first->IsEqualValue(b->first) || !a->second->IsEqualValue(b->second))
                return false;
        return true;
    }
    case e_array: {
        if (!other->IsArray() || Size() != other->Size())
            return false;
        // Order counts: [1 2] and [2 1] differ. Elements are compared by value, recursively.
        for (size_t i = 0, n = Size(); i < n; ++i)
            if (!GetAt(i)->IsEqualValue(other->GetAt(i)))
                return false;
        return true;
    }
    case e_string:
        // Two empty strings are equal without touching their buffers, which need not be valid
        // pointers for memcmp.
        return other->IsString() && Size() == other->Size() &&
               (Size() == 0 || std::memcmp(GetBuffer(), other->GetBuffer(), Size()) == 0);
    }
    return false;
}

// An object that is no reference is its own direct object, so the flag has no effect here.
const Obj* Obj::GetDirectObj(bool) const { return this; }
Obj* Obj::GetDirectObj(bool) { return this; }

// From here on stand the defaults for kinds that lack a feature. Ask the predicate before the
// accessor: IsNumber on a name is false, but GetNumber on it throws.
bool Obj::IsBool() const { return false; }
bool Obj::GetBool() const { IllegalFunctionException("GetBool"); }
void Obj::SetBool(bool) { IllegalFunctionException("SetBool"); }
bool Obj::IsNumber() const { return false; }
double Obj::GetNumber() const { IllegalFunctionException("GetNumber"); }
void Obj::SetNumber(double) { IllegalFunctionException("SetNumber"); }
bool Obj::IsNull() const { return false; }
bool Obj::IsString() const { return false; }
const uint8_t* Obj::GetBuffer() const { IllegalFunctionException("GetBuffer"); }
void Obj::GetAsPDFText(UString&) const { IllegalFunctionException("GetAsPDFText"); }
void Obj::SetString(const UString&) { IllegalFunctionException("SetString"); }
void Obj::SetString(const uint8_t*, size_t) { IllegalFunctionException("SetString"); }
bool Obj::IsName() const { return false; }
const char* Obj::GetName() const { IllegalFunctionException("GetName"); }
void Obj::SetName(const char*) { IllegalFunctionException("SetName"); }
bool Obj::IsIndirect() const { return false; }

// A direct object has no number of its own and reports that of its owner, which may pass the
// question further up. Without an owner the call throws, and the generation, offset and free state
// below behave alike.
uint32_t Obj::GetObjNum() const {
    if (!mp_owner)
        IllegalFunctionException("GetObjNum");
    return mp_owner->GetObjNum();
}

uint16_t Obj::GetGenNum() const {
    if (!mp_owner)
        IllegalFunctionException("GetGenNum");
    return mp_owner->GetGenNum();
}

uint64_t Obj::GetOffset() const {
    if (!mp_owner)
        IllegalFunctionException("GetOffset");
    return mp_owner->GetOffset();
}

bool Obj::IsFree() const {
    if (!mp_owner)
        IllegalFunctionException("IsFree");
    return mp_owner->IsFree();
}

// Without an owner the mark is silently dropped, unlike the number queries above, which throw.
void Obj::SetMark(bool mark) {
    if (mp_owner)
        mp_owner->SetMark(mark);
}

bool Obj::IsMarked() const { return mp_owner && mp_owner->IsMarked(); }
bool Obj::IsLoaded() const { return true; }
bool Obj::IsContainer() const { return false; }
// Scalars count as one element and do not throw, so a size of 1 does not show that an object is a
// container.
size_t Obj::Size() const { return 1; }

DictIterator Obj::DictBegin() { IllegalFunctionException("DictBegin"); }
DictConstIterator Obj::DictBegin() const { IllegalFunctionException("DictBegin"); }
DictIterator Obj::DictEnd() { IllegalFunctionException("DictEnd"); }
DictConstIterator Obj::DictEnd() const { IllegalFunctionException("DictEnd"); }
bool Obj::IsDict() const { return false; }
DictIterator Obj::Find(const Name&) { IllegalFunctionException("Find"); }
Obj* Obj::FindObj(const Name&) { IllegalFunctionException("FindObj"); }
DictIterator Obj::Get(const Name&) { IllegalFunctionException("Get"); }
DictIterator Obj::Put(const Name&, Obj*) { IllegalFunctionException("Put"); }
void Obj::Erase(DictIterator) { IllegalFunctionException("Erase"); }
void Obj::Erase(const Name&) { IllegalFunctionException("Erase"); }
void Obj::Replace(size_t, Obj*) { IllegalFunctionException("Replace"); }
void Obj::Replace(DictIterator, Obj*) { IllegalFunctionException("Replace"); }
DictIterator Obj::Rename(const char*, const char*) { IllegalFunctionException("Rename"); }
DictIterator Obj::Rename(DictIterator, const char*) { IllegalFunctionException("Rename"); }
bool Obj::IsArray() const { return false; }
Obj* Obj::GetAt(size_t) const { IllegalFunctionException("GetAt"); }
Obj* Obj::Insert(size_t, Obj*) { IllegalFunctionException("Insert"); }
Obj* Obj::PushBack(Obj*) { IllegalFunctionException("PushBack"); }
void Obj::EraseAt(size_t) { IllegalFunctionException("EraseAt"); }
bool Obj::IsStream() const { return false; }
bool Obj::IsNewStream() const { IllegalFunctionException("IsNewStream"); }
uint64_t Obj::GetRawStreamLength() const { IllegalFunctionException("GetRawStreamLength"); }

std::unique_ptr<Filters::Filter> Obj::GetRawStream(bool) const {
    IllegalFunctionException("GetRawStream");
}

std::unique_ptr<Filters::Filter> Obj::GetDecodedStream(bool) const {
    IllegalFunctionException("GetDecodedStream");
}

// Calls the form with a flag, so a kind that overrides that one also serves callers without a
// flag, such as SameStreamData.
std::unique_ptr<Filters::Filter> Obj::GetDecodedStream() const {
    return GetDecodedStream(false);
}

// The chain is taken over by value and destroyed even though the call fails, so the caller cannot
// use it afterwards.
void Obj::SetStreamData(const uint8_t*, size_t, std::unique_ptr<Filters::Filter> chain) {
    chain.reset();
    IllegalFunctionException("SetStreamData");
}

// `changed` carries the object where the change began. A number set inside an array passes itself
// to the array, and an owner using this default hands that same number on instead of naming
// itself.
void Obj::SetDirty(bool dirty, Obj* changed) {
    if (mp_owner)
        mp_owner->SetDirty(dirty, changed ? changed : this);
}

// An object without an owner never counts as changed, because SetDirty has nowhere to record it.
bool Obj::IsDirty() const { return mp_owner && mp_owner->IsDirty(); }

uint32_t Obj::Hash() const { return 0; }

// Key-text and id forms.
DictIterator Obj::Find(const char* key) { return Find(Name(key)); }
// An id names its table slot directly, so building this Name needs neither hashing nor a copy of
// the text.
DictIterator Obj::Find(Names::NameId key) { return Find(Name(key)); }
Obj* Obj::FindObj(const char* key) {
    // A dictionary (also a stream's, or one behind a reference) is searched
    // by the key's text: no Name, with its look-up in the predefined table
    // or its copy of the text, is made. Other kinds take the Name path and
    // its errors.
    Obj* target = IsIndirect() ? static_cast<Indirect*>(this)->GetObj() : this;
    // GetType has confirmed the kind, which the static cast depends on. A null target, for example
    // from a reference, falls through to the Name path.
    if (target && target->GetType() == e_dict)
        return static_cast<Dict*>(target)->FindObjByText(key);
    // A stream that has no dictionary yet is not searched here and goes on to the Name path.
    if (target && target->GetType() == e_stream && static_cast<Stream*>(target)->GetStreamDict())
        return static_cast<Stream*>(target)->GetStreamDict()->FindObjByText(key);
    return FindObj(Name(key));
}
Obj* Obj::FindObj(Names::NameId key) { return FindObj(Name(key)); }
DictIterator Obj::Get(const char* key) { return Get(Name(key)); }
DictIterator Obj::Get(Names::NameId key) { return Get(Name(key)); }
// The key is a temporary that dies when the call returns, so an implementation of Put must copy it
// and not keep its address.
DictIterator Obj::Put(const char* key, Obj* value) { return Put(Name(key), value); }
DictIterator Obj::Put(Names::NameId key, Obj* value) { return Put(Name(key), value); }
void Obj::Erase(const char* key) { Erase(Name(key)); }
void Obj::Erase(Names::NameId key) { Erase(Name(key)); }

// Puts a freshly made value; the value is destroyed when Put throws.
template <class T>
static T* PutNew(Obj& target, const Name& key, std::unique_ptr<T> value) {
    // Put must take ownership only when it succeeds. If it kept or deleted the value and then
    // threw, the unique_ptr would delete it a second time.
    target.Put(key, value.get());
    return value.release();
}

// Follows the same order as PutNew: the container is called first, and the value is released only
// once it has been accepted.
template <class T>
static T* InsertNew(Obj& target, size_t index, std::unique_ptr<T> value) {
    target.Insert(index, value.get());
    return value.release();
}

template <class T>
static T* PushBackNew(Obj& target, std::unique_ptr<T> value) {
    target.PushBack(value.get());
    return value.release();
}

// Keeps the order of the list, and the array stays with the unique_ptr until the container accepts
// it.
static std::unique_ptr<Array> NumberArray(std::initializer_list<double> values) {
    auto arr = std::make_unique<Array>(values.size());
    for (double v : values)
        arr->PushBack(new Number(v));
    return arr;
}

// The returned name belongs to the dictionary, not the caller. The four forms differ only in
// whether key and value come as text, which is looked up in the table, or as an id.
Name* Obj::PutName(const char* key, const char* name) {
    return PutNew(*this, Name(key), std::make_unique<Name>(name));
}
Name* Obj::PutName(Names::NameId key, const char* name) {
    return PutNew(*this, Name(key), std::make_unique<Name>(name));
}
Name* Obj::PutName(const char* key, Names::NameId name) {
    return PutNew(*this, Name(key), std::make_unique<Name>(name));
}
Name* Obj::PutName(Names::NameId key, Names::NameId name) {
    return PutNew(*this, Name(key), std::make_unique<Name>(name));
}
// Stores an empty array first and returns it, so the caller fills it in place and must not delete
// it.
Obj* Obj::PutArray(const char* key) { return PutNew(*this, Name(key), std::make_unique<Array>()); }
Obj* Obj::PutArray(Names::NameId key) {
    return PutNew(*this, Name(key), std::make_unique<Array>());
}
Obj* Obj::PutDict(const char* key) { return PutNew(*this, Name(key), std::make_unique<Dict>()); }
Obj* Obj::PutDict(Names::NameId key) { return PutNew(*this, Name(key), std::make_unique<Dict>()); }
Obj* Obj::PutBool(const char* key, bool value) {
    return PutNew(*this, Name(key), std::make_unique<Bool>(value));
}
Obj* Obj::PutBool(Names::NameId key, bool value) {
    return PutNew(*this, Name(key), std::make_unique<Bool>(value));
}
Obj* Obj::PutNumber(const char* key, double value) {
    return PutNew(*this, Name(key), std::make_unique<Number>(value));
}
Obj* Obj::PutNumber(Names::NameId key, double value) {
    return PutNew(*this, Name(key), std::make_unique<Number>(value));
}
Obj* Obj::PutString(Names::NameId key, const char* text) {
    return PutNew(*this, Name(key), std::make_unique<Str>(text));
}
// The corners are stored as given, without sorting: (10, 20, 0, 5) becomes [10 20 0 5].
Obj* Obj::PutRect(const char* key, double x1, double y1, double x2, double y2) {
    return PutNew(*this, Name(key), NumberArray({x1, y1, x2, y2}));
}
Obj* Obj::PutRect(Names::NameId key, double x1, double y1, double x2, double y2) {
    return PutNew(*this, Name(key), NumberArray({x1, y1, x2, y2}));
}
// Writes the six values in parameter order, so a, b, c, d, h, v become elements 0 to 5.
Obj* Obj::PutMatrix(Names::NameId key, double a, double b, double c, double d, double h,
                    double v) {
    return PutNew(*this, Name(key), NumberArray({a, b, c, d, h, v}));
}
// On an object that is not an array, Insert throws and the new name is destroyed on the way out.
Obj* Obj::InsertName(size_t index, const char* name) {
    return InsertNew(*this, index, std::make_unique<Name>(name));
}
Obj* Obj::InsertArray(size_t index) { return InsertNew(*this, index, std::make_unique<Array>()); }
Obj* Obj::InsertNumber(size_t index, double value) {
    return InsertNew(*this, index, std::make_unique<Number>(value));
}
Obj* Obj::PushBackName(const char* name) {
    return PushBackNew(*this, std::make_unique<Name>(name));
}
Obj* Obj::PushBackName(Names::NameId name) {
    return PushBackNew(*this, std::make_unique<Name>(name));
}
// Like PutArray, returns the empty child already in place, so nested structures can be built from
// the outside in.
Obj* Obj::PushBackArray() { return PushBackNew(*this, std::make_unique<Array>()); }
Obj* Obj::PushBackDict() { return PushBackNew(*this, std::make_unique<Dict>()); }
Obj* Obj::PushBackNumber(double value) {
    return PushBackNew(*this, std::make_unique<Number>(value));
}

} // namespace SDF
} // namespace vqz
