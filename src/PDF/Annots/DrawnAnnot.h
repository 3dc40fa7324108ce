// What an annotation puts on its page when the page is drawn, decided in one
// place: the page renderer draws each annotation by what PlanAnnotDrawing
// says, and a caller that must know whether a page's annotations show
// anything (without drawing them) asks AnyAnnotDraws, which plans them the
// same way.
//
// An annotation draws nothing when
// - it is not a dictionary, or has a /removed entry;
// - it is Hidden; on screen, NoView; when printing, without the Print flag;
// - its /OC (a group or a membership dictionary) is off in the optional
//   content the page is drawn with;
// - its /Rect (turned back upright for NoRotate on a turned page) meets the
//   drawn area in no region with an area: it lies off the page, only
//   touches its edge, or has no area itself (only an annotation without an
//   appearance gets the chance to have one generated that places it);
// - it has no appearance stream: a popup, an Invisible one, a dictionary of
//   states none of which is shown, a link whose border is 0 wide, one for
//   which none can be generated;
// - its appearance's /BBox, mapped by its /Matrix, has no area, or the portion
//   of the rectangle on the page maps to no part of the /BBox;
// - its appearance's content paints nothing: it holds no operator that
//   paints (S s f F f* B B* b b* sh Do BI Tj TJ ' "), only white space,
//   comments, state, path building and marked content ("q Q", an empty
//   stream). Content that cannot be read counts as painting: it is drawn as
//   far as it goes and what fails is reported there. (Only the question
//   whether anything draws reads the content for this; drawing such an
//   appearance leaves nothing either.)
// Everything else draws: an appearance, or a link's border; and, when form
// fields are highlighted, the highlight of a widget that is shown.
#pragma once

#include <memory>
#include <string>
#include <unordered_map>

#include "Common/Matrix2D.h"
#include "Common/Rect.h"
#include "PDF/Annots/BorderStyle.h"
#include "PDF/Page.h"

namespace vqz {
namespace SDF {
class Obj;
} // namespace SDF
namespace PDF {

class PDFDoc;
namespace OCG {
class Context;
} // namespace OCG

namespace Annots {

// How a page's annotations are drawn.
struct DrawRules {
    // Printing: the Print flag decides, else the NoView flag.
    bool print_mode = false;
    // The portion of the page drawn, in user space (page box ∩ clip), normalised.
    Rect area;
    // The page's turn: NoRotate annotations turn back by it.
    Page::Rotate page_turns = Page::e_0;
    // The optional content in force (not changed here); null: /OC hides
    // nothing.
    const OCG::Context* ocg = nullptr;
    // Form fields shown get a light highlight (signed signatures excepted).
    bool highlight_fields = false;
    // Whether an appearance is read for an operator that paints. Drawing
    // needs no such look (content that paints nothing leaves no pixel), so
    // only the question whether anything draws (AnyAnnotDraws) pays for it.
    bool look_into_content = false;
};

// What is drawn for one annotation.
struct AnnotDrawing {
    enum Kind {
        e_skipped,     // not shown at all: nothing is drawn, no field highlight
        e_nothing,     // shown, but its appearance draws nothing
        e_border,      // the border of a link without an appearance
        e_appearance,  // an appearance stream
    };
    Kind kind = e_skipped;
    // The annotation's part of the drawn area, user space.
    Rect visible;

    // e_border: the rectangle whose edges are stroked (user space), the
    // border's style and its colour (red, green, blue, alpha in 0..1).
    Rect border;
    BorderStyle style;
    double color[4] = {0, 0, 0, 1};

    // e_appearance: the stream (possibly a generated one in the planner's
    // scratch document), its form space mapped onto the page (form space to
    // user space), and the portion of its /BBox to draw (form space).
    SDF::Obj* appearance = nullptr;
    Common::Matrix2D matrix;
    Rect form_clip;

    // The field highlight over a widget that is shown (not e_skipped), with
    // highlight_fields: the rectangle to fill, user space.
    bool highlight = false;
    Rect highlight_area;

    // e_skipped because no appearance could be generated: why (the full text
    // of the exception).
    std::string failure;
    // Said once when the appearance generated for it had to be kept in
    // memory (the temporary folder cannot take it); empty otherwise.
    std::string warning;

    bool Draws() const { return kind == e_border || kind == e_appearance || highlight; }
};

// Plans the annotations of one page. Appearances that are missing are
// generated on copies in a scratch document that the planner owns, so the
// document drawn is not changed; the streams it hands out stay valid while
// it lives.
class AnnotPlanner {
public:
    explicit AnnotPlanner(const DrawRules& rules);
    ~AnnotPlanner();
    AnnotPlanner(const AnnotPlanner&) = delete;
    AnnotPlanner& operator=(const AnnotPlanner&) = delete;

    // `entry` is one entry of the page's /Annots. SDK exceptions of reading
    // the annotation pass to the caller; one of generating its appearance
    // gives e_skipped with `failure`.
    AnnotDrawing Plan(SDF::Obj* entry);

private:
    // ContentPaints of each appearance stream met, which annotations (the
    // states of check boxes, say) often share.
    bool Paints(SDF::Obj* appearance);

    DrawRules m_rules;
    std::unique_ptr<PDFDoc> mp_scratch;
    std::unordered_map<const SDF::Obj*, bool> m_paints;
};

// Whether any annotation of `annots` (a page's /Annots; null or not an array
// holds none) draws something, its appearance's content looked into. Like the renderer, which stops a page's
// annotations at the first one that cannot be read, it looks no further
// than that one.
bool AnyAnnotDraws(SDF::Obj* annots, const DrawRules& rules);

// Whether the content of `stream` holds an operator that paints (see above).
bool ContentPaints(SDF::Obj* stream);

} // namespace Annots
} // namespace PDF
} // namespace vqz
