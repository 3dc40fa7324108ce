// Entries, rectangles and matrices read from PDF objects.
#pragma once

#include <cstddef>

#include "Common/Matrix2D.h"
#include "Common/Rect.h"

namespace vqz {
namespace SDF {
class Obj;
}
namespace PDF {

// True when `obj` is a name object spelling `name`.
bool IsNameObj(SDF::Obj* obj, const char* name);
// The direct value of `key` in the dictionary or stream `dict`, or null.
SDF::Obj* DirectEntry(SDF::Obj* dict, const char* key);
// Element `i` of the array `arr` as a number (a missing element raises the
// array's index error).
double NumberAt(SDF::Obj* arr, size_t i);
// Elements 0 to 3 of `arr` (too few raise the array's index error), with
// the array remembered in the rectangle.
Rect RectFromArray(SDF::Obj* arr);
// Elements 0 to 5 of `arr` as a b c d h v.
Common::Matrix2D MatrixFromArray(SDF::Obj* arr);

} // namespace PDF
} // namespace vqz
