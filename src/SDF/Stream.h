// The PDF stream object (type code 7): its dictionary, owned. The data and
// its reading and writing belong to the file-stream subclass; here the data
// operations report that they are not available.
//
// The dictionary operations act on the stream dictionary; a stream is not a
// dictionary (IsDict is false).
#pragma once

#include "SDF/Container.h"

namespace vqz {
namespace SDF {

class Stream : public Container {
public:
    // Takes ownership of `dict`; a null dictionary is replaced by an empty one.
    explicit Stream(Dict* dict);
    ~Stream() override;

    Type GetType() const override { return e_stream; }
    void Accept(ObjVisitor& visitor) override;
    // A stream is never copied: the copy is the indirect object that holds it
    // (null for a stream that belongs to none).
    Obj* Clone() const override;
    // Writing needs the stream's data source.
    void Write(Filters::FilterWriter& writer) const override;
    // Type code, then the dictionary's hash.
    uint32_t Hash() const override;

    bool IsStream() const override { return true; }
    size_t Size() const override;

    using Obj::DictBegin;
    using Obj::DictEnd;
    using Obj::Erase;
    using Obj::Find;
    using Obj::FindObj;
    using Obj::Get;
    using Obj::Put;
    using Obj::Rename;
    using Obj::Replace;
    DictIterator DictBegin() override;
    DictConstIterator DictBegin() const override;
    DictIterator DictEnd() override;
    DictConstIterator DictEnd() const override;
    DictIterator Find(const Name& key) override;
    Obj* FindObj(const Name& key) override;
    DictIterator Get(const Name& key) override;
    DictIterator Put(const Name& key, Obj* value) override;
    void Erase(DictIterator pos) override;
    void Erase(const Name& key) override;
    void Replace(DictIterator pos, Obj* value) override;
    DictIterator Rename(const char* old_key, const char* new_key) override;
    DictIterator Rename(DictIterator pos, const char* new_key) override;

    Dict* GetStreamDict() const { return mp_dict; }

private:
    Dict* mp_dict;
};

} // namespace SDF
} // namespace vqz
