// Helpers shared by the annotation classes: device colour spaces for
// annotation colours, number arrays, the appearance-characteristics
// dictionary /MK of widgets and screens, and the page an annotation names.
#pragma once

#include <cstddef>
#include <cstdint>

#include "Common/ColorValue.h"
#include "PDF/Color/ColorSpace.h"

namespace vqz {
namespace SDF {
class Obj;
} // namespace SDF

namespace PDF {
namespace annotdetail {

// The device space of an annotation colour of `n` components: 1 DeviceGray,
// 3 DeviceRGB, any other count DeviceCMYK.
ColorSpace CreateDeviceColorSpace(int32_t n);

// Stores the values of `array`'s elements in `buffer`, which has room for
// `capacity` values, and returns how many were stored: a longer array is cut
// at `capacity`. Elements that are not numbers read as 0; anything but an
// array stores nothing.
size_t ReadNumberArray(SDF::Obj* array, double* buffer, size_t capacity);

// The /MK dictionary of an annotation dictionary, put in as a new empty
// dictionary when missing or of another kind. Throws "operation on invalid
// object" when `an_obj` is not a dictionary.
SDF::Obj* GetMKDict(SDF::Obj* an_obj);
// The colour stored under `key` in /MK: four zero components, then the
// values of the array (at most four). Creates /MK when missing.
ColorValue GetMKColor(SDF::Obj* an_obj, const char* key);
// The size of the array stored under `key` in /MK, 0 when it is not an
// array. Creates /MK when missing.
int32_t GetMKColorCompNum(SDF::Obj* an_obj, const char* key);

// Whether /P is a dictionary.
bool HasPageDict(SDF::Obj* annot);
// The quarter turns (0 to 3) of the page that /P names, inherited through
// the page tree; 0 without a page dictionary.
int32_t GetPageRotation(SDF::Obj* annot);

} // namespace annotdetail
} // namespace PDF
} // namespace vqz
