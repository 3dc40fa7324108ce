// The default CMYK-to-RGB transform of the Little CMS engine as a table.
//
// Building the transform from the built-in CMYK profile to the built-in sRGB
// profile makes Little CMS read the press profile and invert the RGB
// profile's tone curves numerically, which costs a process several times
// what drawing a simple page does. While both profiles are the built-in
// ones the engine hands out this transform instead: it interpolates the
// table that the build samples from the same two profiles
// (kDefaultCMYKToRGBTable), as Little CMS interpolates its own: linearly
// along cyan between two tetrahedral interpolations over magenta, yellow
// and black. Its bytes are within one of what Little CMS gives (a test
// builds that transform and compares).
#pragma once

#include <memory>

#include "CMS/ColorTransform.h"

namespace vqz {
namespace CMS {

std::unique_ptr<ColorTransform> CreateBuiltInCMYKToRGBTransform();

} // namespace CMS
} // namespace vqz
