// The appearance state of a check box or radio button widget.
#include <string>
#include <strings.h>

#include "PDF/Annots/Field.h"
#include "SDF/Obj.h"

namespace vqz {
namespace PDF {

namespace {

// Whether `name` is a state of the widget's normal appearance.
bool IsNormalAppearanceState(SDF::Obj* widget, const char* name) {
    SDF::Obj* ap = widget->FindObj("AP");
    SDF::Obj* normal = ap && ap->IsDict() ? ap->FindObj("N") : nullptr;
    return normal && normal->IsDict() && !normal->IsStream() && normal->FindObj(name);
}

} // namespace

void Field::UpdateButtonState() {
    if (!IsValid())
        return;
    SDF::Obj* value = GetValue();
    if (!value)
        value = GetDefaultValue();
    const bool usable = value && (value->IsName() || value->IsString());
    SDF::Obj* state = mp_obj->FindObj("AS");
    if (state && state->IsName()) {
        const char* name = state->GetName();
        if (strcasecmp(name, "Off") == 0 || IsNormalAppearanceState(mp_obj, name))
            return;
    } else if (!usable) {
        mp_obj->PutName("AS", "Off");
        return;
    }
    if (!value)
        return;
    // A value that names no state (a number, say) shows the button off.
    if (!usable) {
        mp_obj->PutName("AS", "Off");
        return;
    }
    if (value->IsName()) {
        mp_obj->PutName("AS", value->GetName());
    } else {
        const std::string bytes(reinterpret_cast<const char*>(value->GetBuffer()),
                                value->Size());
        mp_obj->PutName("AS", bytes.c_str());
    }
}

} // namespace PDF
} // namespace vqz
