// The widget annotation of an interactive form field.
#pragma once

namespace vqz {
namespace SDF {
class Obj;
} // namespace SDF

namespace PDF {
namespace Annots {

class Widget {
public:
    explicit Widget(SDF::Obj* dict) : mp_obj(dict) {}

    // The form field of the widget: the widget dictionary itself when /FT is
    // found on it or up its /Parent chain; null otherwise.
    SDF::Obj* GetField() const;

private:
    SDF::Obj* mp_obj = nullptr;
};

} // namespace Annots
} // namespace PDF
} // namespace vqz
