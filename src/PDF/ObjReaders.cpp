/*
 * Resolves dictionary entries and array elements to their direct objects before reading them, so a
 * reference and the value it names read alike.
 */
#include "PDF/ObjReaders.h"

#include <string_view>

#include "SDF/Obj.h"

namespace vqz {
namespace PDF {

bool IsNameObj(SDF::Obj* obj, const char* name) {
    return obj && obj->IsName() && std::string_view(obj->GetName()) == name;
}

SDF::Obj* DirectEntry(SDF::Obj* dict, const char* key) {
    SDF::Obj* value = dict->FindObj(key);
    return value != nullptr ? value->GetDirectObj() : nullptr;
}

double NumberAt(SDF::Obj* arr, size_t i) { return arr->GetAt(i)->GetDirectObj()->GetNumber(); }

Rect RectFromArray(SDF::Obj* arr) {
    // Resolved before the rectangle is built, so mp_rect holds the array itself and not a
    // reference to it.
    arr = arr->GetDirectObj();
    Rect rect(NumberAt(arr, 0), NumberAt(arr, 1), NumberAt(arr, 2), NumberAt(arr, 3));
    rect.mp_rect = arr;
    return rect;
}

Common::Matrix2D MatrixFromArray(SDF::Obj* arr) {
    arr = arr->GetDirectObj();
    return Common::Matrix2D(NumberAt(arr, 0), NumberAt(arr, 1), NumberAt(arr, 2),
                            NumberAt(arr, 3), NumberAt(arr, 4), NumberAt(arr, 5));
}

} // namespace PDF
} // namespace vqz
