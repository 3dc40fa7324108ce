// The page as the renderer and the content code see it: a handle on a page
// dictionary with its effective boxes, rotation, default matrices, inherited
// attributes and resources.
//
// The work is done by free functions named IMPL_VQZ_Page... that take the page
// dictionary; the handle's methods forward to them. A page does not own its
// dictionary: it is a view into the document, valid while the document lives.
#pragma once

#include <cstdint>

#include "Common/Matrix2D.h"
#include "Common/Rect.h"

namespace vqz {
namespace SDF {
class Obj;
} // namespace SDF

namespace PDF {

class Page {
public:
    enum Box { e_media = 0, e_crop = 1, e_bleed = 2, e_trim = 3, e_art = 4, e_user_crop = 5 };
    // Clockwise quarter turns, as /Rotate counts them.
    enum Rotate { e_0 = 0, e_90 = 1, e_180 = 2, e_270 = 3 };

    Page() = default;
    explicit Page(SDF::Obj* page_dict) : mp_leaf_node(page_dict) {}

    bool IsValid() const;
    SDF::Obj* GetSDFObj() const { return mp_leaf_node; }
    SDF::Obj* GetContents() const;
    SDF::Obj* GetResourceDict() const;
    Rect GetMediaBox() const;
    // False when the page has no /MediaBox of its own or inherited, or one
    // of zero width or height: the media box is then US Letter.
    bool HasUsableMediaBox() const;
    Rect GetBox(Box box) const;
    Rect GetCropBox() const { return GetBox(e_crop); }
    void SetCropBox(const Rect& box);
    Rotate GetRotation() const;
    double GetPageWidth(Box box = e_crop) const;
    double GetPageHeight(Box box = e_crop) const;
    Common::Matrix2D GetDefaultMatrix(bool flip_y = false, Box box = e_crop,
                                      Rotate extra = e_0) const;
    SDF::Obj* FindInheritedAttribute(const char* key) const;

    // Degrees (any integer) to a quarter-turn rotation; values that are not a
    // multiple of 90 give e_0.
    static Rotate DegreeToRotation(int32_t degrees);
    // r0 + r1 in quarter turns; r1 unchanged when r0 is 0 or out of range, or
    // when r1 is out of range.
    static Rotate AddRotations(Rotate r0, Rotate r1);

    bool operator==(const Page& other) const { return mp_leaf_node == other.mp_leaf_node; }

    // The page dictionary (not owned).
    SDF::Obj* mp_leaf_node = nullptr;
};

// Reads elements 0 to 3 of `array` as numbers (corners kept in the stored
// order) and remembers the array; null sets the four numbers to 0 and leaves
// the remembered array as it was. A non-number element throws the object
// layer's number error.
void RectAttach(Rect& rect, SDF::Obj* array);
// A new four-element array x1 y1 x2 y2 (owned by the caller until put into a
// container).
SDF::Obj* RectToArray(const Rect& rect);

bool IMPL_VQZ_PageIsValid(SDF::Obj* page);
// The value of `key` in the page or its nearest ancestor (through /Parent),
// or null. Ends on /Parent cycles and on overly deep chains.
SDF::Obj* IMPL_VQZ_PageFindInheritedAttribute(SDF::Obj* page, const char* key);
SDF::Obj* IMPL_VQZ_PageGetContents(SDF::Obj* page);
SDF::Obj* IMPL_VQZ_PageGetAnnots(SDF::Obj* page);
// The inherited /Resources; throws "Page resources not found." without one.
SDF::Obj* IMPL_VQZ_PageGetResourceDict(SDF::Obj* page);
const char* IMPL_VQZ_PageBoxKey(int32_t box);
// The inherited /MediaBox as stored; US Letter (0 0 612 792, with no array)
// when there is none, when it has fewer than 4 elements, and when it has zero
// width or height (a page with no area cannot be drawn).
Rect IMPL_VQZ_PageGetMediaBox(SDF::Obj* page);
bool IMPL_VQZ_PageHasUsableMediaBox(SDF::Obj* page);
Rect IMPL_VQZ_PageGetBox(SDF::Obj* page, int32_t box);
void IMPL_VQZ_PageSetCropBox(SDF::Obj* page, const Rect& box);
Page::Rotate IMPL_VQZ_PageReadRotate(SDF::Obj* rotate);
Page::Rotate IMPL_VQZ_PageGetRotation(SDF::Obj* page);
double IMPL_VQZ_PageGetPageWidth(SDF::Obj* page, int32_t box);
double IMPL_VQZ_PageGetPageHeight(SDF::Obj* page, int32_t box);
// Moves the (normalised) box to the origin and turns it by the page's
// rotation plus `extra`; with `flip` the y axis points down.
Common::Matrix2D IMPL_VQZ_PageBoxMatrix(SDF::Obj* page, bool flip, const Rect& box,
                                        Page::Rotate extra);
Common::Matrix2D IMPL_VQZ_PageGetDefaultMatrix(SDF::Obj* page, bool flip, int32_t box,
                                               Page::Rotate extra);

} // namespace PDF
} // namespace vqz
