#include "PDF/Annots/DrawnAnnot.h"

#include <exception>

#include "PDF/Annots/Annot.h"
#include "PDF/Annots/TempAnnot.h"
#include "PDF/PDFDoc.h"
#include "SDF/Obj.h"

namespace vqz {
namespace PDF {
namespace Annots {

namespace {

bool IsStream(const SDF::Obj* obj)
{
    return obj && !(obj->IsIndirect() && obj->IsFree()) && obj->IsStream();
}

} // namespace

bool DrawsOnPage(const Annot& annot, bool print_mode)
{
    try {
        if (!annot.IsValid() || annot.GetSDFObj()->FindObj("removed"))
            return false;
        if (annot.GetFlag(Annot::e_hidden))
            return false;
        if (print_mode ? !annot.GetFlag(Annot::e_print) : annot.GetFlag(Annot::e_no_view))
            return false;
        bool states = false;
        SDF::Obj* appearance = annot.GetShownAppearance(&states);
        if (IsStream(appearance))
            return true;
        const Annot::Type type = annot.GetType();
        if (type == Annot::e_Popup || annot.GetFlag(Annot::e_invisible))
            return false;
        // A dictionary of states none of which is shown: no other is made.
        if (states && !appearance)
            return false;
        // A link without an appearance draws its border, if it has one.
        if (type == Annot::e_Link)
            return annot.GetBorderStyle().width > 0;
        PDFDoc scratch;
        Annot copy = CreateTempAnnot(&scratch, annot);
        copy.RefreshAppearance(true);
        return IsStream(copy.GetAppearance());
    } catch (const std::exception&) {
        // An annotation that cannot be read, or for which no appearance can
        // be made, is not drawn.
        return false;
    }
}

} // namespace Annots
} // namespace PDF
} // namespace vqz
