/*
 * Finds the form field behind a widget, reads the widget's own text and colour entries, and cuts
 * font operators out of default-appearance strings. A refresh resolves the field first, redraws a
 * button's pictures here according to the field type, and ends with the field's own refresh, which
 * runs for every type. A widget without a valid field is left as it is.
 */
#include "PDF/Annots/Widget.h"

#include <cctype>
#include <cstring>

#include "Common/Exception.h"
#include "PDF/Annots/AnnotDetail.h"
#include "SDF/Obj.h"

namespace vqz {
namespace PDF {
namespace Annots {

namespace {

// The cast matters: std::isspace is undefined for the negative values that bytes above 127 have
// where char is signed.
bool IsBlank(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

// The start of the operands of the operator that begins at `op`: at most
// `count` blank-separated tokens before it.
size_t OperandStart(const std::string& s, size_t op, int count) {
    // In "0 12 Tf" with `op` at 4, the first round stops at 2, before "12", and the second at 0.
    // The start of the string ends the walk early when operands are missing.
    size_t pos = op;
    for (int i = 0; i < count; ++i) {
        while (pos > 0 && IsBlank(s[pos - 1]))
            --pos;
        while (pos > 0 && !IsBlank(s[pos - 1]))
            --pos;
    }
    return pos;
}

} // namespace

Field Widget::GetField() const {
    VQZ_CHECK(this->IsValid(), "Operation on invalid object");
    if (acroforms::FindInheritableAttribute(mp_obj, "FT"))
        return Field(mp_obj);
    return Field(mp_obj->FindObj("P"));
}

UString Widget::GetDefaultAppearance() const {
    VQZ_CHECK(this->IsValid(), "Operation on invalid object");
    UString text;
    SDF::Obj* da = mp_obj->FindObj("DA");
    if (da && da->IsString())
        da->GetAsPDFText(text);
    return text;
}

ColorValue Widget::GetBorderColor() const { return annotdetail::GetMKColor(mp_obj, "BC"); }

ColorValue Widget::GetBackgroundColor() const { return annotdetail::GetMKColor(mp_obj, "BG"); }

UString Widget::GetCaption() const {
    UString text;
    SDF::Obj* ca = annotdetail::GetMKDict(mp_obj)->FindObj("CA");
    if (ca && ca->IsString())
        ca->GetAsPDFText(text);
    return text;
}

void Widget::StripFontFromDA(std::string& da) {
    // Every branch that goes round again erases something, so the loop ends. "/Helv 12 Tf 0 g" has
    // `tf` 8, `end` 11 and `slash` 0; the cut leaves " 0 g", and the padding below makes it " 0 g
    // ".
    for (;;) {
        const size_t tf = da.find(" Tf");
        if (tf == std::string::npos)
            break;
        const size_t end = tf + 3;
        // A longer word that merely starts with "Tf" is not the operator and ends the search.
        if (end < da.size() && !IsBlank(da[end]))
            break;
        const size_t slash = da.rfind('/');
        if (slash == std::string::npos) {
            // No font name to cut from: the operator goes with the two
            // operands before it, so every round removes one " Tf".
            const size_t start = OperandStart(da, tf, 2);
            da.erase(start, end - start);
        } else if (slash > tf) {
            da.erase(slash);
        } else {
            da.erase(slash, end - slash);
        }
    }
    if (da.empty())
        return;
    if (!IsBlank(da.back()))
        da.push_back(' ');
    if (!IsBlank(da.front()))
        da.insert(da.begin(), ' ');
}

void Widget::RefreshAppearanceImpl() {
    Field field = GetField();
    if (!field.IsValid())
        return;
    switch (field.GetType()) {
    case Field::e_button:
        RefreshPushButtonAppearance();
        break;
    case Field::e_check:
    case Field::e_radio:
        RefreshCheckAppearance();
        break;
    default:
        break;
    }
    field.RefreshAppearance();
}

} // namespace Annots
} // namespace PDF
} // namespace vqz
