// The Form XObject dictionary of a field appearance and the test whether an
// appearance still fits its widget.
#include <cmath>

#include "Common/Rect.h"
#include "PDF/Annots/Annot.h"
#include "PDF/Annots/FieldAppearance.h"
#include "SDF/NameIds.h"
#include "SDF/Obj.h"

namespace vqz {
namespace PDF {
namespace acroforms {

// Only the exact values 90, 180 and 270 count as a turn; 450, -90 or 45 read as 0, so callers need
// to handle just four cases.
double GetMKRotation(SDF::Obj* widget) {
    SDF::Obj* mk = widget && widget->IsDict() ? widget->FindObj("MK") : nullptr;
    SDF::Obj* r = mk && mk->IsDict() ? mk->FindObj("R") : nullptr;
    if (!r || !r->IsNumber())
        return 0;
    const double v = r->GetNumber();
    return v == 90 || v == 180 || v == 270 ? v : 0;
}

// Without a usable BBox array there is nothing to compare, so the answer is true, as for a wrong
// size.
bool AppearanceSizeDiffers(SDF::Obj* widget, const Rect& rect) {
    SDF::Obj* ap = widget ? widget->FindObj("AP") : nullptr;
    SDF::Obj* normal = ap && ap->IsDict() ? ap->FindObj("N") : nullptr;
    SDF::Obj* bbox = normal && (normal->IsDict() || normal->IsStream()) ? normal->FindObj("BBox")
                                                                        : nullptr;
    if (!bbox || !bbox->IsArray())
        return true;
    Rect box;
    double v[4] = {0, 0, 0, 0};
    for (size_t i = 0; i < 4 && i < bbox->Size(); ++i) {
        SDF::Obj* n = bbox->GetAt(i);
        v[i] = n && n->IsNumber() ? n->GetNumber() : 0;
    }
    box.Set(v[0], v[1], v[2], v[3]);
    const double r = GetMKRotation(widget);
    // SetupAppearanceXObject stores the box with its sides swapped for quarter turns, so they are
    // swapped back here: a 100 by 20 widget at 90 has a 20 by 100 box, which compares as 100 by
    // 20.
    const bool turned = r == 90 || r == 270;
    const double bw = turned ? box.Height() : box.Width();
    const double bh = turned ? box.Width() : box.Height();
    // Differences up to 0.01 count as equal. The negated form also makes a NaN size count as
    // different.
    return !(std::fabs(bw - rect.Width()) <= 0.01 && std::fabs(bh - rect.Height()) <= 0.01);
}

// Takes the angle from GetMKRotation, as the size test does; both must treat it alike, or a fresh
// appearance would be judged a misfit.
void SetupAppearanceXObject(SDF::Obj* stream, double width, double height, SDF::Obj* widget) {
    const double r = GetMKRotation(widget);
    const double w = width, h = height;
    if (r == 90)
        stream->PutMatrix(SDF::Names::e_Matrix, 0, 1, -1, 0, h, 0);
    else if (r == 180)
        stream->PutMatrix(SDF::Names::e_Matrix, -1, 0, 0, -1, w, h);
    else if (r == 270)
        stream->PutMatrix(SDF::Names::e_Matrix, 0, -1, 1, 0, 0, w);
    else
        stream->PutMatrix(SDF::Names::e_Matrix, 1, 0, 0, 1, 0, 0);
    stream->PutNumber("FormType", 1);
    stream->PutName("Type", "XObject");
    stream->PutName("Subtype", "Form");
    if (r == 90 || r == 270)
        stream->PutRect("BBox", 0, 0, h, w);
    else
        stream->PutRect("BBox", 0, 0, w, h);
}

} // namespace acroforms
} // namespace PDF
} // namespace vqz
