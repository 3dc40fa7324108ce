/*
 * Reads a form field through its dictionary. Type, flags, values, resources and names come from
 * acroforms::FindInheritableAttribute, which climbs /Parent until it meets the key, so an entry
 * may sit on an ancestor. The widget search compares qualified names built by repeating that
 * climb, while options use a separate walk that stops at the nearest dictionary with its own /T.
 * The parsed default appearance in mp_da is the one result a handle keeps between calls; the
 * getters read the dictionary anew each time.
 */
#include "PDF/Annots/Field.h"

#include <cstring>
#include <set>

#include "Common/Exception.h"
#include "PDF/Annots/DAParser.h"
#include "PDF/Annots/Widget.h"
#include "PDF/Content/ElementBuilderImpl.h"
#include "PDF/Content/GStateImpl.h"
#include "SDF/Obj.h"
#include "SDF/SDFDoc.h"
#include "SDF/SDFDocImpl.h"

namespace vqz {
namespace PDF {

namespace {

// Longest /Parent chain followed; deeper chains are treated as ending there.
constexpr int kMaxFieldDepth = 1024;

// Null and non-string objects both give an empty string, so a caller that must tell "missing" from
// "empty" has to test the object itself.
UString Text(SDF::Obj* obj) {
    UString text;
    if (obj && obj->IsString())
        obj->GetAsPDFText(text);
    return text;
}

SDF::Obj* AsDict(SDF::Obj* obj) { return obj && obj->IsDict() ? obj : nullptr; }


// The element of an option that is compared with values and shown: a string
// option itself, the second element of an option pair; null otherwise.
SDF::Obj* DisplayElement(SDF::Obj* option) {
    if (!option)
        return nullptr;
    if (option->IsString())
        return option;
    if (option->IsArray() && option->Size() >= 2) {
        SDF::Obj* display = option->GetAt(1);
        return display && display->IsString() ? display : nullptr;
    }
    return nullptr;
}

} // namespace

// The constructors and the destructor are defined here because the header only forward-declares
// ElementBuilderImpl, and the unique_ptr member needs the complete type to delete it. Nothing is
// checked on construction; IsValid is the test to make before use.
Field::Field() = default;
Field::Field(SDF::Obj* dict) : mp_obj(dict) {}
Field::Field(const Field& other) : mp_obj(other.mp_obj) {}
Field& Field::operator=(const Field& other) {
    if (this != &other) {
        mp_obj = other.mp_obj;
        // The cached state belongs to the former dictionary; dropping it makes GetDAGState parse
        // the new one. A GState reference obtained earlier from this handle dies here.
        mp_da.reset();
    }
    return *this;
}
Field::~Field() = default;

bool Field::IsValid() const {
    // These tests have to come before the /FT lookup, which throws for a null or non-dictionary
    // object where this method should return false.
    if (!mp_obj || mp_obj->IsFree() || !mp_obj->IsDict())
        return false;
    return acroforms::FindInheritableAttribute(mp_obj, "FT") != nullptr;
}

// ---- Type and flags ---------------------------------------------------------------------

Field::Type Field::GetType() const {
    SDF::Obj* o = acroforms::FindInheritableAttribute(mp_obj, "FT");
    VQZ_CHECK(o != NULL, "Required field attribute (/FT) not found");
    if (!o->IsName())
        return e_unknown;
    const char* name = o->GetName();
    if (std::strcmp(name, "Btn") == 0) {
        // Push button is tested first, so it wins when both bits are set: 0x18000 gives e_button,
        // 0x8000 alone e_radio, 0 e_check.
        const uint32_t flags = GetFlags();
        if (flags & e_push_button)
            return e_button;
        if (flags & e_radio_flag)
            return e_radio;
        return e_check;
    }
    if (std::strcmp(name, "Tx") == 0)
        return e_text;
    if (std::strcmp(name, "Ch") == 0)
        return e_choice;
    if (std::strcmp(name, "Sig") == 0)
        return e_signature;
    return e_unknown;
}

uint32_t Field::GetFlags() const {
    SDF::Obj* ff = acroforms::FindInheritableAttribute(mp_obj, "Ff");
    if (!ff || !ff->IsNumber())
        return 0;
    const double v = ff->GetNumber();
    // The condition is negated so that NaN fails it too. Converting a double outside the integer's
    // range is undefined, hence the test before the casts.
    if (!(v >= -2147483648.0 && v <= 4294967295.0))
        return 0;
    // Negative numbers go through int32_t to keep their bit pattern: -1 becomes 0xFFFFFFFF.
    return v < 0 ? static_cast<uint32_t>(static_cast<int32_t>(v)) : static_cast<uint32_t>(v);
}

// ---- Names and values -------------------------------------------------------------------

UString Field::GetName() const {
    SDF::Obj* node = mp_obj;
    // The lookup moves `node` to the dictionary holding /T, and the climb goes on from that
    // dictionary's parent. A widget without /T below "city" below "address" therefore gives
    // "address.city", with no segment for the widget.
    SDF::Obj* t = acroforms::FindInheritableAttribute(&node, "T");
    if (!t)
        return UString();
    UString name = Text(t);
    std::set<const SDF::Obj*> seen{node->GetDirectObj()};
    const UString dot(static_cast<UString::Unicode>('.'));
    for (int depth = 0; depth < kMaxFieldDepth; ++depth) {
        node = AsDict(node->FindObj("Parent"));
        if (!node)
            break;
        t = acroforms::FindInheritableAttribute(&node, "T");
        if (!t)
            break;
        // The inner lookup stops quietly at a cycle, but this outer loop would meet the same
        // holders again and repeat their names up to the depth limit.
        VQZ_CHECK(seen.insert(node->GetDirectObj()).second,
                  "The form field tree loops through /Parent");
        name = Text(t) + dot + name;
    }
    return name;
}

SDF::Obj* Field::GetValue() const { return acroforms::FindInheritableAttribute(mp_obj, "V"); }

SDF::Obj* Field::GetDefaultValue() const {
    return acroforms::FindInheritableAttribute(mp_obj, "DV");
}

SDF::Obj* Field::GetResources() const {
    return AsDict(acroforms::FindInheritableAttribute(mp_obj, "DR"));
}

// ---- Options ----------------------------------------------------------------------------

SDF::Obj* Field::GetOptArray() const {
    SDF::Obj* node = AsDict(mp_obj);
    for (int depth = 0; node && depth < kMaxFieldDepth; ++depth) {
        // The first dictionary with a /T settles the search, even if it has no /Opt: unlike the
        // inherited attributes, options of a field further up are not taken over.
        if (node->FindObj("T")) {
            SDF::Obj* opt = node->FindObj("Opt");
            return opt && opt->IsArray() ? opt : nullptr;
        }
        node = AsDict(node->FindObj("Parent"));
    }
    return nullptr;
}

void Field::GetOptDisplayValues(std::vector<UString>& out) const {
    SDF::Obj* opt = GetOptArray();
    if (!opt)
        return;
    // Options without display text are skipped, so positions in `out` can differ from /Opt
    // indices: with a malformed second option, the third one lands at position 1. Results are
    // appended; `out` is not cleared.
    for (size_t i = 0; i < opt->Size(); ++i)
        if (SDF::Obj* display = DisplayElement(opt->GetAt(i)))
            out.push_back(Text(display));
}

UString Field::GetOptExportValue(const UString& display) const {
    SDF::Obj* opt = GetOptArray();
    if (!opt)
        return UString();
    for (size_t i = 0; i < opt->Size(); ++i) {
        SDF::Obj* option = opt->GetAt(i);
        if (!option)
            continue;
        if (option->IsString()) {
            // A matching plain option ends the search, so a later pair with the same display text
            // is not reached.
            if (Text(option) == display)
                return UString();
        } else if (option->IsArray() && option->Size() >= 2) {
            SDF::Obj* shown = option->GetAt(1);
            if (shown && shown->IsString() && Text(shown) == display)
                return Text(option->GetAt(0));
        }
    }
    return UString();
}

int32_t Field::FindOptIndex(SDF::Obj* value, SDF::Obj* opt) {
    if (!value || !value->IsString() || !opt || !opt->IsArray())
        return -1;
    const size_t size = value->Size();
    const uint8_t* bytes = value->GetBuffer();
    // The cap keeps each index within int32_t for the cast below.
    const size_t count = std::min<size_t>(opt->Size(), INT32_MAX);
    for (size_t i = 0; i < count; ++i) {
        SDF::Obj* display = DisplayElement(opt->GetAt(i));
        if (!display || display->Size() != size)
            continue;
        // Raw bytes are compared, not decoded text, so equal text stored in two encodings does not
        // match. Empty strings match by size alone, without touching their buffers.
        if (size == 0 || std::memcmp(display->GetBuffer(), bytes, size) == 0)
            return static_cast<int32_t>(i);
    }
    return -1;
}

std::vector<int32_t> Field::GetSelectedOptions(SDF::Obj* widget) {
    std::vector<int32_t> selected;
    const Annots::Widget handle(widget);
    // An unusable widget yields an empty Field, which the IsValid test turns into an empty result.
    Field field = handle.IsValid() ? handle.GetField() : Field();
    if (!field.IsValid())
        return selected;
    SDF::Obj* value = field.GetValue();
    // /DV counts only when there is no /V at all; a /V of another type gives an empty result
    // instead of falling back.
    if (!value)
        value = field.GetDefaultValue();
    if (!value)
        return selected;
    SDF::Obj* opt = field.GetOptArray();
    if (value->IsString()) {
        selected.push_back(FindOptIndex(value, opt));
    } else if (value->IsArray()) {
        // With options a and b, the array [b x] gives {1, -1}. Without options an array gives
        // nothing, whereas a single string still gives {-1}.
        for (size_t i = 0; i < value->Size() && opt; ++i)
            selected.push_back(FindOptIndex(value->GetAt(i), opt));
    }
    return selected;
}

// ---- Widgets ----------------------------------------------------------------------------

std::vector<SDF::Obj*> Field::GetWidgets() const {
    std::vector<SDF::Obj*> widgets;
    if (!IsValid())
        return widgets;
    SDF::Obj* candidates = nullptr;
    // An own /T marks the dictionary as a field, whose widgets are its kids; without one it is a
    // widget, whose siblings hang below its parent.
    if (mp_obj->FindObj("T")) {
        if (mp_obj->FindObj("Subtype"))
            widgets.push_back(mp_obj);
        candidates = mp_obj->FindObj("Kids");
    } else if (SDF::Obj* parent = AsDict(mp_obj->FindObj("Parent"))) {
        candidates = parent->FindObj("Kids");
    }
    if (!candidates || !candidates->IsArray())
        return widgets;
    UString name = GetName();
    name.ToLower();
    for (size_t i = 0; i < candidates->Size(); ++i) {
        SDF::Obj* kid = AsDict(candidates->GetAt(i));
        if (!kid)
            continue;
        // A kid without /T inherits the field's name and matches. A kid with its own /T is a child
        // field: its name "a.b" differs from "a", so it is left out.
        UString kid_name = Field(kid).GetName();
        if (kid_name.ToLower() == name)
            widgets.push_back(kid);
    }
    return widgets;
}

void Field::EraseWidgetAppearances() const {
    for (SDF::Obj* widget : GetWidgets())
        widget->Erase("AP");
}

// ---- Default appearance -----------------------------------------------------------------

SDF::Obj* Field::GetDA() const {
    SDF::Obj* da = acroforms::FindInheritableAttribute(mp_obj, "DA");
    // The form's /DA is consulted only when the chain has none; an inherited /DA that is not a
    // string ends in null.
    if (!da) {
        SDF::Obj* form = acroforms::GetAcroForm(mp_obj);
        da = form ? form->FindObj("DA") : nullptr;
    }
    return da && da->IsString() ? da : nullptr;
}

GState& Field::GetDAGState() {
    if (!mp_da) {
        // The builder is local until parsing succeeds, so an exception leaves mp_da empty and the
        // next call parses again. Once stored, later changes to /DA or /DR are not noticed by this
        // handle.
        auto element = std::make_unique<ElementBuilderImpl>();
        element->Reset();
        if (SDF::Obj* da = GetDA()) {
            SDF::Obj* form = acroforms::GetAcroForm(mp_obj);
            SDF::Obj* form_resources = form ? AsDict(form->FindObj("DR")) : nullptr;
            SDF::SDFDoc* doc = mp_obj->GetDoc();
            DAParser parser(doc ? &doc->GetImpl() : nullptr);
            parser.Parse(*element, nullptr, da, form_resources, GetResources());
        }
        mp_da = std::move(element);
    }
    return *mp_da->GetGStateImpl();
}

const SimpleEnumMapper<Field::Type>& Field::TypeNames() {
    static const SimpleEnumMapper<Type> mapper({
        {e_button, "Button"},
        {e_check, "CheckBox"},
        {e_radio, "RadioButton"},
        {e_text, "TextField"},
        {e_choice, "Choice"},
        {e_signature, "Signature"},
        {e_unknown, "Unknown"},
    });
    return mapper;
}

namespace acroforms {

SDF::Obj* GetAcroForm(SDF::Obj* obj) {
    SDF::SDFDoc* doc = obj ? obj->GetDoc() : nullptr;
    SDF::Obj* root = doc ? doc->GetImpl().GetRoot() : nullptr;
    return AsDict(root ? root->FindObj("AcroForm") : nullptr);
}

SDF::Obj* FindInheritableAttribute(SDF::Obj** node, const char* key) {
    VQZ_CHECK(node && *node, "Field is not valid.");
    std::set<const SDF::Obj*> seen;
    SDF::Obj* dict = *node;
    for (int depth = 0; dict && dict->IsDict() && depth < kMaxFieldDepth; ++depth) {
        // Recording each dictionary before looking in it ends a cyclic chain after one round, with
        // null as the result.
        if (!seen.insert(dict->GetDirectObj()).second)
            break;
        // The nearest holder wins, so an entry on a kid overrides the same entry on its parent.
        if (SDF::Obj* value = dict->FindObj(key)) {
            *node = dict;
            return value;
        }
        dict = dict->FindObj("Parent");
    }
    return nullptr;
}

SDF::Obj* FindInheritableAttribute(SDF::Obj* field, const char* key) {
    VQZ_CHECK(field && field->IsDict(), "Field is not valid.");
    // `field` is this function's own copy, so the caller's pointer does not move to the holder.
    return FindInheritableAttribute(&field, key);
}

} // namespace acroforms
} // namespace PDF
} // namespace vqz
