// The PDF dictionary (type code 5): keys sorted by their text as unsigned
// bytes; values owned unless they are references (Indirect).
#pragma once

#include "SDF/Container.h"

namespace vqz {
namespace SDF {

class Dict final : public Container {
public:
    Dict() = default;
    // Destroys every key and every value that is not a reference.
    ~Dict() override;

    Type GetType() const override { return e_dict; }
    void Accept(ObjVisitor& visitor) override;
    Obj* Clone() const override;
    // "<<", each key and value (a blank between them only before a reference,
    // number, boolean or null), ">>".
    void Write(Filters::FilterWriter& writer) const override;
    // Type code, then the hash of every key and value in key order.
    uint32_t Hash() const override;

    bool IsDict() const override { return true; }
    size_t Size() const override { return m_map.size(); }

    VQZ_SDF_KEEP_KEY_FORMS;
    DictIterator DictBegin() override { return m_map.begin(); }
    DictConstIterator DictBegin() const override { return m_map.begin(); }
    DictIterator DictEnd() override { return m_map.end(); }
    DictConstIterator DictEnd() const override { return m_map.end(); }
    DictIterator Find(const Name& key) override;
    Obj* FindObj(const Name& key) override;
    // FindObj by the key's text, without making a Name of it.
    Obj* FindObjByText(const char* key);
    DictIterator Get(const Name& key) override;
    DictIterator Put(const Name& key, Obj* value) override;
    void Erase(DictIterator pos) override;
    void Erase(const Name& key) override;
    void Replace(DictIterator pos, Obj* value) override;
    DictIterator Rename(const char* old_key, const char* new_key) override;
    DictIterator Rename(DictIterator pos, const char* new_key) override;

    // Takes over the `count` key-value pairs at `pairs` (key, value, key,
    // value, ...; keys are Names, values are not null) of a dictionary being
    // built by a parser (no owner, not part of a document yet), setting the
    // slots to null. A key given more than once keeps its last value, as with
    // Put one pair after the other.
    void AdoptEntries(Obj** pairs, size_t count);

private:
    // The first entry whose key is not below `text`.
    DictIterator LowerBound(const char* text);
    // The entry with this key text, or end.
    DictIterator FindText(const char* text);

    DictMap m_map;
};

class IObjDocument;

// A new empty dictionary added to `doc` as a new indirect object; answers its
// entry (owned by the document).
Indirect* CreateIndirectDict(IObjDocument& doc);

} // namespace SDF
} // namespace vqz
