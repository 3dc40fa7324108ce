// The default RGB profile of the SDK.
#pragma once

#include "Bytes.h"

namespace vqz::ResGen {

// The sRGB IEC61966-2.1 display profile as an ICC version 2.1 file. Its bytes
// depend only on the colour library: the creation date is fixed.
Bytes MakeSrgbProfile();

} // namespace vqz::ResGen
