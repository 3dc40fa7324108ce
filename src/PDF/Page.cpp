/*
 * Answers questions about one page dictionary: its boxes, rotation, size, resources and the matrix
 * that moves a box to the origin, upright. The Page methods at the end hand their leaf node to
 * free functions, which keep no state and read the dictionary anew on each call, so a new crop box
 * shows at once. Boxes, rotation and resources come through the search for inherited attributes;
 * the other boxes build on the media box, and sizes and matrices on box and rotation together.
 */
#include "PDF/Page.h"

#include <cmath>
#include <memory>
#include <unordered_set>

#include "Common/Exception.h"
#include "SDF/Array.h"
#include "SDF/Number.h"
#include "SDF/Obj.h"

namespace vqz {
namespace PDF {

namespace {
// Longest /Parent chain followed when looking for an inherited attribute;
// real page trees are a few levels deep, so a longer chain is damage.
constexpr int kMaxInheritanceDepth = 4096;

// The default media box: US Letter.
constexpr double kDefaultWidth = 612;
constexpr double kDefaultHeight = 792;

// The inherited value of `key` when it is an array of at least 4 elements.
SDF::Obj* FindBoxArray(SDF::Obj* page, const char* key) {
    // The search stops at the nearest entry, so a page's own array of 3 elements gives null here
    // even when an ancestor holds a full one.
    SDF::Obj* arr = IMPL_VQZ_PageFindInheritedAttribute(page, key);
    return arr && arr->IsArray() && arr->Size() >= 4 ? arr : nullptr;
}

Rect ReadBox(SDF::Obj* array) {
    Rect r;
    RectAttach(r, array);
    return r;
}
} // namespace

void RectAttach(Rect& rect, SDF::Obj* array) {
    if (!array) {
        rect.x1 = rect.y1 = rect.x2 = rect.y2 = 0;
        return;
    }
    // The corners are copied in the order stored; callers that need x1 <= x2 and y1 <= y2
    // normalize the rectangle themselves. The array needs at least 4 elements.
    rect.x1 = array->GetAt(0)->GetNumber();
    rect.y1 = array->GetAt(1)->GetNumber();
    rect.x2 = array->GetAt(2)->GetNumber();
    rect.y2 = array->GetAt(3)->GetNumber();
    rect.mp_rect = array;
}

SDF::Obj* RectToArray(const Rect& rect) {
    // Held by a unique_ptr while it is filled, so a throw on the way does not leak it; the caller
    // receives the bare pointer.
    auto arr = std::make_unique<SDF::Array>(4);
    for (double v : {rect.x1, rect.y1, rect.x2, rect.y2})
        arr->PushBack(new SDF::Number(v));
    return arr.release();
}

bool IMPL_VQZ_PageIsValid(SDF::Obj* page) {
    if (!page)
        return false;
    try {
        // Asking for the type may load the object and throw, which the handler below turns into
        // false.
        if (page->IsIndirect() && page->IsFree())
            return false;
        return page->IsDict();
    } catch (const Common::Exception&) {
        return false;  // an object that cannot be loaded is no page
    }
}

SDF::Obj* IMPL_VQZ_PageFindInheritedAttribute(SDF::Obj* page, const char* key) {
    if (!IMPL_VQZ_PageIsValid(page))
        return nullptr;
    std::unordered_set<const SDF::Obj*> seen;
    SDF::Obj* node = page;
    for (int depth = 0; depth < kMaxInheritanceDepth; ++depth) {
        if (SDF::Obj* value = node->FindObj(key))
            return value;
        // Direct objects are stored and compared, so a parent reached through a reference is still
        // recognized. The node goes in before its parent is tested, which also stops a page that
        // names itself as /Parent.
        seen.insert(node->GetDirectObj());
        SDF::Obj* parent = node->FindObj("Parent");
        if (!parent || !parent->IsDict() || seen.count(parent->GetDirectObj()))
            return nullptr;
        node = parent;
    }
    return nullptr;
}

SDF::Obj* IMPL_VQZ_PageGetContents(SDF::Obj* page) {
    return IMPL_VQZ_PageIsValid(page) ? page->FindObj("Contents") : nullptr;
}

SDF::Obj* IMPL_VQZ_PageGetAnnots(SDF::Obj* page) {
    return IMPL_VQZ_PageIsValid(page) ? page->FindObj("Annots") : nullptr;
}

SDF::Obj* IMPL_VQZ_PageGetResourceDict(SDF::Obj* page) {
    // The search also gives null for an invalid page, so that raises the same error as a page
    // without resources.
    SDF::Obj* o = IMPL_VQZ_PageFindInheritedAttribute(page, "Resources");
    VQZ_CHECK(o != 0, "Page resources not found.");
    return o;
}

const char* IMPL_VQZ_PageBoxKey(int32_t box) {
    switch (box) {
    case Page::e_media: return "MediaBox";
    case Page::e_crop: return "CropBox";
    case Page::e_bleed: return "BleedBox";
    case Page::e_trim: return "TrimBox";
    case Page::e_user_crop: return "VQZ_UserCrop";
    default: return "ArtBox";
    }
}

Rect IMPL_VQZ_PageGetMediaBox(SDF::Obj* page) {
    if (SDF::Obj* arr = FindBoxArray(page, "MediaBox")) {
        Rect media = ReadBox(arr);
        // A box without area counts as missing. The default returned below has no source array,
        // and that null mp_rect is what IMPL_VQZ_PageHasUsableMediaBox tests.
        if (media.Width() != 0 && media.Height() != 0)
            return media;
    }
    return Rect(0, 0, kDefaultWidth, kDefaultHeight);
}

bool IMPL_VQZ_PageHasUsableMediaBox(SDF::Obj* page) {
    return IMPL_VQZ_PageGetMediaBox(page).mp_rect != nullptr;
}

Rect IMPL_VQZ_PageGetBox(SDF::Obj* page, int32_t box) {
    Rect media = IMPL_VQZ_PageGetMediaBox(page);
    if (box == Page::e_media)
        return media;

    // The effective crop box: the /CropBox clipped to the media box.
    Rect crop = media;
    if (SDF::Obj* arr = FindBoxArray(page, "CropBox")) {
        Rect read = ReadBox(arr);
        Rect clipped;
        // With a media box of 0 0 612 792, a /CropBox of -10 -10 300 300 becomes 0 0 300 300.
        // mp_rect still names the /CropBox array, whose numbers may be wider than the result.
        if (Rect::Intersect(clipped, read, media)) {
            crop = clipped;
            crop.mp_rect = arr;
        } else if (read.Width() == 0 || read.Height() == 0) {
            // This ends the call for every kind of box: a /TrimBox, for example, is not looked at
            // once the crop box is found empty.
            return IMPL_VQZ_PageGetBox(page, Page::e_media);
        } else {
            // A crop box with area that lies wholly outside the media box is kept as it stands,
            // unclipped.
            crop = read;
        }
    }

    switch (box) {
    case Page::e_bleed:
    case Page::e_trim:
    case Page::e_art: {
        SDF::Obj* arr = IMPL_VQZ_PageFindInheritedAttribute(page, IMPL_VQZ_PageBoxKey(box));
        if (!arr)
            return crop;
        Rect result;
        // Clipped to the media box and not to the crop box, so these boxes may reach beyond the
        // crop box.
        Rect::Intersect(result, ReadBox(arr), media);  // all zero when they do not overlap
        result.mp_rect = arr;
        return result;
    }
    case Page::e_user_crop: {
        SDF::Obj* arr = IMPL_VQZ_PageFindInheritedAttribute(page, "VQZ_UserCrop");
        if (!arr)
            return crop;
        Rect result;
        // Unlike the boxes above, this one is clipped to the effective crop box, and falls back to
        // it when the two do not overlap.
        if (!Rect::Intersect(result, ReadBox(arr), crop))
            return crop;
        result.mp_rect = arr;
        return result;
    }
    default:
        return crop;
    }
}

void IMPL_VQZ_PageSetCropBox(SDF::Obj* page, const Rect& box) {
    VQZ_CHECK(IMPL_VQZ_PageIsValid(page), "Invalid page");
    // Written into the page's own dictionary, where the search looks first, so it overrides an
    // inherited /CropBox for this page alone.
    page->Put("CropBox", RectToArray(box));
}

Page::Rotate IMPL_VQZ_PageReadRotate(SDF::Obj* rotate) {
    if (!rotate || !rotate->IsNumber())
        return Page::e_0;
    const double v = rotate->GetNumber();
    if (!std::isfinite(v))
        return Page::e_0;
    // Truncated toward zero; the remainder keeps huge values in range.
    return Page::DegreeToRotation(static_cast<int32_t>(std::fmod(std::trunc(v), 360.0)));
}

Page::Rotate IMPL_VQZ_PageGetRotation(SDF::Obj* page) {
    return IMPL_VQZ_PageReadRotate(IMPL_VQZ_PageFindInheritedAttribute(page, "Rotate"));
}

namespace {
bool IsQuarterTurned(SDF::Obj* page) {
    const Page::Rotate r = IMPL_VQZ_PageGetRotation(page);
    return r == Page::e_90 || r == Page::e_270;
}
} // namespace

double IMPL_VQZ_PageGetPageWidth(SDF::Obj* page, int32_t box) {
    Rect r = IMPL_VQZ_PageGetBox(page, box);
    r.Normalize();
    // A quarter turn swaps the sides: a box of 612 by 792 with /Rotate 90 is 792 wide. Only the
    // page's own rotation counts here, not the extra one the matrices take.
    return IsQuarterTurned(page) ? r.Height() : r.Width();
}

double IMPL_VQZ_PageGetPageHeight(SDF::Obj* page, int32_t box) {
    Rect r = IMPL_VQZ_PageGetBox(page, box);
    r.Normalize();
    return IsQuarterTurned(page) ? r.Width() : r.Height();
}

Common::Matrix2D IMPL_VQZ_PageBoxMatrix(SDF::Obj* page, bool flip, const Rect& box,
                                        Page::Rotate extra) {
    // Each matrix below turns the box clockwise by r and shifts it so that its lowest corner lands
    // on 0 0; with flip, y then runs downward from the top edge. For 0 0 612 792 at 90 without
    // flip, x' = y and y' = 612 - x, so 612 0 goes to 0 0 and 0 0 goes to 0 612.
    const Page::Rotate r = Page::AddRotations(extra, IMPL_VQZ_PageGetRotation(page));
    Rect b = box;
    b.Normalize();
    const double x1 = b.x1, y1 = b.y1, x2 = b.x2, y2 = b.y2;
    switch (r) {
    case Page::e_0:
        return flip ? Common::Matrix2D(1, 0, 0, -1, -x1, y2) : Common::Matrix2D(1, 0, 0, 1, -x1, -y1);
    case Page::e_90:
        return flip ? Common::Matrix2D(0, 1, 1, 0, -y1, -x1) : Common::Matrix2D(0, -1, 1, 0, -y1, x2);
    case Page::e_180:
        return flip ? Common::Matrix2D(-1, 0, 0, 1, x2, -y1) : Common::Matrix2D(-1, 0, 0, -1, x2, y2);
    case Page::e_270:
        return flip ? Common::Matrix2D(0, -1, -1, 0, y2, x2) : Common::Matrix2D(0, 1, -1, 0, y2, -x1);
    }
    return Common::Matrix2D();
}

Common::Matrix2D IMPL_VQZ_PageGetDefaultMatrix(SDF::Obj* page, bool flip, int32_t box,
                                               Page::Rotate extra) {
    Rect r = IMPL_VQZ_PageGetBox(page, box);
    r.Normalize();
    return IMPL_VQZ_PageBoxMatrix(page, flip, r, extra);
}

Page::Rotate Page::DegreeToRotation(int32_t degrees) {
    // The remainder keeps the sign of the dividend, so -450 gives -90 and then 270. Angles that
    // are no multiple of 90 count as no rotation.
    int32_t d = degrees % 360;
    if (d < 0)
        d += 360;
    switch (d) {
    case 90: return e_90;
    case 180: return e_180;
    case 270: return e_270;
    default: return e_0;
    }
}

Page::Rotate Page::AddRotations(Rotate r0, Rotate r1) {
    const int a = static_cast<int>(r0), b = static_cast<int>(r1);
    // When r0 is zero or out of range, r1 is the answer unchanged. Otherwise the quarter turns add
    // up modulo 4: 3 and 2 give 5 % 4 = 1.
    if (a < 1 || a > 3 || b < 0 || b > 3)
        return r1;
    return static_cast<Rotate>((a + b) % 4);
}

// With an invalid leaf node the getters still answer: null contents, the default media box, no
// rotation. GetResourceDict and SetCropBox raise an error instead.
bool Page::IsValid() const { return IMPL_VQZ_PageIsValid(mp_leaf_node); }
SDF::Obj* Page::GetContents() const { return IMPL_VQZ_PageGetContents(mp_leaf_node); }
SDF::Obj* Page::GetResourceDict() const { return IMPL_VQZ_PageGetResourceDict(mp_leaf_node); }
Rect Page::GetMediaBox() const { return IMPL_VQZ_PageGetMediaBox(mp_leaf_node); }
bool Page::HasUsableMediaBox() const { return IMPL_VQZ_PageHasUsableMediaBox(mp_leaf_node); }
Rect Page::GetBox(Box box) const { return IMPL_VQZ_PageGetBox(mp_leaf_node, box); }
void Page::SetCropBox(const Rect& box) { IMPL_VQZ_PageSetCropBox(mp_leaf_node, box); }
Page::Rotate Page::GetRotation() const { return IMPL_VQZ_PageGetRotation(mp_leaf_node); }
double Page::GetPageWidth(Box box) const { return IMPL_VQZ_PageGetPageWidth(mp_leaf_node, box); }
double Page::GetPageHeight(Box box) const { return IMPL_VQZ_PageGetPageHeight(mp_leaf_node, box); }
Common::Matrix2D Page::GetDefaultMatrix(bool flip_y, Box box, Rotate extra) const {
    return IMPL_VQZ_PageGetDefaultMatrix(mp_leaf_node, flip_y, box, extra);
}
SDF::Obj* Page::FindInheritedAttribute(const char* key) const {
    return IMPL_VQZ_PageFindInheritedAttribute(mp_leaf_node, key);
}

} // namespace PDF
} // namespace vqz
