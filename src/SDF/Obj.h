// The PDF object: one abstract class with one virtual interface for every kind
// of PDF value (null, boolean, number, name, string, dictionary, array, stream)
// and for the indirect object that stands for a numbered object of a document.
//
// Ownership: a container owns its direct elements (dictionary keys and values,
// array items, a stream's dictionary) and destroys them with itself; an
// Indirect inside a container is a reference and is never destroyed by it.
// Operations that put a value into a container take ownership of a direct
// value passed as a raw pointer (unless they throw, in which case it stays the
// caller's). Operations that find or return an element return a borrowed
// pointer. Every direct object inside the tree of an indirect object points at
// that Indirect (its owner), through which it reports its document, object
// number and changes.
//
// Operations that do not apply to a kind throw the illegal-function exception
// ("<Operation>() can't be invoked on Obj of this type.").
//
// Objects are not locked; a tree must not be changed by two threads at once.
// Loading an indirect object takes its document's object-loading lock.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "SDF/NameIds.h"

namespace vqz {
class UString;
namespace Filters {
class Filter;
class FilterWriter;
} // namespace Filters

namespace SDF {

class SDFDoc;
class Name;
class Indirect;
class ObjVisitor;
class Array;
class Dict;

// Orders dictionary keys by their text as unsigned bytes (a prefix first).
struct NameLess {
    using is_transparent = void;
    bool operator()(const Name* a, const Name* b) const;
    bool operator()(const Name* a, const char* b) const;
    bool operator()(const char* a, const Name* b) const;
};

// The entries of a dictionary: key name and value, sorted by key text, one
// array for all (a lookup is a binary search). Adding or erasing an entry
// moves the entries after it: iterators into a dictionary do not outlive a
// change of its keys.
using DictEntry = std::pair<Name*, class Obj*>;
using DictMap = std::vector<DictEntry>;
using DictIterator = DictMap::iterator;
using DictConstIterator = DictMap::const_iterator;

class Obj {
public:
    enum Type {
        e_null = 0,
        e_bool = 1,
        e_number = 2,
        e_name = 3,
        e_string = 4,
        e_dict = 5,
        e_array = 6,
        e_stream = 7,
    };

    Obj() = default;
    Obj(const Obj&) = delete;
    Obj& operator=(const Obj&) = delete;
    virtual ~Obj();

    virtual Type GetType() const = 0;
    // Calls the visitor's Visit overload for this object's class.
    virtual void Accept(ObjVisitor& visitor) = 0;
    // The document the object belongs to (through its owner), or null.
    virtual SDFDoc* GetDoc() const;
    // A deep copy with no owner, owned by the caller. For an Indirect (and a
    // stream, which is never copied) the object itself is shared instead.
    virtual Obj* Clone() const = 0;
    // PDF syntax of the object, without separators around it.
    virtual void Write(Filters::FilterWriter& writer) const = 0;

    // Identity: the same object, or an Indirect and the object it holds.
    virtual bool IsEqual(const Obj* other) const;
    // Deep comparison of values; references compare by what they lead to.
    virtual bool IsEqualValue(const Obj* other) const;

    // The direct object: itself, or for an Indirect its loaded object (loading
    // it when `load` is true, else null while not in memory).
    virtual const Obj* GetDirectObj(bool load = true) const;
    virtual Obj* GetDirectObj(bool load = true);

    virtual bool IsBool() const;
    virtual bool GetBool() const;
    virtual void SetBool(bool value);

    virtual bool IsNumber() const;
    virtual double GetNumber() const;
    virtual void SetNumber(double value);

    virtual bool IsNull() const;

    virtual bool IsString() const;
    // The string's bytes (Size() of them), or null for an empty string.
    virtual const uint8_t* GetBuffer() const;
    virtual void GetAsPDFText(UString& out) const;
    virtual void SetString(const UString& text);
    virtual void SetString(const uint8_t* bytes, size_t length);

    virtual bool IsName() const;
    virtual const char* GetName() const;
    virtual void SetName(const char* text);

    virtual bool IsIndirect() const;

    // Cross-reference data of the enclosing indirect object.
    virtual uint32_t GetObjNum() const;
    virtual uint16_t GetGenNum() const;
    virtual uint64_t GetOffset() const;
    virtual bool IsFree() const;

    virtual void SetMark(bool mark);
    virtual bool IsMarked() const;

    virtual bool IsLoaded() const;
    virtual bool IsContainer() const;
    // Entries of a dictionary or stream, items of an array, bytes of a string,
    // 1 for every other kind.
    virtual size_t Size() const;

    virtual DictIterator DictBegin();
    virtual DictConstIterator DictBegin() const;
    virtual DictIterator DictEnd();
    virtual DictConstIterator DictEnd() const;

