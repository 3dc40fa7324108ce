// How colours reach the layer of a luminosity soft mask's group.
//
// The mask is the luminosity of the group's own colour values, so colours
// drawn there must not pass through the colour-managed transforms that make
// a page look right on a screen or a press: a grey profile's tone curve and
// a print profile's black point and rich black shift every grey (0.5 grey
// became a mask of 104, black one of 4). In a grey group every colour is
// converted to its grey, and that grey is the luminosity; in any other group
// the device colours convert into the layout by the fixed device formulas,
// which the luminosity formulas undo. Calibrated and ICC-based colours keep
// their own conversions.
#pragma once

#include <cstdint>

namespace vqz {
namespace PDF {

class ColorSpace;
class ColorValue;

enum class MaskGroupColors : uint8_t {
    e_managed,  // not in a mask group: the colour spaces' own conversions
    e_device,   // DeviceGray, DeviceRGB and DeviceCMYK by the fixed formulas
    e_gray      // every colour becomes its grey
};

// The rule for the group of a luminosity mask whose group colour space is
// `group` (an empty handle when the group has no /CS): e_gray for a space of
// one component (DeviceGray, CalGray, ICC-based grey), else e_device.
MaskGroupColors MaskGroupColorsFor(const ColorSpace& group);

// Converts `value` of `cs` into the n components of a layout (3: red, green,
// blue; 4: cyan, magenta, yellow, black; each limited to [0, 1]) by `rule`;
// where the rule leaves the colour to its space, by the space's own
// conversion to RGB or CMYK.
void ConvertForMaskGroup(MaskGroupColors rule, const ColorSpace& cs, const ColorValue& value, int n,
                         ColorValue& out);

} // namespace PDF
} // namespace vqz
