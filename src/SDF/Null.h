// The PDF null object (type code 0).
#pragma once

#include "SDF/Obj.h"

namespace vqz {
namespace SDF {

class Null final : public Obj {
public:
    Type GetType() const override { return e_null; }
    void Accept(ObjVisitor& visitor) override;
    Obj* Clone() const override { return new Null(); }
    void Write(Filters::FilterWriter& writer) const override;
    uint32_t Hash() const override;
    bool IsNull() const override { return true; }
};

} // namespace SDF
} // namespace vqz
