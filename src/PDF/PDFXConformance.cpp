/*
 * Looks up the conformance entry through the trailer's /Info and turns it into text; a null from
 * any step is passed along and ends as an empty text.
 */
#include "PDF/PDFXConformance.h"

#include "SDF/Obj.h"

namespace vqz {
namespace PDF {

SDF::Obj* FindPDFXConformance(SDF::Obj* trailer) {
    SDF::Obj* info = trailer ? trailer->FindObj("Info") : nullptr;
    if (!info || !info->IsDict())
        return nullptr;
    return info->FindObj("GTS_PDFXConformance");
}

UString GetPDFXConformance(SDF::Obj* trailer) { return ObjToUString(FindPDFXConformance(trailer)); }

UString ObjToUString(SDF::Obj* obj) {
    UString text;
    if (obj && obj->IsString())
        obj->GetAsPDFText(text);
    return text;
}

} // namespace PDF
} // namespace vqz
