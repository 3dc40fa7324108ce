/*
 * Reads and writes the entries of an annotation dictionary through a handle whose only state is a
 * pointer, so each call looks the entries up afresh. The getters check the handle first and answer
 * a default when an entry is missing or of the wrong kind. A refresh takes another path: the
 * /Subtype name becomes a type code, the factory builds an object of the matching class over the
 * same dictionary, and its virtual methods do the rebuilding. The base versions of those methods
 * do nothing or only change /Rect.
 */
#include "PDF/Annots/Annot.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Common/Exception.h"
#include "PDF/Annots/AnnotDetail.h"
#include "PDF/Annots/AnnotFactory.h"
#include "PDF/Annots/AnnotNames.h"
#include "PDF/Page.h"
#include "SDF/Name.h"
#include "SDF/Obj.h"

namespace vqz {
namespace PDF {

namespace {

// Looks at the first n elements only, so a longer array passes too. A caller that needs an exact
// length has to test Size() itself, as GetRect does.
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

// A number truncated toward zero into an int; 0 for NaN, the nearest end of
// the range for values outside it.
int32_t TruncatedInt(double value) {
    // Tested first because std::clamp lets NaN through, and converting NaN to an integer is
    // undefined.
    if (std::isnan(value))
        return 0;
    return static_cast<int32_t>(std::clamp(value, -2147483648.0, 2147483647.0));
}

// The numbers of a dash array.
std::vector<double> ReadDash(SDF::Obj* array) {
    std::vector<double> dash(array->Size());
    // The vector starts at the array's full size and is then cut to the count that ReadNumberArray
    // returns.
    dash.resize(annotdetail::ReadNumberArray(array, dash.data(), dash.size()));
    return dash;
}

void PutNumbers(SDF::Obj* array, const std::vector<double>& values) {
    for (double v : values)
        array->PushBackNumber(v);
}

// Indexed by BorderStyle::kind in SetBorderStyle, so the order has to follow that enumeration.
const char kBorderLetters[] = {'S', 'D', 'B', 'I', 'U'};

} // namespace

Annot::~Annot() = default;

bool Annot::IsValid() const {
    if (!mp_obj)
        return false;
    // The object may have been freed while this handle still points at it, so a non-null pointer
    // alone is not enough.
    if (mp_obj->IsIndirect() && mp_obj->IsFree())
        return false;
    return mp_obj->IsDict();
}

// ---- Overridable operations ----------------------------------------------------

void Annot::ForceRefresh() {}

void Annot::RefreshAppearanceImpl() {}

void Annot::ChangeRectImpl(const Rect& rect) { SetRect(rect); }

void Annot::IncludeRect(const Rect& rect) {
    const Rect old = GetRect();
    // Takes the outer corners of both rectangles: (0, 0, 10, 10) with (5, 5, 20, 8) gives (0, 0,
    // 20, 10). The approximate comparison below keeps tiny differences from rewriting /Rect.
    const Rect grown(std::min(old.x1, rect.x1), std::min(old.y1, rect.y1),
                     std::max(old.x2, rect.x2), std::max(old.y2, rect.y2));
    if (!grown.ApproxEqual(old))
        SetRect(grown);
}

void Annot::IncludePoint(double x, double y) {
    Rect r = GetRect();
    // Relies on GetRect having put the lower values in x1 and y1. The point (12, 3) turns (0, 0,
    // 10, 10) into (0, 0, 12, 10).
    r.x2 = std::max(r.x2, x);
    r.y2 = std::max(r.y2, y);
    r.x1 = std::min(r.x1, x);
    r.y1 = std::min(r.y1, y);
    SetRect(r);
}

// ---- Dictionary entries ------------------------------------------------------------

Annot::Type Annot::GetType() const {
    VQZ_CHECK(this->IsValid(), "Operation on invalid object");
    SDF::Obj* subtype = mp_obj->FindObj("Subtype");
    if (!subtype)
        return mp_obj->FindObj("URI") ? e_Link : e_Unknown;
    if (!subtype->IsName())
        return e_Unknown;
    return Annots::AnnotTypeNames().GetType(subtype->GetName());
}

Rect Annot::GetRect() const {
    VQZ_CHECK(this->IsValid(), "Operation on invalid object");
    SDF::Obj* array = mp_obj->FindObj("Rect");
    if (!array || !array->IsArray() || array->Size() != 4 || !IsNumberArray(array, 4))
        return Rect(-1, -1, -1, -1);
    Rect r;
    RectAttach(r, array);
    r.Normalize();
    return r;
}

void Annot::SetRect(const Rect& rect) {
    VQZ_CHECK(this->IsValid(), "Operation on invalid object");
    // The corners may arrive in any order: (10, 20, 0, 5) is stored as 0 5 10 20.
    mp_obj->PutRect("Rect", std::min(rect.x1, rect.x2), std::min(rect.y1, rect.y2),
                    std::max(rect.x1, rect.x2), std::max(rect.y1, rect.y2));
}

bool Annot::GetFlag(int32_t flag) const {
    VQZ_CHECK(this->IsValid(), "Operation on invalid object");
    VQZ_CHECK(flag>=e_invisible && flag<=e_locked_contents, "Enum value out of range");
    SDF::Obj* flags = mp_obj->FindObj("F");
    if (!flags || !flags->IsNumber())
        return false;
    const double value = flags->GetNumber();
    // Written as a negated range test so that NaN fails it as well. The range spans signed and
    // unsigned 32-bit values, as /F may be stored either way.
    if (!(value >= -2147483648.0 && value <= 4294967295.0))
        return false;
    // A negative value goes through int32_t to keep its bit pattern, so -1 has all flags set;
    // converting a negative double straight to unsigned is undefined. For /F 4 only bit 2,
    // e_print, is set.
    const uint32_t bits = value < 0 ? static_cast<uint32_t>(static_cast<int32_t>(value))
                                    : static_cast<uint32_t>(value);
    return (bits >> flag) & 1u;
}

ColorValue Annot::GetColor() const {
    VQZ_CHECK(this->IsValid(), "Operation on invalid object");
    ColorValue color;
    SDF::Obj* c = mp_obj->FindObj("C");
    if (annotdetail::ReadNumberArray(c, color.Data(), ColorValue::kInlineSlots) == 0) {
        // These four values are black when read as CMYK.
        color[0] = color[1] = color[2] = 0;
        color[3] = 1;
    }
    return color;
}

int32_t Annot::GetColorCompNum() const {
    VQZ_CHECK(this->IsValid(), "Operation on invalid object");
    SDF::Obj* c = mp_obj->FindObj("C");
    if (!c || !c->IsArray())
        return 0;
    // A larger size would not fit the return type. The count is not cut to four as in GetColor, so
    // an array of six entries answers 6.
    return static_cast<int32_t>(std::min<size_t>(c->Size(), INT32_MAX));
}

ColorValue Annot::GetColorAsRGB() const {
    VQZ_CHECK(this->IsValid(), "Operation on invalid object");
    ColorValue rgb;
    const int32_t n = GetColorCompNum();
    // Leaves before GetColor, whose four-component fallback would otherwise be converted in a
    // space chosen for zero components.
    if (n == 0)
        return rgb;
    // A colour of two components fills the first two of four CMYK ones.
    const ColorValue color = GetColor();
    annotdetail::CreateDeviceColorSpace(n).Convert2RGB(color, rgb);
    return rgb;
}

Annot::BorderStyle Annot::GetBorderStyle() const {
    VQZ_CHECK(this->IsValid(), "Operation on invalid object");
    BorderStyle style;
    // A /BS dictionary settles the style alone: /Border is not consulted, even for entries that
    // /BS lacks. A missing /W then means width 1, and a name in /S other than the four tested
    // leaves the default kind.
    if (SDF::Obj* bs = mp_obj->FindObj("BS"); bs && bs->IsDict()) {
        SDF::Obj* w = bs->FindObj("W");
        style.width = w && w->IsNumber() ? w->GetNumber() : 1;
        if (SDF::Obj* d = bs->FindObj("D"); d && d->IsArray())
            style.dash = ReadDash(d);
        if (SDF::Obj* s = bs->FindObj("S"); s && s->IsName()) {
            const char* name = s->GetName();
            if (std::strcmp(name, "D") == 0)
                style.kind = BorderStyle::e_dashed;
            else if (std::strcmp(name, "B") == 0)
                style.kind = BorderStyle::e_beveled;
            else if (std::strcmp(name, "I") == 0)
                style.kind = BorderStyle::e_inset;
            else if (std::strcmp(name, "U") == 0)
                style.kind = BorderStyle::e_underline;
        }
        return style;
    }
    SDF::Obj* border = mp_obj->FindObj("Border");
    if (!border || !border->IsArray())
        return style;
    const size_t n = border->Size();
    // Start values for a /Border array with fewer than three elements: no corner radii and width
    // 1. A full array such as [0 0 3 [2 1]] gives width 3 and the dash 2, 1.
    double values[3] = {0, 0, 1};
    annotdetail::ReadNumberArray(border, values, 3);
    style.horizontal_radius = values[0];
    style.vertical_radius = values[1];
    style.width = values[2];
    if (n >= 4) {
        SDF::Obj* d = border->GetAt(3);
        // A fourth element that is not an array sets the width to 0, whatever the third one said:
        // [0 0 2 5] gives width 0.
        if (d && d->IsArray())
            style.dash = ReadDash(d);
        else
            style.width = 0;
    }
    return style;
}

void Annot::SetBorderStyle(const BorderStyle& style) {
    VQZ_CHECK(this->IsValid(), "Operation on invalid object");
    // The same width and dash go into both entries, so a reader of either sees the same line.
    // Width 1 with dash 3, 2 gives /Border [0 0 1 [3 2]], and in /BS a /W of 1 and a /D of [3 2].
    SDF::Obj* border = mp_obj->PutArray("Border");
    PutNumbers(border, {style.horizontal_radius, style.vertical_radius, style.width});
    if (!style.dash.empty())
        PutNumbers(border->PushBackArray(), style.dash);

    SDF::Obj* bs = mp_obj->PutDict("BS");
    bs->PutName("Type", "Border");
    bs->PutNumber("W", style.width);
    const int kind = static_cast<int>(style.kind);
    // A kind outside the table falls back to S instead of indexing past its end. The trailing 0
    // makes the letter a C string for PutName.
    const char letter[2] = {kind >= 0 && kind <= 4 ? kBorderLetters[kind] : 'S', 0};
    bs->PutName("S", letter);
    if (!style.dash.empty())
        PutNumbers(bs->PutArray("D"), style.dash);
}

SDF::Obj* Annot::GetAppearance() const {
    VQZ_CHECK(this->IsValid(), "Operation on invalid object");
    SDF::Obj* ap = mp_obj->FindObj("AP");
    if (!ap || !ap->IsDict())
        return nullptr;
    SDF::Obj* normal = ap->FindObj("N");
    // Anything but a dictionary has no states to choose from and is returned as it is, null
    // included.
    if (!normal || !normal->IsDict())
        return normal;
    // An /AS entry decides alone: if it is not a name, or names no existing state, the answer is
    // null and the first entry is not tried.
    if (SDF::Obj* state = mp_obj->FindObj("AS")) {
        if (!state->IsName())
            return nullptr;
        return normal->FindObj(state->GetName());
    }
    auto first = normal->DictBegin();
    return first == normal->DictEnd() ? nullptr : first->second;
}

SDF::Obj* Annot::GetShownAppearance(bool* states) const {
    VQZ_CHECK(this->IsValid(), "Operation on invalid object");
    if (states)
        *states = false;
    SDF::Obj* ap = mp_obj->FindObj("AP");
    SDF::Obj* normal = ap && ap->IsDict() ? ap->FindObj("N") : nullptr;
    // Without a dictionary of states there is nothing to choose, so the plain lookup decides and
    // `states` stays false.
    if (!normal || !normal->IsDict() || normal->IsStream())
        return GetAppearance();
    if (states)
        *states = true;
    SDF::Obj* state = mp_obj->FindObj("AS");
    // A state that /AS names and /N holds is shown, and so is a sole state when /AS is absent. All
    // else falls through to /Off: with the states Yes and Off and an /AS of 2, /Off is returned.
    if (state && state->IsName()) {
        if (SDF::Obj* shown = normal->FindObj(state->GetName()))
            return shown;
    } else if (!state && normal->Size() == 1) {
        return normal->DictBegin()->second;
    }
    // A button whose value is another button's state shows itself off.
    return normal->FindObj("Off");
}

void Annot::SetAppearance(SDF::Obj* stream, const char* state) {
    VQZ_CHECK(this->IsValid(), "Operation on invalid object");
    SDF::Obj* ap = mp_obj->FindObj("AP");
    if (!ap || !ap->IsDict())
        ap = mp_obj->PutDict("AP");
    SDF::Obj* normal = ap->FindObj("N");
    // A missing /N starts as a dictionary so that a state can be stored in it. When no state is
    // given, the stream takes its place right away.
    if (!normal)
        normal = ap->PutDict("N");
    // In the other branch the stream replaces /N as a whole, including any states it held.
    if (state && normal->IsDict())
        normal->Put(state, stream);
    else
        ap->Put("N", stream);
}

const char* Annot::GetActiveAppearanceState() const {
    VQZ_CHECK(this->IsValid(), "Operation on invalid object");
    SDF::Obj* state = mp_obj->FindObj("AS");
    return state && state->IsName() ? state->GetName() : nullptr;
}

UString Annot::GetContents() const {
    VQZ_CHECK(this->IsValid(), "Operation on invalid object");
    SDF::Obj* owner = mp_obj;
    // The parent's own /Contents: a chain of popups is not followed further.
    if (GetType() == e_Popup) {
        // The temporary handle lets IsValid cover a missing, freed or non-dictionary /Parent. In
        // those cases the popup's own /Contents is read.
        if (Annot parent(mp_obj->FindObj("Parent")); parent.IsValid())
            owner = parent.GetSDFObj();
    }
    UString text;
    if (SDF::Obj* contents = owner->FindObj("Contents"); contents && contents->IsString())
        contents->GetAsPDFText(text);
    return text;
}

int32_t Annot::GetRotation() const {
    VQZ_CHECK(this->IsValid(), "Operation on invalid object");
    const Type type = GetType();
    SDF::Obj* value = type == e_Widget || type == e_Screen
                          ? annotdetail::GetMKDict(mp_obj)->FindObj("R")
                          : mp_obj->FindObj("Rotate");
    // The fraction is dropped, not rounded: 89.9 gives 89 and -0.5 gives 0.
    return value && value->IsNumber() ? TruncatedInt(value->GetNumber()) : 0;
}

SDF::Obj* Annot::AddDefaultApp(SDF::Obj* appini, const Rect& bbox) {
    VQZ_CHECK(appini, " Annot::AddDefaultApp(): argument is a 0 pointer.");
    appini->PutName("Subtype", "Form");
    appini->PutNumber("FormType", 1);
    appini->PutName("Type", "XObject");
    appini->PutRect("BBox", bbox.x1, bbox.y1, bbox.x2, bbox.y2);
    return appini;
}

// ---- Typed objects and refresh ------------------------------------------------------

std::unique_ptr<Annot> Annot::CreateTyped(int32_t code, SDF::Obj* dict) {
    // The factory lookup yields something callable for the code, which is then called to build the
    // object over `dict`.
    return Annots::GetAnnotFactory(code)(dict);
}

std::unique_ptr<Annot> Annot::CreateFromSubtypeName(const char* name, SDF::Obj* dict) {
    return CreateTyped(Annots::AnnotTypeNames().GetType(name), dict);
}

void Annot::RefreshAppearance(bool force) { RefreshAppearance(mp_obj, force); }

void Annot::RefreshAppearance(SDF::Obj* annot, bool force) {
    // A temporary plain handle runs the validity check, so a null pointer is turned away before it
    // is used below.
    if (!Annot(annot).IsValid())
        return;
    // Uses Get where the other methods use FindObj, because a missing /Subtype has to raise here,
    // while one of the wrong kind is passed over quietly.
    SDF::Obj* subtype = annot->Get("Subtype")->second;
    if (!subtype || !subtype->IsName())
        return;
    std::unique_ptr<Annot> typed = CreateFromSubtypeName(subtype->GetName(), annot);
    // Has to run before RefreshAppearanceImpl on the same object, since it only prepares the
    // rebuild that the next call carries out. The typed object ends with this function; what it
    // wrote stays in the dictionary.
    if (force)
        typed->ForceRefresh();
    typed->RefreshAppearanceImpl();
}

} // namespace PDF
} // namespace vqz
