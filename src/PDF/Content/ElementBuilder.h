// Builds the elements of generated content (annotation and widget
// appearances) one at a time, for an element writer to turn into operators:
//
//   ElementBuilder builder;
//   ElementWriter writer;
//   writer.BeginNewStream(doc);
//   Element& box = builder.MakeRect(0, 0, 100, 20);
//   box.SetPathStroke(true);
//   writer.WriteElement(box);
//   writer.WriteElement(builder.MakeTextBegin(font, 12));
//   writer.WriteElement(builder.MakeTextRunForFont(text, font));
//
// The builder holds one element object and reuses it: every Make operation
// first clears what the previous element left (its path, text or image
// data; not its paint marks), fills the element and returns it, ready to be
// written. The element's graphics state carries over, so a font set by one
// operation stays in force for the next ones. AppendArc adds to the current
// path instead of starting a new element.
//
// Text operations need a font (PDF/Font/Font.h); without one in the state a
// text run stays an empty element. Errors of the element, the graphics state
// and the font propagate; the element then holds what was set before.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "Common/UString.h"
#include "PDF/Content/ElementBuilderImpl.h"

namespace vqz {
namespace PDF {

class Font;

struct PointD {
    double x = 0;
    double y = 0;
};

class ElementBuilder {
public:
    // An element over a default graphics state.
    ElementBuilder();
    ~ElementBuilder();
    ElementBuilder(const ElementBuilder&) = delete;
    ElementBuilder& operator=(const ElementBuilder&) = delete;

    // Starts over from a copy of `gs` (a default state when null).
    void Reset(const GStateImpl* gs = nullptr);
    // The element object, for path operations and state of its own.
    ElementBuilderImpl& GetImpl() { return *mp_element; }

    // A text-object start: identity text matrix (marked as set), text
    // positions at the origin. With a font, the state's font and size are
    // set too.
    Element& MakeTextBegin();
    Element& MakeTextBegin(const Font& font, double font_size);
    // A text run of `count` bytes in the current font (after setting the
    // font and size when given).
    Element& MakeTextRun(const uint8_t* bytes, uint32_t count);
    Element& MakeTextRun(const uint8_t* bytes, uint32_t count, const Font& font,
                         double font_size);
    Element& MakeTextRun(const char* text, const Font& font, double font_size);
    // A text run of UTF-16 units written as two bytes each, high byte first.
    Element& MakeUnicodeTextRun(const UString::Unicode* units, uint32_t count);
    Element& MakeUnicodeTextRun(const UString::Unicode* units, uint32_t count, const Font& font,
                                double font_size);
    // A text run of `text` for `font` (the state's font and size are not
    // changed): one byte per character through the font's encoding for a
    // simple font (see SimpleFontEncoder); two
    // bytes per unit otherwise. An empty font throws "Bad font".
    Element& MakeTextRunForFont(const UString& text, const Font& font);

    // A path holding one rectangle.
    Element& MakeRect(double x, double y, double width, double height);
    // A closed path of four Bezier quarters around (cx, cy).
    Element& MakeEllipse(double cx, double cy, double rx, double ry);
    // Adds to the current path a line to the start of the arc of the ellipse
    // inscribed in the box, and the arc's curves; angles in degrees,
    // counter-clockwise for a positive sweep. The path is not closed.
    Element& AppendArc(double x, double y, double width, double height, double start,
                       double sweep);

private:
    // Clears what the previous element left.
    void PrepareNext() { mp_element->PrepareNext(); }
    // Marks the path element complete and visible.
    Element& FinishPath();
    Element& ShowBytes(const uint8_t* bytes, uint32_t count, const Font* font,
                       double font_size);

    std::unique_ptr<ElementBuilderImpl> mp_element;
};

// The Bezier curves of the arc of the ellipse inscribed in the box (x, y,
// width, height) from `start` through `sweep` degrees: the start point, then
// two control points and an end point per curve. The sweep is cut into
// quarter turns; a piece within 0.01 radian of the end takes the rest, so
// 90.5 degrees is one curve and 91 degrees two. A sweep is clamped to one
// full turn (at most four curves, thirteen points). A sweep below 1e-10
// radian, or a value that is not finite, leaves `points` untouched.
void ArcToBezierPoints(double x, double y, double width, double height, double start,
                       double sweep, std::vector<PointD>& points);

} // namespace PDF
} // namespace vqz
