// The PDF array (type code 6): items owned unless they are references.
#pragma once

#include <vector>

#include "SDF/Container.h"

namespace vqz {
namespace SDF {

class Array final : public Container {
public:
    Array() = default;
    explicit Array(size_t capacity) { m_items.reserve(capacity); }
    // Destroys every item that is not a reference.
    ~Array() override;

    Type GetType() const override { return e_array; }
    void Accept(ObjVisitor& visitor) override;
    Obj* Clone() const override;
    // "[", the items separated by blanks (a line feed after every 50th), "]".
    void Write(Filters::FilterWriter& writer) const override;
    // Type code, then the hash of every item in order.
    uint32_t Hash() const override;

    bool IsArray() const override { return true; }
    size_t Size() const override { return m_items.size(); }

    using Obj::Replace;
    Obj* GetAt(size_t index) const override;
    Obj* Insert(size_t index, Obj* value) override;
    Obj* PushBack(Obj* value) override;
    void EraseAt(size_t index) override;
    void Replace(size_t index, Obj* value) override;
    // Inserts at index 0.
    virtual Obj* PushFront(Obj* value);

private:
    size_t size() const { return m_items.size(); }

    std::vector<Obj*> m_items;
};

} // namespace SDF
} // namespace vqz
