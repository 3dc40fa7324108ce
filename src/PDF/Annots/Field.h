// Form-field operations the document and the rasterizer need.
//
// Erasing a field's widget appearances goes with rebuilding them, which the
// annotation code does and which is not part of the SDK yet: until then it
// reports "not supported yet" and leaves the appearances in place.
#pragma once

#include <cstdint>

namespace vqz {
namespace SDF {
class Obj;
} // namespace SDF

namespace PDF {

class Field {
public:
    enum Type {
        e_button = 0, e_check = 1, e_radio = 2, e_text = 3, e_choice = 4, e_signature = 5,
        e_null = 6
    };

    Field() = default;
    explicit Field(SDF::Obj* dict) : mp_obj(dict) {}

    SDF::Obj* GetSDFObj() const { return mp_obj; }
    // From the inherited /FT and /Ff: Btn with bit 17 a push button, with bit
    // 16 a radio button, else a check box; Tx text, Ch choice, Sig signature,
    // anything else e_null. Throws "Required field attribute (/FT) not found"
    // without /FT.
    Type GetType() const;

    // Removes /AP from every widget of the field.
    static void EraseWidgetAppearances(SDF::Obj* field);

private:
    SDF::Obj* mp_obj = nullptr;
};

namespace acroforms {
// The value of `key` in the field or its nearest ancestor (through /Parent)
// that has it; null when none has it. Throws "Field is not valid." for a
// field that is not a dictionary. Ends on /Parent cycles.
SDF::Obj* FindInheritableAttribute(SDF::Obj* field, const char* key);
} // namespace acroforms

} // namespace PDF
} // namespace vqz
