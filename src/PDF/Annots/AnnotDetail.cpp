/*
 * Reads annotation dictionaries leniently: a missing or mistyped entry mostly becomes a zero or a
 * fresh dictionary. Both colour readers go through GetMKDict, so merely asking for a colour can
 * modify the document.
 */
#include "PDF/Annots/AnnotDetail.h"

#include <algorithm>

#include "Common/Exception.h"
#include "PDF/Page.h"
#include "SDF/Obj.h"

namespace vqz {
namespace PDF {
namespace annotdetail {

ColorSpace CreateDeviceColorSpace(int32_t n) {
    if (n == 1)
        return ColorSpace::CreateDeviceGray();
    if (n == 3)
        return ColorSpace::CreateDeviceRGB();
    return ColorSpace::CreateDeviceCMYK();
}

size_t ReadNumberArray(SDF::Obj* array, double* buffer, size_t capacity) {
    if (!array || !array->IsArray())
        return 0;
    const size_t n = std::min(array->Size(), capacity);
    for (size_t i = 0; i < n; ++i) {
        SDF::Obj* item = array->GetAt(i);
        // A non-number still takes its slot, so later values keep their positions: [0.2 /X 0.4]
        // stores 0.2, 0, 0.4 and returns 3.
        buffer[i] = item && item->IsNumber() ? item->GetNumber() : 0.0;
    }
    return n;
}

SDF::Obj* GetMKDict(SDF::Obj* an_obj) {
    VQZ_CHECK(an_obj && an_obj->IsDict(), "operation on invalid object");
    SDF::Obj* mk = an_obj->FindObj("MK");
    if (mk && mk->IsDict())
        return mk;
    mk = an_obj->PutDict("MK");
    VQZ_CHECK(mk && mk->IsDict(), "could not create a field inside annotation dictionary");
    return mk;
}

ColorValue GetMKColor(SDF::Obj* an_obj, const char* key) {
    ColorValue color;
    // ReadNumberArray leaves slots past the array's end untouched, so they are cleared first:
    // [0.5] gives 0.5, 0, 0, 0.
    for (int32_t i = 0; i < ColorValue::kInlineSlots; ++i)
        color[i] = 0;
    ReadNumberArray(GetMKDict(an_obj)->FindObj(key), color.Data(), ColorValue::kInlineSlots);
    return color;
}

int32_t GetMKColorCompNum(SDF::Obj* an_obj, const char* key) {
    SDF::Obj* entry = GetMKDict(an_obj)->FindObj(key);
    if (!entry || !entry->IsArray())
        return 0;
    // Unlike GetMKColor this does not stop at four: five entries return 5, which
    // CreateDeviceColorSpace maps to CMYK.
    return static_cast<int32_t>(std::min<size_t>(entry->Size(), INT32_MAX));
}

bool HasPageDict(SDF::Obj* annot) {
    SDF::Obj* page = annot && annot->IsDict() ? annot->FindObj("P") : nullptr;
    return page && page->IsDict();
}

int32_t GetPageRotation(SDF::Obj* annot) {
    if (!HasPageDict(annot))
        return 0;
    return static_cast<int32_t>(IMPL_VQZ_PageGetRotation(annot->FindObj("P")));
}

} // namespace annotdetail
} // namespace PDF
} // namespace vqz
