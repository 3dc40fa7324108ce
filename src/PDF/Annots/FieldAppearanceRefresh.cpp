// The document's field-appearance refresh, which regenerates appearances
// through the annotation code.
//
// When a first pass over the form's leaves fails, the appearances of every
// widget are set aside and a second pass rebuilds them all. Should that fail
// too, the appearances set aside are put back: a form is never left with
// fewer appearances than it had.
#include <set>
#include <vector>

#include "Common/Exception.h"
#include "PDF/Annots/Annot.h"
#include "PDF/Annots/Field.h"
#include "PDF/PDFDoc.h"
#include "SDF/Obj.h"

namespace vqz {
namespace PDF {

void PDFDoc::RefreshFieldAppearances() { IMPL_VQZ_PDFDocRefreshFieldAppearances(*this); }

namespace {

// Where a widget's /AP waits while its appearance is rebuilt.
constexpr const char* kSetAsideKey = "__folian_previous_AP";

void RefreshAllFields(PDFDoc& doc, SDF::Obj* form) {
    for (FieldIterator it = doc.GetFieldIterator(); it != doc.FieldEnd(); ++it) {
        // A field without a widget has no appearance to build.
        if ((*it)->IsDict() && (*it)->FindObj("Subtype"))
            Annot::RefreshAppearance(*it, false);
    }
    form->PutBool("NeedAppearances", false);
}

// Moves the /AP of every widget of every field under kSetAsideKey and lists
// the widgets it moved.
void SetAsideAppearances(PDFDoc& doc, std::vector<SDF::Obj*>& moved) {
    std::set<const SDF::Obj*> done;
    for (FieldIterator it = doc.GetFieldIterator(); it != doc.FieldEnd(); ++it) {
        // The siblings of a widget usually share its field: each is listed once.
        if (done.count((*it)->GetDirectObj()))
            continue;
        for (SDF::Obj* widget : Field(*it).GetWidgets()) {
            if (!done.insert(widget->GetDirectObj()).second || !widget->FindObj("AP"))
                continue;
            widget->Erase(kSetAsideKey);
            widget->Rename("AP", kSetAsideKey);
            moved.push_back(widget);
        }
    }
}

} // namespace

void IMPL_VQZ_PDFDocRefreshFieldAppearances(PDFDoc& doc) {
    SDF::Obj* form = doc.GetAcroForm();
    if (!form)
        return;
    SDF::Obj* need = form->FindObj("NeedAppearances");
    if (!need || !need->IsBool() || !need->GetBool())
        return;
    try {
        RefreshAllFields(doc, form);
        return;
    } catch (const std::exception&) {
        // Rebuilt below from erased appearances.
    }
    std::vector<SDF::Obj*> moved;
    auto put_back = [&moved] {
        for (SDF::Obj* widget : moved) {
            widget->Erase("AP");
            widget->Rename(kSetAsideKey, "AP");
        }
    };
    try {
        SetAsideAppearances(doc, moved);
        RefreshAllFields(doc, form);
    } catch (const Common::Exception& e) {
        put_back();
        VQZ_THROW("Form field appearances could not be refreshed: %s", e.GetMessage().c_str());
    } catch (...) {
        put_back();
        throw;
    }
    for (SDF::Obj* widget : moved)
        widget->Erase(kSetAsideKey);
}

} // namespace PDF
} // namespace vqz
