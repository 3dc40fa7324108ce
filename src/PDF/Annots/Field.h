// The handle through which the annotation code reads one interactive form
// field: type and flags, value and default value, choice options, fully
// qualified name, widgets and default appearance.
//
// Field attributes are inherited through the /Parent chain of the field
// tree; lookups walk the chain upwards. The handle does not own the field
// dictionary (the document does); it owns the element builder that holds
// the state parsed from the field's default-appearance string.
//
// A field tree whose /Parent chain comes back to a field met before makes
// the walks that follow the chain to its end (names, widgets) throw "The
// form field tree loops through /Parent"; attribute lookups stop there.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "Common/EnumIDRegistry.h"
#include "Common/UString.h"

namespace vqz {
namespace SDF {
class Obj;
} // namespace SDF

namespace PDF {

class ElementBuilderImpl;
class GState;

class Field {
public:
    enum Type {
        e_button = 0, e_check = 1, e_radio = 2, e_text = 3, e_choice = 4, e_signature = 5,
        e_unknown = 6
    };
    // Bits of /Ff that the appearance code reads.
    enum Flag : uint32_t {
        e_multiline = 0x1000,
        e_password = 0x2000,
        e_radio_flag = 0x8000,
        e_push_button = 0x10000,
        e_combo = 0x20000,
        e_multi_select = 0x200000,
        e_comb = 0x1000000,
    };

    Field();
    explicit Field(SDF::Obj* dict);
    // Copies refer to the same dictionary; the parsed default appearance is
    // not copied (it is parsed again on demand).
    Field(const Field& other);
    Field& operator=(const Field& other);
    ~Field();

    SDF::Obj* GetSDFObj() const { return mp_obj; }
    // Not null, not a free entry, a dictionary, and /FT found on it or an
    // ancestor.
    bool IsValid() const;

    // From the inherited /FT and /Ff: Btn with the push-button bit a push
    // button, else with the radio bit a radio button, else a check box; Tx
    // text, Ch choice, Sig signature, any other name e_unknown. Throws
    // "Required field attribute (/FT) not found" without /FT.
    Type GetType() const;
    // The inherited /Ff, truncated; 0 when missing or not a number.
    uint32_t GetFlags() const;
    bool GetFlag(Flag flag) const { return (GetFlags() & flag) != 0; }

    // The fully qualified name: the /T of the field (inherited) and the /T
    // of each ancestor above the one that held it, joined with ".". Empty
    // when no /T is found.
    UString GetName() const;
    // The inherited /V and /DV, or null.
    SDF::Obj* GetValue() const;
    SDF::Obj* GetDefaultValue() const;
    // The inherited /DR, or null when it is missing or not a dictionary.
    SDF::Obj* GetResources() const;

    // /Opt of the nearest dictionary, from the field upwards, that has its
    // own /T; null when that /Opt is not an array.
    SDF::Obj* GetOptArray() const;
    // The display text of every option: a string option itself, an option
    // pair its second element (when that is a string).
    void GetOptDisplayValues(std::vector<UString>& out) const;
    // The export text of the option pair whose display text is `display`;
    // empty for a plain-string option or no match.
    UString GetOptExportValue(const UString& display) const;
    // The index of the first option whose (display) bytes equal the bytes of
    // the string `value`; -1 when `value` is not a string, `opt` not an
    // array, or nothing matches.
    static int32_t FindOptIndex(SDF::Obj* value, SDF::Obj* opt);
    // The option indices selected in the field of `widget` (by /V, else
    // /DV): one for a string value, one per element for an array (stopping
    // when there are no options); empty otherwise. Unmatched values give -1.
    static std::vector<int32_t> GetSelectedOptions(SDF::Obj* widget);

    // The widget dictionaries of the field: the field itself first when it
    // is merged with its widget, then the kids (of the field, or of its
    // parent for a widget without /T) whose qualified name equals the
    // field's, ignoring case. Empty for an invalid field.
    std::vector<SDF::Obj*> GetWidgets() const;
    // Removes /AP from every widget of the field.
    void EraseWidgetAppearances() const;
    static void EraseWidgetAppearances(SDF::Obj* field) { Field(field).EraseWidgetAppearances(); }

    // The inherited /DA, else the form's /DA; null when neither is a string.
    SDF::Obj* GetDA() const;
    // The graphics state set by GetDA (font, size, colours, text state),
    // parsed on first use with the form's /DR and the field's /DR as
    // resources; a fresh state (no font, size 0) without /DA. Syntax errors
    // of the string are thrown.
    GState& GetDAGState();

    // ---- Appearances (FieldAppearance.cpp, FieldButtonState.cpp) ------------
    // Text and choice fields: RefreshTextAppearance; check boxes and radio
    // buttons: UpdateButtonState; other types: nothing. The form's /XFA and
    // the objects' dirty flags are left as they are, so that an incremental
    // save after a form edit still writes them.
    void RefreshAppearance();
    // Rebuilds the normal appearance of the widget around the field's value:
    // what the current appearance draws outside its /Tx marked-content block
    // is kept, the value inside it is written anew. A widget without /Rect
    // is left alone; one whose appearance does not fit its rectangle first
    // gets a fresh one (WriteDefaultAppearance).
    void RefreshTextAppearance();
    // Writes a fresh normal appearance: the /MK background and border and an
    // empty /Tx block; replaces /AP and marks the widget with
    // _folian_default_AP.
    void WriteDefaultAppearance();
    // Brings /AS of a check box or radio button widget in line with the
    // value: an /AS that is Off or names a normal appearance stays; else the
    // value's name (a value that is not a name or string gives /Off).
    void UpdateButtonState();

    // Names of the field types ("Button", "CheckBox", "RadioButton",
    // "TextField", "Choice", "Signature", "Unknown").
    static const SimpleEnumMapper<Type>& TypeNames();

private:
    SDF::Obj* mp_obj = nullptr;
    std::unique_ptr<ElementBuilderImpl> mp_da;
};

namespace acroforms {
// The value of `key` in `*node` or its nearest ancestor (through /Parent)
// that has it, with `*node` set to the dictionary that holds it; null, with
// `*node` unchanged, when none has it. Throws "Field is not valid." for a
// null node. Stops at /Parent cycles and at a fixed depth.
SDF::Obj* FindInheritableAttribute(SDF::Obj** node, const char* key);
// The same without reporting the holder; also throws for a node that is not
// a dictionary.
SDF::Obj* FindInheritableAttribute(SDF::Obj* field, const char* key);
// The /AcroForm dictionary of the document that holds `obj`, or null.
SDF::Obj* GetAcroForm(SDF::Obj* obj);
} // namespace acroforms

} // namespace PDF
} // namespace vqz
