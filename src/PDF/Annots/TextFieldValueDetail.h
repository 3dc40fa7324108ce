// What the layouts of a field value share: the value writer's frame (font,
// builder, writer, widget size in the turned frame, border width,
// quadding) and small helpers on text runs. Used by the value writer's own
// files only.
#pragma once

#include <cstdint>

#include "Common/Matrix2D.h"
#include "Common/UString.h"
#include "PDF/Font/Font.h"

namespace vqz {
namespace PDF {

class Element;
class ElementBuilder;
class ElementWriter;
class Field;

namespace acroforms {

struct ValueLayout {
    Font font;
    // The builder holds the default-appearance state with the value's font.
    ElementBuilder* builder = nullptr;
    ElementWriter* writer = nullptr;
    // The widget's width and height in the frame turned with /MK /R.
    double width = 0;
    double height = 0;
    // The border width, doubled for beveled and inset borders.
    double border = 0;
    // 0 left, 1 centred, 2 right.
    int32_t quadding = 0;
};

// The advance of a text run (0 when not a number).
double RunWidth(Element& run);
// Sets `m` as the run's text matrix.
void SetTextMatrix(Element& run, const Common::Matrix2D& m);

// The value of a multi-line text field as word-wrapped lines.
void WriteMultiline(const ValueLayout& layout, const UString& text);
// The options of a list box, the selected ones highlighted, scrolled to the
// first selected option.
void WriteListBox(const ValueLayout& layout, Field& field);

} // namespace acroforms
} // namespace PDF
} // namespace vqz
