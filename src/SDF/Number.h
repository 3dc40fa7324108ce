// The PDF number object (type code 2): one double; integers and reals alike.
#pragma once

#include "SDF/Obj.h"

namespace vqz {
namespace SDF {

class Number final : public Obj {
public:
    explicit Number(double value) : m_value(value) {}

    Type GetType() const override { return e_number; }
    void Accept(ObjVisitor& visitor) override;
    Obj* Clone() const override { return new Number(m_value); }
    // The writer's real-number format: whole values as integers.
    void Write(Filters::FilterWriter& writer) const override;
    uint32_t Hash() const override;

    bool IsNumber() const override { return true; }
    double GetNumber() const override { return m_value; }
    void SetNumber(double value) override;
    // A new value for a number that belongs to no object tree yet (the
    // parser reuses its operands): no change is recorded.
    void Reset(double value) { m_value = value; }

private:
    double m_value;
};

} // namespace SDF
} // namespace vqz
