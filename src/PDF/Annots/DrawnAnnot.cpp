#include "PDF/Annots/DrawnAnnot.h"

#include "Common/Exception.h"
#include "Filters/Filter.h"
#include "PDF/Annots/Annot.h"
#include "PDF/Annots/Field.h"
#include "PDF/Annots/TempAnnot.h"
#include "PDF/Annots/Widget.h"
#include "PDF/Content/ContentOperator.h"
#include "PDF/Content/ElementReaderImpl.h"
#include "PDF/OCGContext.h"
#include "PDF/PDFDoc.h"
#include "SDF/Indirect.h"
#include "SDF/Obj.h"
#include "SDF/Parser.h"

namespace vqz {
namespace PDF {
namespace Annots {

namespace {

bool IsUsableDict(SDF::Obj* obj)
{
    return obj && !(obj->IsIndirect() && obj->IsFree()) && obj->IsDict();
}

bool IsUsableStream(SDF::Obj* obj)
{
    return obj && !(obj->IsIndirect() && obj->IsFree()) && obj->IsStream();
}

// An array of exactly `count` numbers into `v`, or nothing.
bool ReadNumbers(SDF::Obj* array, size_t count, double* v)
{
    if (!array || !array->IsArray() || array->Size() != count)
        return false;
    for (size_t i = 0; i < count; ++i) {
        SDF::Obj* item = array->GetAt(i);
        if (!item || !item->IsNumber())
            return false;
        v[i] = item->GetNumber();
    }
    return true;
}

// An appearance's /BBox: four numbers, normalised, or nothing.
bool ReadRect(SDF::Obj* array, Rect& out)
{
    double v[4];
    if (!ReadNumbers(array, 4, v))
        return false;
    out = Rect(v[0], v[1], v[2], v[3]);
    out.Normalize();
    return true;
}

// An appearance's /Matrix: six numbers, or nothing.
bool ReadMatrix(SDF::Obj* array, Common::Matrix2D& out)
{
    double v[6];
    if (!ReadNumbers(array, 6, v))
        return false;
    out = Common::Matrix2D(v[0], v[1], v[2], v[3], v[4], v[5]);
    return true;
}

// For an annotation with the NoRotate flag on a page turned by `turns`
// clockwise quarter turns: the turn back about the upper-left corner of
// `rect`, which keeps the annotation upright there. The identity otherwise.
Common::Matrix2D NoRotateTurn(const Annot& annot, const Rect& rect, Page::Rotate turns)
{
    if (turns == Page::e_0 || !annot.GetFlag(Annot::e_no_rotate))
        return Common::Matrix2D();
    // Counter-clockwise in user space, where the page turns clockwise.
    static const Common::Matrix2D kBack[4] = {
        {1, 0, 0, 1, 0, 0}, {0, 1, -1, 0, 0, 0}, {-1, 0, 0, -1, 0, 0}, {0, -1, 1, 0, 0, 0}};
    return Common::Matrix2D::Translation(rect.x1, rect.y2)
        .Multiply(kBack[turns])
        .Multiply(Common::Matrix2D::Translation(-rect.x1, -rect.y2));
}

// Whether the annotation's /OC lets it show: as its appearance is read,
// outside any other optional content with the /OC pushed. The context in
// force is asked, not changed: the page may be being read with it.
bool OptionalContentShows(SDF::Obj* dict, const OCG::Context* ocg)
{
    if (!ocg)
        return true;
    SDF::Obj* oc = dict->FindObj("OC");
    if (!oc || !oc->IsDict())
        return true;
    return ocg->IsVisibleAlone(oc);
}

bool IsPaintingOperator(ContentOp op)
{
    switch (op) {
    case ContentOp::e_S:
    case ContentOp::e_s:
    case ContentOp::e_f:
    case ContentOp::e_F:
    case ContentOp::e_f_star:
    case ContentOp::e_B:
    case ContentOp::e_B_star:
    case ContentOp::e_b:
    case ContentOp::e_b_star:
    case ContentOp::e_sh:
    case ContentOp::e_Do:
    case ContentOp::e_BI:
    case ContentOp::e_Tj:
    case ContentOp::e_TJ:
    case ContentOp::e_quote:
    case ContentOp::e_dquote:
        return true;
    default:
        return false;
    }
}

// The field highlight of a shown widget, when fields are highlighted.
void PlanHighlight(const Annot& annot, const DrawRules& rules, AnnotDrawing& out)
{
    if (!rules.highlight_fields || annot.GetType() != Annot::e_Widget)
        return;
    // A signed signature keeps its look.
    if (Field field = Widget(annot.GetSDFObj()).GetField(); field.IsValid()) {
        if (field.GetType() == Field::e_signature) {
            SDF::Obj* v = field.GetValue();
            if (v && v->IsDict() && v->FindObj("Contents"))
                return;
        }
    }
    const double w = annot.GetBorderStyle().width;
    Rect area = annot.GetRect();
    if (w > 0)
        area = Rect(area.x1 + w, area.y1 + w, area.x2 - w, area.y2 - w);
    out.highlight = Rect::Intersect(out.highlight_area, area, rules.area);
}

} // namespace

bool ContentPaints(SDF::Obj* stream)
{
    try {
        std::unique_ptr<Filters::Filter> data = stream->GetDecodedStream();
        // Read as the element reader reads content: without a document, and
        // with the operands it allows.
        SDF::Parser parser(nullptr, *data);
        parser.SetMaxStackSize(ElementReaderImpl::kMaxOperands);
        parser.SetUnboxedNumbers(true);
        for (;;) {
            // Operands are not looked at: only the operators that take them.
            parser.ClearStack();
            parser.SetNestingLevel(0);
            if (parser.GetObj())
                continue;
            // A keyword, which may also have ended an array or dictionary
            // left open; none at the end of the content.
            if (parser.GetTokenSize() == 0)
                return false;
            const ContentKeyword keyword = ClassifyKeyword(parser.GetToken());
            if (keyword.kind == KeywordClass::e_endstream)
                return false;  // reading stops there
            if (keyword.kind == KeywordClass::e_operator && IsPaintingOperator(keyword.op))
                return true;
        }
    } catch (const Common::Exception&) {
        // Drawn as far as it can be read; what fails is reported then.
        return true;
    }
}

AnnotPlanner::AnnotPlanner(const DrawRules& rules) : m_rules(rules) {}

AnnotPlanner::~AnnotPlanner() = default;

bool AnnotPlanner::Paints(SDF::Obj* appearance)
{
    if (!m_rules.look_into_content)
        return true;
    // Kept by the object's entry in its document, which outlives a loaded
    // object that may be let go and another loaded at its address.
    const SDF::Obj* key = SDF::IndirectOf(appearance);
    if (!key)
        return ContentPaints(appearance);
    if (const auto found = m_paints.find(key); found != m_paints.end())
        return found->second;
    const bool paints = ContentPaints(appearance);
    m_paints.emplace(key, paints);
    return paints;
}

AnnotDrawing AnnotPlanner::Plan(SDF::Obj* dict)
{
    AnnotDrawing out;
    if (!IsUsableDict(dict) || dict->FindObj("removed"))
        return out;
    Annot annot(dict);
    const Annot::Type type = annot.GetType();
    if (annot.GetFlag(Annot::e_hidden))
        return out;
    if (m_rules.print_mode ? !annot.GetFlag(Annot::e_print) : annot.GetFlag(Annot::e_no_view))
        return out;
    if (!OptionalContentShows(dict, m_rules.ocg))
        return out;

    Rect rect = annot.GetRect();
    Common::Matrix2D turn = NoRotateTurn(annot, rect, m_rules.page_turns);
    bool states = false;
    SDF::Obj* appearance = annot.GetShownAppearance(&states);
    const bool no_appearance_drawn = type == Annot::e_Popup || annot.GetFlag(Annot::e_invisible);
    if (!Rect::Intersect(out.visible, rect.Transform(turn), m_rules.area)) {
        // An empty /Rect may still get a generated appearance (a line
        // drawn from its /L, say), placed by the box it draws.
        Rect area = rect;
        area.Normalize();
        const bool empty = !(area.Width() > 0 && area.Height() > 0);
        if (!empty || IsUsableStream(appearance) || states || type == Annot::e_Link || no_appearance_drawn)
            return out;
    }
    if (!IsUsableStream(appearance)) {
        if (no_appearance_drawn)
            return out;
        if (states && !appearance) {
            // None of its states is shown: no other is made up for it.
            out.kind = AnnotDrawing::e_nothing;
        } else if (type == Annot::e_Link) {
            out.style = annot.GetBorderStyle();
            const double w = out.style.width;
            out.kind = AnnotDrawing::e_nothing;
            if (w > 0) {
                const ColorValue rgb = annot.GetColorAsRGB();
                out.color[0] = rgb[0];
                out.color[1] = rgb[1];
                out.color[2] = rgb[2];
                out.color[3] = 1.0;
                // The border is centred on the edge inset by half its width,
                // so that it lies inside the rectangle; one wider than the
                // rectangle fills it and goes no further.
                out.border = Rect(rect.x1 + w / 2, rect.y1 + w / 2, rect.x2 - w / 2, rect.y2 - w / 2).Transform(turn);
                out.kind = AnnotDrawing::e_border;
            }
        } else {
            try {
                if (!mp_scratch)
                    mp_scratch = CreateScratchDoc();
                Annot temp = CreateTempAnnot(mp_scratch.get(), annot);
                temp.RefreshAppearance(true);
                // Told by the drawing; the question whether anything draws,
                // which may come first, leaves it to the drawing.
                if (!m_rules.look_into_content)
                    out.warning = TakeScratchMemoryWarning(*mp_scratch);
                rect = temp.GetRect();
                turn = NoRotateTurn(temp, rect, m_rules.page_turns);
                appearance = temp.GetAppearance();
            } catch (const Common::Exception& e) {
                out.failure = e.ToString();
                return out;
            }
            if (!IsUsableStream(appearance) || !Rect::Intersect(out.visible, rect.Transform(turn), m_rules.area))
                return out;
        }
    }

    if (IsUsableStream(appearance)) {
        out.kind = AnnotDrawing::e_nothing;
        // The appearance's form space, its /BBox mapped by its /Matrix, is
        // fitted onto the rectangle.
        Rect bbox = rect;
        ReadRect(appearance->FindObj("BBox"), bbox);
        Common::Matrix2D m;
        ReadMatrix(appearance->FindObj("Matrix"), m);
        const Rect t = bbox.Transform(m);
        if (t.Width() > 0 && t.Height() > 0) {
            Common::Matrix2D a(rect.Width() / t.Width(), 0, 0, rect.Height() / t.Height(), rect.x1, rect.y1);
            a = a.Multiply(Common::Matrix2D::Translation(-t.x1, -t.y1));
            a = turn.Multiply(a.Multiply(m));
            if (Rect::Intersect(out.form_clip, out.visible.Transform(a.Inverse()), bbox) &&
                Paints(appearance)) {
                out.kind = AnnotDrawing::e_appearance;
                out.appearance = appearance;
                out.matrix = a;
            }
        }
    }
    PlanHighlight(annot, m_rules, out);
    return out;
}

bool AnyAnnotDraws(SDF::Obj* annots, const DrawRules& rules)
{
    if (!annots || !annots->IsArray())
        return false;
    DrawRules looking = rules;
    looking.look_into_content = true;
    AnnotPlanner planner(looking);
    try {
        for (size_t i = 0; i < annots->Size(); ++i)
            if (planner.Plan(annots->GetAt(i)).Draws())
                return true;
    } catch (const Common::Exception&) {
        // The renderer draws none of the page's annotations from here on.
    }
    return false;
}

} // namespace Annots
} // namespace PDF
} // namespace vqz