    virtual bool IsDict() const;
    // The entry of `key`; DictEnd() when absent or when its value is null or
    // a reference to a free object.
    virtual DictIterator Find(const Name& key);
    // The value of Find's entry, or null.
    virtual Obj* FindObj(const Name& key);
    // The entry of `key` (a null value counts); throws when absent.
    virtual DictIterator Get(const Name& key);
    // Inserts or replaces; takes ownership of a direct value.
    virtual DictIterator Put(const Name& key, Obj* value);
    virtual void Erase(DictIterator pos);
    virtual void Erase(const Name& key);
    // Array: replaces the item at `index`. Dictionary: the entry's value.
    virtual void Replace(size_t index, Obj* value);
    virtual void Replace(DictIterator pos, Obj* value);
    // Renames a key; DictEnd() when the old key is absent or the new exists.
    virtual DictIterator Rename(const char* old_key, const char* new_key);
    virtual DictIterator Rename(DictIterator pos, const char* new_key);

    virtual bool IsArray() const;
    virtual Obj* GetAt(size_t index) const;
    // Inserts before `index` (an index at or past the end appends); takes
    // ownership of a direct value and returns it.
    virtual Obj* Insert(size_t index, Obj* value);
    virtual Obj* PushBack(Obj* value);
    virtual void EraseAt(size_t index);

    virtual bool IsStream() const;
    virtual bool IsNewStream() const;
    virtual uint64_t GetRawStreamLength() const;
    // New input filters owned by the caller.
    virtual std::unique_ptr<Filters::Filter> GetRawStream(bool decrypt) const;
    virtual std::unique_ptr<Filters::Filter> GetDecodedStream(bool skip_last_filter) const;
    virtual std::unique_ptr<Filters::Filter> GetDecodedStream() const;
    // Replaces a stream's data; `chain` encodes it (may be empty).
    virtual void SetStreamData(const uint8_t* data, size_t size,
                               std::unique_ptr<Filters::Filter> chain);

    // Records a change: reaches the enclosing indirect object, which learns
    // which object changed (this one when `changed` is null).
    virtual void SetDirty(bool dirty, Obj* changed = nullptr);
    virtual bool IsDirty() const;

    // xxHash32 of the value (strings all hash alike; references by number).
    virtual uint32_t Hash() const;

    // Key-text and predefined-id forms of the dictionary operations. A key
    // text is looked up among the predefined names first.
    DictIterator Find(const char* key);
    DictIterator Find(Names::NameId key);
    Obj* FindObj(const char* key);
    Obj* FindObj(Names::NameId key);
    DictIterator Get(const char* key);
    DictIterator Get(Names::NameId key);
    DictIterator Put(const char* key, Obj* value);
    DictIterator Put(Names::NameId key, Obj* value);
    void Erase(const char* key);
    void Erase(Names::NameId key);

    // Construction helpers: build a value, put it under the key (or insert or
    // append it) with this object's own operation, return it (borrowed).
    Name* PutName(const char* key, const char* name);
    Name* PutName(Names::NameId key, const char* name);
    Name* PutName(const char* key, Names::NameId name);
    Name* PutName(Names::NameId key, Names::NameId name);
    Obj* PutArray(const char* key);
    Obj* PutArray(Names::NameId key);
    Obj* PutDict(const char* key);
    Obj* PutDict(Names::NameId key);
    Obj* PutBool(const char* key, bool value);
    Obj* PutBool(Names::NameId key, bool value);
    Obj* PutNumber(const char* key, double value);
    Obj* PutNumber(Names::NameId key, double value);
    Obj* PutString(Names::NameId key, const char* text);
    Obj* PutRect(const char* key, double x1, double y1, double x2, double y2);
    Obj* PutRect(Names::NameId key, double x1, double y1, double x2, double y2);
    // The six numbers a, b, c, d, h, v of an affine matrix.
    Obj* PutMatrix(Names::NameId key, double a, double b, double c, double d, double h,
                   double v);
    Obj* InsertName(size_t index, const char* name);
    Obj* InsertArray(size_t index);
    Obj* InsertNumber(size_t index, double value);
    Obj* PushBackName(const char* name);
    Obj* PushBackName(Names::NameId name);
    Obj* PushBackArray();
    Obj* PushBackDict();
    Obj* PushBackNumber(double value);

    // Throws the illegal-function exception for the operation `name`.
    [[noreturn]] static void IllegalFunctionException(const char* name);

    // The Indirect whose tree holds this object, or null.
    Indirect* GetOwner() const { return mp_owner; }
    void SetOwner(Indirect* owner) { mp_owner = owner; }

protected:
    Indirect* mp_owner = nullptr;
};

// A subclass that overrides some of the dictionary operations keeps the key-text
// and id forms of Obj visible with this.
#define VQZ_SDF_KEEP_KEY_FORMS \
    using Obj::DictBegin;      \
    using Obj::DictEnd;        \
    using Obj::Erase;          \
    using Obj::Find;           \
    using Obj::FindObj;        \
    using Obj::Get;            \
    using Obj::Put;            \
    using Obj::Rename;         \
    using Obj::Replace

// The seed of every object hash.
constexpr uint32_t kObjHashSeed = 0x0B3F21C0;

// Deletes an object unless it is a reference (which a container never owns).
void DestroyOwned(Obj* obj);

} // namespace SDF
} // namespace vqz
