#include "PDF/Annots/Annot.h"

#include <cstring>

#include "Common/ColorValue.h"
#include "Common/Exception.h"
#include "PDF/Color/ColorSpace.h"
#include "SDF/Obj.h"

namespace vqz {
namespace PDF {

namespace {

const char* const kSubtypes[] = {
    "Text",      "Link",           "FreeText", "Line",     "Square",      "Circle",
    "Polygon",   "PolyLine",       "Highlight", "Underline", "Squiggly",  "StrikeOut",
    "Stamp",     "Caret",          "Ink",      "Popup",    "FileAttachment", "Sound",
    "Movie",     "Widget",         "Screen",   "PrinterMark", "TrapNet",  "Watermark",
    "3D",        "Redact",         "Projection", "RichMedia"};

bool IsNumberArray(SDF::Obj* array, size_t n) {
    if (!array || !array->IsArray() || array->Size() < n)
        return false;
    for (size_t i = 0; i < n; ++i) {
        SDF::Obj* item = array->GetAt(i);
        if (!item || !item->IsNumber())
            return false;
    }
    return true;
}

} // namespace

bool Annot::IsValid() const {
    if (!mp_obj)
        return false;
    if (mp_obj->IsIndirect() && mp_obj->IsFree())
        return false;
    return mp_obj->IsDict();
}

void Annot::CheckValid() const {
    VQZ_CHECK(this->IsValid(), "Operation on invalid object");
}

Annot::Type Annot::GetType() const {
    CheckValid();
    SDF::Obj* subtype = mp_obj->FindObj("Subtype");
    if (!subtype || !subtype->IsName())
        return e_Unknown;
    const char* name = subtype->GetName();
    for (size_t i = 0; i < sizeof(kSubtypes) / sizeof(kSubtypes[0]); ++i)
        if (std::strcmp(name, kSubtypes[i]) == 0)
            return static_cast<Type>(i);
    return e_Unknown;
}

bool Annot::GetFlag(int32_t n) const {
    CheckValid();
    VQZ_CHECK(n >= 0 && n <= 9, "Enum value out of range");
    SDF::Obj* flags = mp_obj->FindObj("F");
    if (!flags || !flags->IsNumber())
        return false;
    const double value = flags->GetNumber();
    if (!(value >= -2147483648.0 && value <= 4294967295.0))
        return false;
    const uint32_t bits = value < 0 ? static_cast<uint32_t>(static_cast<int32_t>(value))
                                    : static_cast<uint32_t>(value);
    return (bits >> n) & 1u;
}

Rect Annot::GetRect() const {
    CheckValid();
    SDF::Obj* array = mp_obj->FindObj("Rect");
    if (!array || !array->IsArray() || array->Size() != 4 || !IsNumberArray(array, 4))
        return Rect(-1, -1, -1, -1);
    Rect r(array->GetAt(0)->GetNumber(), array->GetAt(1)->GetNumber(),
           array->GetAt(2)->GetNumber(), array->GetAt(3)->GetNumber());
    r.Normalize();
    r.mp_rect = array;
    return r;
}

SDF::Obj* Annot::GetAppearance() const {
    CheckValid();
    SDF::Obj* ap = mp_obj->FindObj("AP");
    if (!ap || !ap->IsDict())
        return nullptr;
    SDF::Obj* normal = ap->FindObj("N");
    if (!normal)
        return nullptr;
    if (normal->IsDict()) {
        SDF::Obj* state = mp_obj->FindObj("AS");
        if (!state || !state->IsName())
            return nullptr;
        return normal->FindObj(state->GetName());
    }
    return normal;
}

BorderStyle Annot::GetBorderStyle() const {
    CheckValid();
    BorderStyle style;
    if (SDF::Obj* bs = mp_obj->FindObj("BS"); bs && bs->IsDict()) {
        SDF::Obj* w = bs->FindObj("W");
        style.width = w && w->IsNumber() ? w->GetNumber() : 1;
        if (SDF::Obj* s = bs->FindObj("S"); s && s->IsName()) {
            switch (s->GetName()[0]) {
            case 'D': style.kind = BorderStyle::e_dashed; break;
            case 'B': style.kind = BorderStyle::e_beveled; break;
            case 'I': style.kind = BorderStyle::e_inset; break;
            case 'U': style.kind = BorderStyle::e_underline; break;
            default: break;
            }
        }
        if (SDF::Obj* d = bs->FindObj("D"); d && d->IsArray())
            for (size_t i = 0; i < d->Size(); ++i)
                if (SDF::Obj* item = d->GetAt(i); item && item->IsNumber())
                    style.dash.push_back(item->GetNumber());
        return style;
    }
    if (SDF::Obj* border = mp_obj->FindObj("Border"); IsNumberArray(border, 3)) {
        style.width = border->GetAt(2)->GetNumber();
        if (border->Size() > 3)
            if (SDF::Obj* d = border->GetAt(3); d && d->IsArray()) {
                for (size_t i = 0; i < d->Size(); ++i)
                    if (SDF::Obj* item = d->GetAt(i); item && item->IsNumber())
                        style.dash.push_back(item->GetNumber());
                if (!style.dash.empty())
                    style.kind = BorderStyle::e_dashed;
            }
    }
    return style;
}

void Annot::GetColorAsRGB(double rgb[3]) const {
    CheckValid();
    rgb[0] = rgb[1] = rgb[2] = 0;
    SDF::Obj* c = mp_obj->FindObj("C");
    if (!c || !c->IsArray())
        return;
    const size_t n = c->Size();
    if ((n != 1 && n != 3 && n != 4) || !IsNumberArray(c, n))
        return;
    ColorValue in;
    in.Resize(static_cast<int32_t>(n));
    for (size_t i = 0; i < n; ++i)
        in[i] = c->GetAt(i)->GetNumber();
    const ColorSpace cs = n == 1   ? ColorSpace::CreateDeviceGray()
                          : n == 3 ? ColorSpace::CreateDeviceRGB()
                                   : ColorSpace::CreateDeviceCMYK();
    ColorValue out;
    cs.Convert2RGB(in, out);
    for (int i = 0; i < 3; ++i)
        rgb[i] = out[i];
}

void Annot::RefreshAppearance(bool force) {
    CheckValid();
    RefreshAppearance(mp_obj, force);
}

void Annot::RefreshAppearance(SDF::Obj*, bool) {
    VQZ_THROW("Refreshing annotation appearances is not supported yet");
}

} // namespace PDF
} // namespace vqz
