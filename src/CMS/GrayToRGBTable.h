// The default grey-to-RGB transform of the Little CMS engine as a table.
//
// The engine's default grey is a gamma 2.2 profile with a D50 white; its
// default RGB profile is the built-in sRGB one. Building that transform
// makes Little CMS invert the RGB profile's tone curves numerically, which
// costs a process more than drawing a simple page. While both profiles are
// the built-in ones the engine hands out this table instead: the 256 values
// are the ones Little CMS gives for that transform (a test builds it and
// compares), and it is neutral, so each grey byte gives one value for R, G
// and B.
#pragma once

#include <memory>

#include "CMS/ColorTransform.h"

namespace vqz {
namespace CMS {

std::unique_ptr<ColorTransform> CreateBuiltInGrayToRGBTransform();

} // namespace CMS
} // namespace vqz
