// The document's field-appearance refresh, which regenerates appearances
// through the annotation code.
#include "Common/Exception.h"
#include "PDF/Annots/Annot.h"
#include "PDF/Annots/Field.h"
#include "PDF/PDFDoc.h"
#include "SDF/Obj.h"

namespace vqz {
namespace PDF {

void PDFDoc::RefreshFieldAppearances() { IMPL_VQZ_PDFDocRefreshFieldAppearances(*this); }

namespace {
void RefreshAllFields(PDFDoc& doc, SDF::Obj* form) {
    for (FieldIterator it = doc.GetFieldIterator(); it != doc.FieldEnd(); ++it)
        Annot::RefreshAppearance(*it, false);
    form->PutBool("NeedAppearances", false);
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
    for (FieldIterator it = doc.GetFieldIterator(); it != doc.FieldEnd(); ++it)
        Field::EraseWidgetAppearances(*it);
    try {
        RefreshAllFields(doc, form);
    } catch (const Common::Exception& e) {
        VQZ_THROW("Form field appearances could not be refreshed: %s", e.GetMessage().c_str());
    }
}

} // namespace PDF
} // namespace vqz
