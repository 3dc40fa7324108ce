// A handle on an annotation dictionary, and the root of the annotation
// classes: one class per subtype that knows how to build its appearance.
//
// The handle does not own the dictionary; the document does. Every operation
// but IsValid and RefreshAppearance throws "Operation on invalid object"
// when the object is null, a free entry or not a dictionary.
//
// Typed objects come from CreateTyped, which asks the annotation factory
// (PDF/Annots/AnnotFactory.h) for the class of the subtype; they are owned
// through std::unique_ptr<Annot> and destroyed through the virtual
// destructor. RefreshAppearance builds the typed object for /Subtype and
// lets it regenerate the normal appearance.
#pragma once

#include <cstdint>
#include <memory>

#include "Common/ColorValue.h"
#include "Common/Rect.h"
#include "Common/UString.h"
#include "PDF/Annots/BorderStyle.h"

namespace vqz {
namespace SDF {
class Obj;
} // namespace SDF

namespace PDF {

class Annot {
public:
    // Positions of the /Subtype names (see AnnotTypeNames).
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
    using BorderStyle = PDF::BorderStyle;

    Annot() = default;
    explicit Annot(SDF::Obj* dict) : mp_obj(dict) {}
    Annot(const Annot&) = default;
    Annot& operator=(const Annot&) = default;
    virtual ~Annot();

    bool IsValid() const;
    SDF::Obj* GetSDFObj() const { return mp_obj; }

    // ---- What the annotation classes override ------------------------------
    // Makes the next refresh rebuild appearances that exist; nothing here.
    virtual void ForceRefresh();
    // Builds the normal appearance; a plain annotation gets none.
    virtual void RefreshAppearanceImpl();
    // Moves the annotation to `rect`; here SetRect.
    virtual void ChangeRectImpl(const Rect& rect);
    // Grows /Rect to the union with `rect`; writes only when it changes.
    virtual void IncludeRect(const Rect& rect);
    // Grows /Rect to contain the point; always writes /Rect.
    virtual void IncludePoint(double x, double y);

    // ---- Dictionary entries ---------------------------------------------------
    // From /Subtype (unknown names e_Unknown); without /Subtype, a dictionary
    // with /URI is a link.
    Type GetType() const;
    // /Rect normalised, remembering its array; (-1, -1, -1, -1) without an
    // array of exactly four numbers.
    Rect GetRect() const;
    // Writes /Rect as a new normalised array.
    void SetRect(const Rect& rect);
    // Bit `flag` (0 to 9) of /F; another value throws "Enum value out of range".
    bool GetFlag(int32_t flag) const;
    // /C: at most four components (a longer array is cut); (0, 0, 0, 1)
    // when /C is missing, not an array or empty. Elements that are not
    // numbers read as 0.
    ColorValue GetColor() const;
    // The number of /C entries; 0 when /C is not an array.
    int32_t GetColorCompNum() const;
    // /C in red, green, blue through the device space of its component count
    // (1 gray, 3 RGB, any other CMYK); three zeros without /C.
    ColorValue GetColorAsRGB() const;
    // From /BS (/W, /S, /D), else from /Border (radii, width, dash); solid,
    // width 1, no dash when neither is there.
    BorderStyle GetBorderStyle() const;
    // Writes both /Border and /BS.
    void SetBorderStyle(const BorderStyle& style);
    // The normal appearance: /AP /N, or its entry named by /AS when /N is a
    // dictionary of states (its first entry without /AS); null when none.
    SDF::Obj* GetAppearance() const;
    // The normal appearance drawn: as GetAppearance, except for a dictionary
    // of states that has none named by /AS, or several and no /AS: then its
    // /Off state, or null. `states` (optional) tells whether /N is such a
    // dictionary, whose missing state is not drawn by anything else.
    SDF::Obj* GetShownAppearance(bool* states = nullptr) const;
    // Stores `stream` as /AP /N, or as /AP /N /<state> when a state is given
    // and /N is a dictionary of states.
    void SetAppearance(SDF::Obj* stream, const char* state = nullptr);
    // The /AS name, or null.
    const char* GetActiveAppearanceState() const;
    // /Contents as text; a popup answers with its parent's contents.
    UString GetContents() const;
    // /MK /R for widgets and screens (creating an empty /MK), else /Rotate;
    // whole degrees, 0 when absent.
    int32_t GetRotation() const;

    // Makes `appini` a Form XObject with the bounding box `bbox` (as given)
    // and returns it.
    static SDF::Obj* AddDefaultApp(SDF::Obj* appini, const Rect& bbox);

    // A new typed object over `dict` for the type code, or for a /Subtype
    // name; codes without a class of their own give a plain Annot.
    static std::unique_ptr<Annot> CreateTyped(int32_t code, SDF::Obj* dict);
    static std::unique_ptr<Annot> CreateFromSubtypeName(const char* name, SDF::Obj* dict);

    // Regenerates the normal appearance through the typed object of
    // /Subtype; with `force` appearances that exist are rebuilt too. Does
    // nothing for an invalid handle or a /Subtype that is not a name;
    // throws when /Subtype is missing.
    void RefreshAppearance(bool force);
    static void RefreshAppearance(SDF::Obj* annot, bool force);

protected:
    SDF::Obj* mp_obj = nullptr;
};

} // namespace PDF
} // namespace vqz
