// An indirect object: an entry of a document's cross-reference table and the
// object that stands for the object with its number wherever the document
// refers to it. It loads its object on first need (under the document's
// object-loading lock) and forwards every value operation to it.
//
// The document's object table owns its Indirects; an Indirect owns its
// loaded object, but destroying the Indirect does not destroy that object
// (the table destroys loaded objects first).
#pragma once

#include <atomic>

#include "SDF/Obj.h"

namespace vqz {
namespace SDF {

class IObjDocument;

class Indirect final : public Obj {
public:
    // Entry types (the first field of a cross-reference entry).
    enum EntryType : uint8_t { e_free = 0, e_in_use = 1, e_compressed = 2 };

    // `obj` (may be null) is taken over and given this Indirect as owner.
    Indirect(IObjDocument* doc, Obj* obj, uint64_t offset, int32_t obj_num, uint16_t gen_num,
             uint8_t type, bool dirty);
    // Tells the document's cache invalidator that the object is gone.
    ~Indirect() override;

    // The loaded object, loading it first.
    Obj* GetObj() const;
    // With `take_over`: destroys the object held so far, holds `obj` and gives
    // its tree this owner. Without: only stores the pointer.
    void SetObj(Obj* obj, bool take_over);
    void SetObjNum(int32_t obj_num) { m_obj_num = obj_num; }
    void SetOffset(uint64_t offset) { m_offset = offset; }
    void SetGenNum(uint16_t gen_num) { m_gen_num = gen_num; }
    void SetEntryType(uint8_t type) { m_type = type; }
    uint8_t GetField1() const { return m_type; }
    // The third field as stored (the index within an object stream for a
    // compressed entry).
    uint16_t GetField3() const { return m_gen_num; }
    IObjDocument* GetDocObjects() const { return mp_doc; }
    // The classic 20-byte cross-reference line of this entry.
    void WriteXRefEntry(Filters::FilterWriter& writer) const;

    Type GetType() const override;
    void Accept(ObjVisitor& visitor) override;
    SDFDoc* GetDoc() const override;
    Obj* Clone() const override;
    // "<num> <gen> R" (generation 0 for a compressed object).
    void Write(Filters::FilterWriter& writer) const override;
    bool IsEqual(const Obj* other) const override;
    bool IsEqualValue(const Obj* other) const override;
    const Obj* GetDirectObj(bool load = true) const override;
    Obj* GetDirectObj(bool load = true) override;

    bool IsBool() const override;
    bool GetBool() const override;
    void SetBool(bool value) override;
    bool IsNumber() const override;
    double GetNumber() const override;
    void SetNumber(double value) override;
    bool IsNull() const override;
    bool IsString() const override;
    const uint8_t* GetBuffer() const override;
    void GetAsPDFText(UString& out) const override;
    void SetString(const UString& text) override;
    void SetString(const uint8_t* bytes, size_t length) override;
    bool IsName() const override;
    const char* GetName() const override;
    void SetName(const char* text) override;
    bool IsIndirect() const override { return true; }
    uint32_t GetObjNum() const override;
    uint16_t GetGenNum() const override;
    uint64_t GetOffset() const override { return m_offset; }
    bool IsFree() const override { return m_type == e_free; }
    void SetMark(bool mark) override { m_mark = mark; }
    bool IsMarked() const override { return m_mark; }
    bool IsLoaded() const override { return mp_obj.load(std::memory_order_acquire) != nullptr; }
    bool IsContainer() const override;
    size_t Size() const override;

    VQZ_SDF_KEEP_KEY_FORMS;
    using Obj::GetDecodedStream;
    using Obj::SetString;
    DictIterator DictBegin() override;
    DictConstIterator DictBegin() const override;
    DictIterator DictEnd() override;
    DictConstIterator DictEnd() const override;
    bool IsDict() const override;
    DictIterator Find(const Name& key) override;
    Obj* FindObj(const Name& key) override;
    DictIterator Get(const Name& key) override;
    DictIterator Put(const Name& key, Obj* value) override;
    void Erase(DictIterator pos) override;
    void Erase(const Name& key) override;
    void Replace(size_t index, Obj* value) override;
    void Replace(DictIterator pos, Obj* value) override;
    DictIterator Rename(const char* old_key, const char* new_key) override;
    DictIterator Rename(DictIterator pos, const char* new_key) override;
    bool IsArray() const override;
    Obj* GetAt(size_t index) const override;
    Obj* Insert(size_t index, Obj* value) override;
    Obj* PushBack(Obj* value) override;
    void EraseAt(size_t index) override;
    bool IsStream() const override;
    bool IsNewStream() const override;
    uint64_t GetRawStreamLength() const override;
    std::unique_ptr<Filters::Filter> GetRawStream(bool decrypt) const override;
    std::unique_ptr<Filters::Filter> GetDecodedStream(bool skip_last_filter) const override;
    void SetStreamData(const uint8_t* data, size_t size,
                       std::unique_ptr<Filters::Filter> chain) override;

    // Stores the flag; a change (true) is reported to the cache invalidator.
    void SetDirty(bool dirty, Obj* changed = nullptr) override;
    bool IsDirty() const override { return m_dirty; }
    // xxHash32 of the object number alone; never loads.
    uint32_t Hash() const override;

private:
    IObjDocument* mp_doc;
    // The loaded object, or null while not in memory. Changed only under the
    // document's object-loading lock; atomic so that IsLoaded may read it
    // without the lock.
    std::atomic<Obj*> mp_obj;
    uint64_t m_offset;
    int32_t m_obj_num;
    uint16_t m_gen_num;
    uint8_t m_type;
    bool m_dirty;
    bool m_mark = false;
};

// The indirect object that stands for `obj`: `obj` itself when it is one,
// the Indirect whose loaded value it is, or null for an object inside
// another object's tree or of no document.
Obj* IndirectOf(Obj* obj);

// What a container should hold to mean `obj`: its indirect object (a
// reference) when it has one, else a new copy owned by the caller.
Obj* RefOrClone(Obj* obj);

} // namespace SDF
} // namespace vqz
