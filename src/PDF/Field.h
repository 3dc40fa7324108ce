// Form-field operations the document needs. Erasing a field's widget
// appearances goes with rebuilding them, which the annotation code does and
// which is not part of the SDK yet: until then it reports "not supported
// yet" and leaves the appearances in place.
#pragma once

namespace vqz {
namespace SDF {
class Obj;
} // namespace SDF

namespace PDF {

class Field {
public:
    // Removes /AP from every widget of the field.
    static void EraseWidgetAppearances(SDF::Obj* field);
};

} // namespace PDF
} // namespace vqz
