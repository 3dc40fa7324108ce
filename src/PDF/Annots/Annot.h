// A handle on an annotation dictionary: its type, flags, rectangle, normal
// appearance, border and colour, as the rasterizer reads them.
//
// The handle does not own the dictionary. Every operation but IsValid throws
// "Operation on invalid object" when the object is null, free or not a
// dictionary.
//
// Building appearance streams belongs to the annotation code, which is not
// part of the SDK yet: until it is, a refresh reports "not supported yet"
// through an exception, so that no caller believes an appearance was rebuilt.
#pragma once

#include <cstdint>

#include "Common/Rect.h"
#include "PDF/Annots/BorderStyle.h"

namespace vqz {
namespace SDF {
class Obj;
} // namespace SDF

namespace PDF {

class Annot {
public:
    enum Type {
        e_Text, e_Link, e_FreeText, e_Line, e_Square, e_Circle, e_Polygon, e_Polyline,
        e_Highlight, e_Underline, e_Squiggly, e_StrikeOut, e_Stamp, e_Caret, e_Ink, e_Popup,
        e_FileAttachment, e_Sound, e_Movie, e_Widget, e_Screen, e_PrinterMark, e_TrapNet,
        e_Watermark, e_3D, e_Redact, e_Projection, e_RichMedia, e_Unknown
    };
    // Bits of /F.
    enum Flag {
        e_invisible = 0, e_hidden = 1, e_print = 2, e_no_zoom = 3, e_no_rotate = 4,
        e_no_view = 5, e_read_only = 6, e_locked = 7, e_toggle_no_view = 8,
        e_locked_contents = 9
    };

    Annot() = default;
    explicit Annot(SDF::Obj* dict) : mp_obj(dict) {}

    bool IsValid() const;
    SDF::Obj* GetSDFObj() const { return mp_obj; }

    // From /Subtype; e_Unknown for any other subtype.
    Type GetType() const;
    // Bit n (0 to 9) of /F; another n throws "Enum value out of range".
    bool GetFlag(int32_t n) const;
    // /Rect normalised; (-1, -1, -1, -1) when missing or not four numbers.
    Rect GetRect() const;
    // /AP /N, or its entry named by /AS when /N is a dictionary of states;
    // null when there is none.
    SDF::Obj* GetAppearance() const;
    // From /BS (/W, /S, /D), else from /Border; solid, width 1, no dashes
    // when neither says more.
    BorderStyle GetBorderStyle() const;
    // /C as red, green, blue in 0..1 (1 gray, 3 RGB or 4 CMYK values);
    // black for any other count.
    void GetColorAsRGB(double rgb[3]) const;
    // Regenerates the appearance streams.
    void RefreshAppearance(bool force);

    // Regenerates the appearance stream of the annotation dictionary (all of
    // them with `force`, else only those that need it).
    static void RefreshAppearance(SDF::Obj* annot, bool force);

private:
    void CheckValid() const;

    SDF::Obj* mp_obj = nullptr;
};

} // namespace PDF
} // namespace vqz
