// The frame of a form field's appearance stream: the widget background and
// border drawn from /MK, and the Form XObject dictionary that turns the
// appearance with /MK /R.
#pragma once

namespace vqz {
namespace SDF {
class Obj;
} // namespace SDF

namespace PDF {

class ElementWriter;
class Field;
class Rect;

namespace acroforms {

// /MK /R when it is exactly 90, 180 or 270; 0 otherwise.
double GetMKRotation(SDF::Obj* widget);

// Whether the normal appearance does not fit `rect`: true without /AP /N or
// its /BBox; otherwise whether the /BBox (turned by /MK /R) differs from
// the rectangle's size by more than 0.01 in width or height.
bool AppearanceSizeDiffers(SDF::Obj* widget, const Rect& rect);

// Puts /Matrix (turning by /MK /R), /FormType, /Type, /Subtype and /BBox
// into the dictionary of `stream`, for a widget `width` by `height`.
void SetupAppearanceXObject(SDF::Obj* stream, double width, double height, SDF::Obj* widget);

// Writes the /MK background, the border (in every border style, with bevels)
// and a clip to the inside of the border, in the frame turned with /MK /R.
// Nothing without /Rect or /MK.
void WriteWidgetBackground(ElementWriter& writer, Field& field);

} // namespace acroforms
} // namespace PDF
} // namespace vqz
