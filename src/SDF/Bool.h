// The PDF boolean object (type code 1).
#pragma once

#include "SDF/Obj.h"

namespace vqz {
namespace SDF {

// Holds a single flag, set at construction and changed later through SetBool alone, which also
// records the object as dirty.
class Bool final : public Obj {
public:
    explicit Bool(bool value) : m_value(value) {}

    Type GetType() const override { return e_bool; }
    void Accept(ObjVisitor& visitor) override;
    // Passes on just the value; the copy does not take over this object's owner.
    Obj* Clone() const override { return new Bool(m_value); }
    void Write(Filters::FilterWriter& writer) const override;
    uint32_t Hash() const override;

    bool IsBool() const override { return true; }
    bool GetBool() const override { return m_value; }
    void SetBool(bool value) override;

private:
    bool m_value;
};

} // namespace SDF
} // namespace vqz
