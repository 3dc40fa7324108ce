/*
 * Holds the state behind one reused content element: operations extend the path arrays, pick the
 * text string or change the current graphics state, and accessors read the result back. Operations
 * that complete an element return false; those that only build a path or change state return true.
 * PrepareNext must run between elements: it clears what the last one left and may itself deliver
 * the next, from the rest of a text array or a string waiting behind a line move. Reset comes
 * first, as it pushes the first graphics state. Paths and text share the current and start points.
 */
#include "PDF/Content/ElementBuilderImpl.h"

#include <cmath>
#include <cstring>
#include <utility>

#include "Common/Exception.h"
#include "PDF/Color/ColorSpaceImpl.h"
#include "PDF/Content/PatternColor.h"
#include "PDF/ObjReaders.h"
#include "SDF/Name.h"
#include "SDF/Obj.h"
#include "SDF/ParserNumbers.h"
#include "SDF/Str.h"

namespace vqz {
namespace PDF {

namespace {

// NaN fails both comparisons and comes back unchanged.
double Clamp01(double v) {
    return v < 0 ? 0 : (v > 1 ? 1 : v);
}

} // namespace

ElementBuilderImpl::ElementBuilderImpl() {
    // Sets capacity only. Clearing the arrays between elements keeps it, so short paths need no
    // new allocation.
    m_points.reserve(1024);
    m_operators.reserve(256);
    m_inline_data.reserve(1024);
}

ElementBuilderImpl::~ElementBuilderImpl() = default;

// ---- Life cycle -----------------------------------------------------------

void ElementBuilderImpl::Reset(const GStateImpl* gs) {
    // The stack ends up with exactly one state, the base that PopGState refuses to remove.
    m_gstates.Clear();
    if (gs != nullptr)
        m_gstates.Push(*gs);
    else
        m_gstates.Push(GStateImpl());
    mp_struct_parents = nullptr;
    mp_mc_props = nullptr;
    mp_mc_tag = nullptr;
    m_element_type = e_null;
    m_ready = false;
    m_visible = true;
    m_compat_depth = 0;
    m_in_text_object = false;
    m_pending_text = false;
    m_set_aside_path = SetAsidePath();
    m_text_state_set = false;
    m_glyph_procedure = false;
    m_shape_only = false;
    m_pos_adjustment = 0;
    m_carried_adjustment = 0;
    mp_cur_string = nullptr;
    m_tj_count = 0;
    m_tj_index = 0;
    m_has_text_matrix = false;
    m_clip = false;
    m_stroke = false;
    m_fill = false;
    m_inline_data.clear();
    m_operators.clear();
    m_points.clear();
    m_code_lengths.clear();
    // A null object marks a slot without a replacement, which ApplyDefaultColorSpace tests for.
    // The slots still get device spaces, because SetDeviceColor reads them without a check.
    m_use_default_cs = false;
    for (SDF::Obj*& obj : mp_default_obj)
        obj = nullptr;
    m_default_cs[e_default_cmyk] = ColorSpace::CreateDeviceCMYK();
    m_default_cs[e_default_rgb] = ColorSpace::CreateDeviceRGB();
    m_default_cs[e_default_gray] = ColorSpace::CreateDeviceGray();
}

// Clears the way for the next operation. The early returns leave a new text element in place,
// already marked ready; the other way out ends with e_null and not ready, so a caller can tell
// whether an element is already waiting.
void ElementBuilderImpl::PrepareNext() {
    GStateImpl* gs = m_gstates.Current();
    if (gs != nullptr)
        gs->ResetTransform();
    // A leftover adjustment lasts for one operation: it is dropped here and set again below only
    // if the text array just finished ended in a number.
    m_carried_adjustment = 0;
    switch (m_element_type) {
    case e_path:
        // A path that is not yet painted stays, so that its construction can go on across calls.
        if (m_ready) {
            m_operators.clear();
            m_points.clear();
            m_clip = false;
        }
        break;
    case e_text:
        m_has_text_matrix = false;
        m_operators.clear();
        m_points.clear();
        m_code_lengths.clear();
        // Cleared before NextTJSegment, which adds to it, so that a string gets just the numbers
        // between it and the string before.
        m_pos_adjustment = 0;
        if (m_tj_index < m_tj_count) {
            if (NextTJSegment())
                return;
            // A NaN adjustment counts as not 0 and is carried like any other.
            if (m_pos_adjustment != 0 || std::isnan(m_pos_adjustment)) {
                // In [(A) -50] TJ (B) Tj the -50 has no string after it in its own array;
                // BeginTextRun hands it to B.
                m_carried_adjustment = m_pos_adjustment;
                m_pos_adjustment = 0;
            }
        }
        break;
    case e_text_end:
        // The path put aside at the text start comes back only now, so that a painting operator
        // after ET finds it with its current point and clip marks.
        if (!m_set_aside_path.operators.empty())
            RestoreSetAsidePath();
        break;
    case e_text_new_line:
        m_has_text_matrix = false;
        // Second half of MoveToNextLineShowText: the line move was delivered as one element, and
        // its string now becomes the next.
        if (m_pending_text) {
            m_pending_text = false;
            StartTextElement();
            return;
        }
        break;
    case e_inline_image:
        m_inline_data.clear();
        break;
    // The begin element is not listed here: its tag and properties stay, so that elements inside
    // the sequence can still report their MCID.
    case e_marked_content_end:
    case e_marked_content_point:
        ClearMarkedContent();
        break;
    default:
        break;
    }
    m_ready = false;
    m_element_type = e_null;
}

void ElementBuilderImpl::ClearMarkedContent() {
    // The plain pointers may refer to the owned objects, so they are cleared before those are
    // freed.
    mp_mc_props = nullptr;
    mp_mc_tag = nullptr;
    mp_owned_tag.reset();
    mp_owned_props.reset();
}

void ElementBuilderImpl::SetContext(const Common::Matrix2D& m, int kind, int parent_level) {
    m_context_matrix = m;
    m_level_kind = kind;
    m_parent_level = parent_level;
}

// ---- Element accessors ------------------------------------------------------

GStateImpl& ElementBuilderImpl::CurrentState() const {
    // Operations that change the state come through here and fail if there is none. The read
    // accessors below accept a missing state instead.
    GStateImpl* gs = m_gstates.Current();
    VQZ_CHECK(gs != nullptr, "The element has no graphics state: it was never Reset");
    return *gs;
}

GState* ElementBuilderImpl::GetGState() const {
    return m_gstates.Current();
}

const Common::Matrix2D& ElementBuilderImpl::GetCTM() const {
    // Static because a reference to it is returned and must outlive the call.
    static const Common::Matrix2D kIdentity;
    const GStateImpl* gs = m_gstates.Current();
    return gs != nullptr ? gs->GetCTM() : kIdentity;
}

int ElementBuilderImpl::TextRenderMode() const {
    const GStateImpl* gs = m_gstates.Current();
    return gs != nullptr ? gs->GetTextRenderMode() : 0;
}

bool ElementBuilderImpl::IsStroked() const {
    if (m_element_type == e_path)
        return m_stroke;
    if (m_element_type == e_text) {
        const int mode = TextRenderMode();
        // PDF render mode 1 strokes and 2 fills and strokes; 5 and 6 do the same and also add to
        // the clip. Modes 3 (invisible) and 7 (clip only) count as neither stroked nor filled.
        return mode == 1 || mode == 2 || mode == 5 || mode == 6;
    }
    return false;
}

bool ElementBuilderImpl::IsFilled() const {
    if (m_element_type == e_path)
        return m_fill;
    if (m_element_type == e_text) {
        const int mode = TextRenderMode();
        return mode == 0 || mode == 2 || mode == 4 || mode == 6;
    }
    return false;
}

const uint8_t* ElementBuilderImpl::GetPathOperators() const {
    return m_operators.empty() ? nullptr : m_operators.data();
}

const double* ElementBuilderImpl::GetPathPoints() const {
    return m_points.empty() ? nullptr : m_points.data();
}

// The count is in doubles, not points, and a negative one empties the array. The values must keep
// in step with the operators: two for a moveto or lineto, six for a cubicto, four for a rect and
// none for a closepath. The source must not be this element's own array.
void ElementBuilderImpl::SetPathPoints(const double* points, int count) {
    m_points.assign(points, points + (count > 0 ? count : 0));
}

void ElementBuilderImpl::SetPathOperators(const uint8_t* operators, int count) {
    m_operators.assign(operators, operators + (count > 0 ? count : 0));
}

SDF::Obj* ElementBuilderImpl::GetXObject() const {
    // mp_xobject is not cleared when the element changes, so the type decides whether it still
    // applies.
    if (m_element_type == e_image || m_element_type == e_shading || m_element_type == e_form)
        return mp_xobject;
    return nullptr;
}

void ElementBuilderImpl::SetXObject(SDF::Obj* xobject) {
    VQZ_CHECK(xobject && (m_element_type == e_image || m_element_type == e_form), "Bad xobj");
    // Cleared first because SetXObjectFromObj leaves the type and readiness alone when it rejects
    // an object; the element then ends as e_null and not as the old image or form.
    m_ready = false;
    m_element_type = e_null;
    SetXObjectFromObj(xobject);
}

const IFormXObj* ElementBuilderImpl::GetFormXObj() const {
    // The returned object is reused, so it describes the next form as soon as one is set.
    VQZ_CHECK(m_element_type == e_form, "Not an e_form");
    return &m_form;
}

// Gives -1 when there are no properties, when they are not a dictionary, or when MCID is absent or
// not a number.
int ElementBuilderImpl::GetStructMCID() const {
    SDF::Obj* mcid = mp_mc_props != nullptr && mp_mc_props->GetDirectObj()->IsDict()
                         ? DirectEntry(mp_mc_props->GetDirectObj(), "MCID")
                         : nullptr;
    return mcid != nullptr && mcid->IsNumber() ? SDF::NumberToI32(mcid->GetNumber()) : -1;
}

StructElement ElementBuilderImpl::GetParentStructElement() const {
    StructElement result;
    SDF::Obj* parents = mp_struct_parents != nullptr ? mp_struct_parents->GetDirectObj() : nullptr;
    if (parents == nullptr || !parents->IsArray())
        return result;
    // The MCID is the index into the parents array: MCID 3 takes the fourth entry. An index past
    // the end, like a missing MCID, gives an empty element.
    const int mcid = GetStructMCID();
    if (mcid < 0 || static_cast<size_t>(mcid) >= parents->Size())
        return result;
    SDF::Obj* elem = parents->GetAt(static_cast<size_t>(mcid));
    SDF::Obj* direct = elem != nullptr ? elem->GetDirectObj() : nullptr;
    if (direct != nullptr && (direct->IsDict() || direct->IsStream())) {
        // The result keeps the array entry as it stands, which may be an indirect reference, while
        // K is looked up in the object it leads to.
        result.mp_obj = elem;
        result.mp_k = direct->FindObj("K");
    }
    return result;
}

Shading ElementBuilderImpl::GetShading() const {
    Shading shading(mp_xobject);
    if (!m_use_default_cs || !shading.IsValid())
        return shading;
    ColorSpace cs = shading->GetColorSpace();
    if (!cs)
        return shading;
    ColorSpace substituted = cs;
    ApplyDefaultColorSpace(substituted);
    // The same implementation on both sides means nothing was replaced, so no copy is needed.
    if (substituted.GetImpl() == cs.GetImpl())
        return shading;
    // The shading is shared through the document's cache: the substitution
    // goes into a private copy so that other users keep their colours.
    Shading own = Shading::CreatePrivate(mp_xobject);
    own->SetColorSpace(substituted);
    return own;
}

// ---- Graphics state ----------------------------------------------------------

ElementBuilderImpl::Save ElementBuilderImpl::PushGState() {
    GStateImpl* gs = m_gstates.Current();
    if (gs == nullptr)
        return Save::e_not_saved;
    // The new top of the stack starts as a copy of the current state. A false result from Push
    // still means the save was made, at the cost of the oldest one.
    return m_gstates.Push(*gs) ? Save::e_saved : Save::e_saved_forgetting_oldest;
}

void ElementBuilderImpl::ShareSavedStateBudget(SavedStateBudget* budget) {
    // Emptying the stack removes the base state too, so Reset has to follow before an operation
    // needs a state. A null budget goes back to the element's own.
    m_gstates.Clear();
    m_gstates.SetBudget(budget != nullptr ? budget : &m_own_budget);
}

bool ElementBuilderImpl::PopGState() {
    // The base state stays, so a Q without its q is ignored. Saves that the stack had to forget
    // still count, and the Q operators that belong to them are accepted.
    if (m_gstates.Depth() < 2 && m_gstates.ForgottenSaves() == 0)
        return false;
    m_gstates.Pop();
    return true;
}

bool ElementBuilderImpl::ConcatMatrix(double a, double b, double c, double d, double h, double v) {
    // An adjustment left over from a text array does not survive a matrix change.
    m_carried_adjustment = 0;
    CurrentState().Concat(a, b, c, d, h, v);
    return true;
}

// Takes the space from its slot, so a default space set by the resources replaces the device one
// here as well. The space is set before the colour, and operands are clamped: 1.5 becomes 1 and
// -0.2 becomes 0.
bool ElementBuilderImpl::SetDeviceColor(bool stroke, DefaultSpace slot, const double* comps, int n) {
    GStateImpl* gs = &CurrentState();
    if (stroke)
        gs->SetStrokeColorSpace(m_default_cs[slot], false);
    else
        gs->SetFillColorSpace(m_default_cs[slot], false);
    m_scratch_color.Resize(n);
    for (int i = 0; i < n; ++i)
        m_scratch_color[i] = Clamp01(comps[i]);
    if (stroke)
        gs->SetStrokeColor(m_scratch_color);
    else
        gs->SetFillColor(m_scratch_color);
    return true;
}

bool ElementBuilderImpl::SetStrokeGray(double g) {
    return SetDeviceColor(true, e_default_gray, &g, 1);
}

bool ElementBuilderImpl::SetFillGray(double g) {
    return SetDeviceColor(false, e_default_gray, &g, 1);
}

bool ElementBuilderImpl::SetStrokeRGB(double r, double g, double b) {
    const double c[3] = {r, g, b};
    return SetDeviceColor(true, e_default_rgb, c, 3);
}

bool ElementBuilderImpl::SetFillRGB(double r, double g, double b) {
    const double c[3] = {r, g, b};
    return SetDeviceColor(false, e_default_rgb, c, 3);
}

bool ElementBuilderImpl::SetStrokeCMYK(double c, double m, double y, double k) {
    const double v[4] = {c, m, y, k};
    return SetDeviceColor(true, e_default_cmyk, v, 4);
}

bool ElementBuilderImpl::SetFillCMYK(double c, double m, double y, double k) {
    const double v[4] = {c, m, y, k};
    return SetDeviceColor(false, e_default_cmyk, v, 4);
}

bool ElementBuilderImpl::SetStrokeColorSpace(ColorSpace cs) {
    // Works on the by-value parameter, so the caller's handle keeps the space it had.
    if (m_use_default_cs)
        ApplyDefaultColorSpace(cs);
    CurrentState().SetStrokeColorSpace(std::move(cs), true);
    return true;
}

bool ElementBuilderImpl::SetFillColorSpace(ColorSpace cs) {
    if (m_use_default_cs)
        ApplyDefaultColorSpace(cs);
    CurrentState().SetFillColorSpace(std::move(cs), true);
    return true;
}

bool ElementBuilderImpl::SetColorSpaceByName(bool stroke, std::unique_ptr<SDF::Obj> cs_obj) {
    GStateImpl* gs = &CurrentState();
    // The ColorSpace is given a raw pointer to the object, so the owner is stored in the graphics
    // state beside it and keeps the object alive after this call.
    std::shared_ptr<SDF::Obj> holder(cs_obj.release());
    ColorSpace cs(holder.get());
    if (m_use_default_cs)
        ApplyDefaultColorSpace(cs);
    if (stroke) {
        gs->StrokeColorSpaceHolder() = holder;
        gs->SetStrokeColorSpace(std::move(cs), true);
    } else {
        gs->FillColorSpaceHolder() = holder;
        gs->SetFillColorSpace(std::move(cs), true);
    }
    return true;
}

bool ElementBuilderImpl::SetStrokeColorSpaceByName(std::unique_ptr<SDF::Obj> cs_obj) {
    return SetColorSpaceByName(true, std::move(cs_obj));
}

bool ElementBuilderImpl::SetFillColorSpaceByName(std::unique_ptr<SDF::Obj> cs_obj) {
    return SetColorSpaceByName(false, std::move(cs_obj));
}

// Unlike in SetDeviceColor, nothing is clamped, and the scratch colour grows but does not shrink.
// After the four components 0 0 0 1, a single operand 0.5 passes 0.5 0 0 1 to the state.
bool ElementBuilderImpl::SetColorComponents(bool stroke, const double* comps, int n) {
    // Components beyond the operands keep their earlier values.
    if (m_scratch_color.GetCount() < n)
        m_scratch_color.Resize(n);
    for (int i = 0; i < n; ++i)
        m_scratch_color[i] = comps[i];
    if (stroke)
        CurrentState().SetStrokeColor(m_scratch_color);
    else
        CurrentState().SetFillColor(m_scratch_color);
    return true;
}

bool ElementBuilderImpl::SetStrokeColor1(double c0) {
    return SetColorComponents(true, &c0, 1);
}

bool ElementBuilderImpl::SetStrokeColor3(double c0, double c1, double c2) {
    const double c[3] = {c0, c1, c2};
    return SetColorComponents(true, c, 3);
}

bool ElementBuilderImpl::SetStrokeColor4(double c0, double c1, double c2, double c3) {
    const double c[4] = {c0, c1, c2, c3};
    return SetColorComponents(true, c, 4);
}

bool ElementBuilderImpl::SetFillColor1(double c0) {
    return SetColorComponents(false, &c0, 1);
}

bool ElementBuilderImpl::SetFillColor3(double c0, double c1, double c2) {
    const double c[3] = {c0, c1, c2};
    return SetColorComponents(false, c, 3);
}

bool ElementBuilderImpl::SetFillColor4(double c0, double c1, double c2, double c3) {
    const double c[4] = {c0, c1, c2, c3};
    return SetColorComponents(false, c, 4);
}

// The underlying colour matters for uncoloured tiling patterns, which are painted in the colour
// given with the operator.
bool ElementBuilderImpl::SetPattern(bool stroke, SDF::Obj* pattern, const ColorValue& underlying,
                                    int level) {
    const PatternColor pc(pattern, level);
    if (stroke)
        CurrentState().SetStrokeColor(pc, underlying);
    else
        CurrentState().SetFillColor(pc, underlying);
    return true;
}

bool ElementBuilderImpl::SetStrokePattern(SDF::Obj* pattern, const ColorValue& underlying, int level) {
    return SetPattern(true, pattern, underlying, level);
}

bool ElementBuilderImpl::SetFillPattern(SDF::Obj* pattern, const ColorValue& underlying, int level) {
    return SetPattern(false, pattern, underlying, level);
}

bool ElementBuilderImpl::SetFont(SDF::Obj* font_dict, double size) {
    CurrentState().SetFont(Font(font_dict), size);
    return true;
}

// ---- Paths ---------------------------------------------------------------

void ElementBuilderImpl::ImplicitSubpathStart() {
    if (m_element_type == e_path)
        return;
    // Arrays that already hold a path, such as one restored after a text object, are extended
    // without another moveto, and the type is left for SetPathPaint to set.
    if (m_operators.empty() || m_points.empty()) {
        // A segment without a moveto starts at the current point.
        m_operators.push_back(e_moveto);
        m_points.push_back(m_cur_x);
        m_points.push_back(m_cur_y);
        m_element_type = e_path;
    }
}

bool ElementBuilderImpl::MoveTo(double x, double y) {
    m_element_type = e_path;
    m_operators.push_back(e_moveto);
    // The start point is remembered because ClosePath moves the current point back to it.
    m_cur_x = m_start_x = x;
    m_cur_y = m_start_y = y;
    m_points.push_back(x);
    m_points.push_back(y);
    return true;
}

bool ElementBuilderImpl::LineTo(double x, double y) {
    // Must run before the current point changes, since a missing moveto is placed at the old one.
    ImplicitSubpathStart();
    m_operators.push_back(e_lineto);
    m_cur_x = x;
    m_cur_y = y;
    m_points.push_back(x);
    m_points.push_back(y);
    return true;
}

bool ElementBuilderImpl::CurveTo(double x1, double y1, double x2, double y2, double x3, double y3) {
    ImplicitSubpathStart();
    m_operators.push_back(e_cubicto);
    m_points.insert(m_points.end(), {x1, y1, x2, y2, x3, y3});
    // Only the curve's end becomes the current point; the control points are just stored.
    m_cur_x = x3;
    m_cur_y = y3;
    return true;
}

bool ElementBuilderImpl::CurveToV(double x2, double y2, double x3, double y3) {
    ImplicitSubpathStart();
    // The first control point is the current point.
    return CurveTo(m_cur_x, m_cur_y, x2, y2, x3, y3);
}

bool ElementBuilderImpl::CurveToY(double x1, double y1, double x3, double y3) {
    // The end point also serves as the second control point.
    return CurveTo(x1, y1, x3, y3, x3, y3);
}

bool ElementBuilderImpl::Rect(double x, double y, double w, double h) {
    m_element_type = e_path;
    // Stored as one operator with x, y, width and height, so code that walks the arrays must read
    // the last two values as sizes, not as a point.
    m_operators.push_back(e_rect);
    m_points.insert(m_points.end(), {x, y, w, h});
    m_cur_x = m_start_x = x;
    m_cur_y = m_start_y = y;
    return true;
}

bool ElementBuilderImpl::ClosePath() {
    if (m_element_type != e_path && !m_operators.empty())
        ImplicitSubpathStart();
    m_cur_x = m_start_x;
    m_cur_y = m_start_y;
    // Closing twice in a row adds one operator, and closing an empty path adds none.
    if (!m_operators.empty() && m_operators.back() != e_closepath)
        m_operators.push_back(e_closepath);
    return true;
}

void ElementBuilderImpl::SetPathPaint(bool stroke, bool fill, bool winding) {
    m_stroke = stroke;
    m_fill = fill;
    m_winding_fill = winding;
    // From here on the path counts as complete, and the next PrepareNext clears it. The type is
    // set even when there are no segments, so painting nothing still gives a path element.
    m_ready = true;
    m_element_type = e_path;
}

bool ElementBuilderImpl::CloseFillStroke() {
    ClosePath();
    SetPathPaint(true, true, true);
    return false;
}

bool ElementBuilderImpl::CloseFillStrokeEvenOdd() {
    ClosePath();
    SetPathPaint(true, true, false);
    return false;
}

bool ElementBuilderImpl::PaintPath(bool stroke, bool fill, bool set_winding, bool winding) {
    // An operator without a fill rule of its own keeps the earlier rule.
    SetPathPaint(stroke, fill, set_winding ? winding : m_winding_fill);
    return false;
}

void ElementBuilderImpl::SetClip(bool winding) {
    // Only marks the path: in W n the clip is noted first, and the painting operator then
    // completes the element. PrepareNext drops the mark together with the path.
    m_clip = true;
    m_clip_winding = winding;
}

void ElementBuilderImpl::GetCurrentPoint(double& x, double& y) const {
    x = m_cur_x;
    y = m_cur_y;
}

void ElementBuilderImpl::GetStartPoint(double& x, double& y) const {
    x = m_start_x;
    y = m_start_y;
}

// ---- Text -----------------------------------------------------------------

bool ElementBuilderImpl::BeginTextObject() {
    // The text runs of the object clear the path arrays: a path begun before
    // BT (0 0 10 10 re BT ... ET f) waits aside until the object ends.
    // Nothing is held, so the swap leaves the path arrays empty.
    if (!m_operators.empty() && m_set_aside_path.operators.empty())
        SwapSetAsidePath();
    m_in_text_object = true;
    // Has to follow the swap, because it zeroes the current point that the waiting path still
    // needs.
    ResetTextState();
    m_element_type = e_text_begin;
    m_ready = true;
    return false;
}

void ElementBuilderImpl::ResetTextState() {
    m_text_matrix = Common::Matrix2D();
    m_cur_x = m_cur_y = 0;
    m_line_start_x = m_line_start_y = 0;
    m_new_line_x = m_new_line_y = 0;
    m_tj_count = m_tj_index = 0;
    m_text_length = 0;
    // Only Reset takes this back, so BeginTextStateIfNeeded starts a fresh text state at most once
    // between two Resets.
    m_text_state_set = true;
}

void ElementBuilderImpl::BeginTextStateIfNeeded() {
    // Text operators before any BT of the level (a common producer error)
    // start from the state a BT gives; after an ET they go on from where
    // the text object left the text matrix and position.
    if (!m_in_text_object && !m_text_state_set)
        ResetTextState();
}

bool ElementBuilderImpl::EndTextObject() {
    // The text matrix and position are left alone, and a waiting path is not restored before the
    // next PrepareNext, once this element has been read.
    m_in_text_object = false;
    m_element_type = e_text_end;
    m_ready = true;
    return false;
}

void ElementBuilderImpl::SwapSetAsidePath() {
    // Swapping serves both directions, putting aside and bringing back, without copying the
    // arrays. The clip marks go along because a W before BT belongs to the waiting path, not to
    // the text.
    SetAsidePath& aside = m_set_aside_path;
    m_operators.swap(aside.operators);
    m_points.swap(aside.points);
    std::swap(m_cur_x, aside.cur_x);
    std::swap(m_cur_y, aside.cur_y);
    std::swap(m_start_x, aside.start_x);
    std::swap(m_start_y, aside.start_y);
    std::swap(m_clip, aside.clip);
    std::swap(m_clip_winding, aside.clip_winding);
}

void ElementBuilderImpl::RestoreSetAsidePath() {
    SwapSetAsidePath();
    // Whatever the text object left in the arrays is not part of the path.
    m_set_aside_path = SetAsidePath();
}

void ElementBuilderImpl::SetOwnedText(std::unique_ptr<SDF::Obj> obj) {
    mp_owned_text = std::move(obj);
    mp_text_container = mp_owned_text.get();
}

void ElementBuilderImpl::BeginTextRun(SDF::Obj* str) {
    // Without a valid font the method stops before it touches the type, so after PrepareNext the
    // element remains e_null.
    if (!CurrentState().GetFont().IsValid())
        return;
    mp_cur_string = str;
    mp_text_container = str;
    m_pos_adjustment = m_carried_adjustment;
    StartTextElement();
}

void ElementBuilderImpl::StartTextElement() {
    // Recorded before the metrics are updated, so that GetTextRunStart gives the place where the
    // run begins. Callers choose the string and its adjustment before they come here.
    m_start_x = m_cur_x;
    m_start_y = m_cur_y;
    m_element_type = e_text;
    m_ready = true;
    UpdateTextMetrics();
}

bool ElementBuilderImpl::ShowText(std::unique_ptr<SDF::Obj> str) {
    BeginTextStateIfNeeded();
    SetOwnedText(std::move(str));
    // Equal counters tell PrepareNext that no array segments are waiting behind this string.
    m_tj_count = m_tj_index = 0;
    BeginTextRun(mp_owned_text.get());
    return false;
}

bool ElementBuilderImpl::ShowTextArray(std::unique_ptr<SDF::Obj> array) {
    BeginTextStateIfNeeded();
    SetOwnedText(std::move(array));
    m_tj_index = 0;
    m_tj_count = static_cast<int32_t>(mp_owned_text->Size());
    m_pos_adjustment = m_carried_adjustment;
    // True means that the array held no string or that there is no font, so there is no text
    // element to deliver.
    return !NextTJSegment();
}

bool ElementBuilderImpl::NextTJSegment() {
    // Delivers the next string of the array after adding up the numbers before it. For [(A) -120
    // 30 (B)] the first call gives A and the second gives B with an adjustment of -90. Null
    // entries and other types are passed over.
    GStateImpl* gs = &CurrentState();
    if (!gs->GetFont().IsValid())
        return false;
    while (m_tj_index < m_tj_count) {
        // The index moves on before the item is used, so it stands one past the delivered string;
        // SetTextData relies on that to find the string again.
        SDF::Obj* item = mp_text_container->GetAt(static_cast<size_t>(m_tj_index++));
        SDF::Obj* direct = item != nullptr ? item->GetDirectObj() : nullptr;
        if (direct == nullptr)
            continue;
        if (direct->IsString()) {
            mp_cur_string = direct;
            StartTextElement();
            return true;
        }
        if (direct->IsNumber()) {
            m_pos_adjustment += direct->GetNumber();
            gs->MarkChanged(GState::e_text_pos_offset);
        }
    }
    // Equal counters keep PrepareNext from asking again. The sum of the trailing numbers stays in
    // m_pos_adjustment, from where PrepareNext carries it on.
    m_tj_count = m_tj_index = 0;
    mp_cur_string = nullptr;
    return false;
}

bool ElementBuilderImpl::MoveToNextLineShowText(std::unique_ptr<SDF::Obj> str) {
    BeginTextStateIfNeeded();
    SetOwnedText(std::move(str));
    mp_cur_string = mp_owned_text.get();
    m_tj_count = m_tj_index = 0;
    // One operator gives two elements: NextLine below produces the line move, and this flag makes
    // the next PrepareNext start the string.
    m_pending_text = true;
    m_pos_adjustment = 0;
    NextLine();
    if (!CurrentState().GetFont().IsValid())
        m_pending_text = false;  // no font: the string yields no element
    return false;
}

bool ElementBuilderImpl::SetSpacingMoveToNextLineShowText(std::unique_ptr<SDF::Obj> str, double aw,
                                                          double ac) {
    GStateImpl* gs = &CurrentState();
    // Both spacings go into the graphics state, so they stay in force for later text and not just
    // for this string.
    gs->SetWordSpacing(aw);
    gs->SetCharSpacing(ac);
    return MoveToNextLineShowText(std::move(str));
}

bool ElementBuilderImpl::MoveTextPos(double tx, double ty) {
    BeginTextStateIfNeeded();
    m_new_line_x = tx;
    m_new_line_y = ty;
    // Moves count from the start of the line, not from where its text ended: a line begun at (72,
    // 700) and moved by (0, -14) starts again at (72, 686) however long the text was. m_new_line_x
    // and m_new_line_y keep the bare offset.
    m_line_start_x += tx;
    m_line_start_y += ty;
    StartNewLine();
    return false;
}

bool ElementBuilderImpl::MoveTextPosSetLeading(double tx, double ty) {
    // Leading is measured downwards and ty upwards, hence the sign: 0 -14 TD sets a leading of 14.
    CurrentState().SetLeading(-ty);
    return MoveTextPos(tx, ty);
}

bool ElementBuilderImpl::NextLine() {
    BeginTextStateIfNeeded();
    const double leading = CurrentState().GetLeading();
    m_new_line_x = 0;
    m_new_line_y = -leading;
    // With a leading of 14, a line start at y = 700 moves to 686, while x stays at the line's
    // start.
    m_line_start_y -= leading;
    StartNewLine();
    return false;
}

void ElementBuilderImpl::StartNewLine() {
    m_cur_x = m_line_start_x;
    m_cur_y = m_line_start_y;
    m_element_type = e_text_new_line;
    m_ready = true;
}

bool ElementBuilderImpl::SetTextMatrixOp(double a, double b, double c, double d, double h, double v) {
    BeginTextStateIfNeeded();
    m_text_matrix.Set(a, b, c, d, h, v);
    // The new matrix replaces the old one and carries its own translation, so the positions within
    // it restart at zero. Keeping them would shift the text twice.
    m_cur_x = m_cur_y = 0;
    m_line_start_x = m_line_start_y = 0;
    m_carried_adjustment = 0;
    m_has_text_matrix = true;
    return true;
}

void ElementBuilderImpl::SetTextMatrixFromMatrix(const Common::Matrix2D& m) {
    SetTextMatrix(m.m_a, m.m_b, m.m_c, m.m_d, m.m_h, m.m_v);
}

// Changes the matrix alone: unlike SetTextMatrixOp, it leaves the text position and the carried
// adjustment as they are.
void ElementBuilderImpl::SetTextMatrix(double a, double b, double c, double d, double h, double v) {
    m_text_matrix.Set(a, b, c, d, h, v);
    m_has_text_matrix = true;
}

void ElementBuilderImpl::GetNewTextLineOffset(double& x, double& y) const {
    x = m_new_line_x;
    y = m_new_line_y;
}

void ElementBuilderImpl::SetNewTextLineOffset(double x, double y) {
    m_new_line_x = x;
    m_new_line_y = y;
}

void ElementBuilderImpl::GetTextPos(double& x, double& y) const {
    x = m_cur_x;
    y = m_cur_y;
}

// Reads the same fields as GetStartPoint, so the result describes a run only while the element is
// text.
void ElementBuilderImpl::GetTextRunStart(double& x, double& y) const {
    x = m_start_x;
    y = m_start_y;
}

void ElementBuilderImpl::GetTextLineStart(double& x, double& y) const {
    x = m_line_start_x;
    y = m_line_start_y;
}

const uint8_t* ElementBuilderImpl::GetTextData() const {
    // An empty string gives null just as no string does; GetTextDataSize is 0 in both cases.
    return mp_cur_string != nullptr && mp_cur_string->Size() != 0 ? mp_cur_string->GetBuffer()
                                                                   : nullptr;
}

uint32_t ElementBuilderImpl::GetTextDataSize() const {
    return mp_cur_string != nullptr ? static_cast<uint32_t>(mp_cur_string->Size()) : 0;
}

void ElementBuilderImpl::SetTextData(const uint8_t* bytes, uint32_t length) {
    // While an array is being delivered, the string is changed in place, so that the array keeps
    // its numbers and the segments still to come. If the item is not a string, nothing changes.
    if (mp_text_container != nullptr && mp_text_container->IsArray() && m_tj_index >= 1 &&
        static_cast<size_t>(m_tj_index) <= mp_text_container->Size()) {
        SDF::Obj* item = mp_text_container->GetAt(static_cast<size_t>(m_tj_index - 1));
        SDF::Obj* direct = item != nullptr ? item->GetDirectObj() : nullptr;
        if (direct != nullptr && direct->IsString()) {
            direct->SetString(bytes, length);
            mp_cur_string = direct;
        }
        return;
    }
    // Outside an array the bytes become a new string that the element owns.
    SetOwnedText(std::make_unique<SDF::Str>(bytes, length));
    mp_cur_string = mp_owned_text.get();
}

// ---- Marked content ----------------------------------------------------------

bool ElementBuilderImpl::SetMarkedContent(Type type, std::unique_ptr<SDF::Obj> tag,
                                          std::unique_ptr<SDF::Obj> props,
                                          SDF::Obj* resource_props, bool with_props) {
    mp_owned_tag = std::move(tag);
    mp_mc_tag = mp_owned_tag.get();
    mp_mc_props = nullptr;
    mp_owned_props.reset();
    if (with_props) {
        // Properties found in the resources win over inline ones and are only pointed to, so they
        // must outlive their use here. Inline ones are owned by the element. With neither,
        // mp_mc_props stays null.
        if (resource_props != nullptr) {
            mp_mc_props = resource_props;
        } else {
            mp_owned_props = std::move(props);
            mp_mc_props = mp_owned_props.get();
        }
    }
    m_element_type = type;
    m_ready = true;
    return false;
}

bool ElementBuilderImpl::BeginMarkedContent(std::unique_ptr<SDF::Obj> tag) {
    return SetMarkedContent(e_marked_content_begin, std::move(tag), nullptr, nullptr, false);
}

bool ElementBuilderImpl::BeginMarkedContentProps(std::unique_ptr<SDF::Obj> tag,
                                                 std::unique_ptr<SDF::Obj> props,
                                                 SDF::Obj* resource_props) {
    return SetMarkedContent(e_marked_content_begin, std::move(tag), std::move(props),
                            resource_props, true);
}

bool ElementBuilderImpl::EndMarkedContent() {
    // Cleared at once and not just in PrepareNext, so the end element itself reports no tag or
    // properties.
    ClearMarkedContent();
    m_element_type = e_marked_content_end;
    m_ready = true;
    return false;
}

bool ElementBuilderImpl::MarkedContentPoint(std::unique_ptr<SDF::Obj> tag) {
    return SetMarkedContent(e_marked_content_point, std::move(tag), nullptr, nullptr, false);
}

bool ElementBuilderImpl::MarkedContentPointProps(std::unique_ptr<SDF::Obj> tag,
                                                 std::unique_ptr<SDF::Obj> props,
                                                 SDF::Obj* resource_props) {
    return SetMarkedContent(e_marked_content_point, std::move(tag), std::move(props),
                            resource_props, true);
}

// ---- XObjects and shadings ---------------------------------------------------

bool ElementBuilderImpl::SetXObjectFromObj(SDF::Obj* xobject) {
    mp_xobject = xobject;
    SDF::Obj* dict = xobject != nullptr ? xobject->GetDirectObj() : nullptr;
    if (dict == nullptr || !(dict->IsDict() || dict->IsStream())) {
        mp_xobject = nullptr;
        return true;
    }
    SDF::Obj* subtype = DirectEntry(dict, "Subtype");
    const char* name = nullptr;
    // A missing Subtype is worked out from BitsPerComponent, which an image has and a form does
    // not. The answer is written into the dictionary, so this call can change the object it was
    // given.
    if (subtype == nullptr) {
        name = DirectEntry(dict, "BitsPerComponent") != nullptr ? "Image" : "Form";
        dict->PutName("Subtype", name);
    } else {
        name = subtype->GetName();
    }
    if (std::strcmp(name, "Image") == 0) {
        m_element_type = e_image;
        m_ready = true;
        return false;
    }
    // A form with Subtype2 PS (PostScript) is not delivered as a form. It falls through to the
    // rejection below, which returns true because no element was made.
    if (std::strcmp(name, "Form") == 0 && !IsNameObj(DirectEntry(dict, "Subtype2"), "PS")) {
        m_element_type = e_form;
        m_form.SetSDFObj(xobject);
        m_ready = true;
        return false;
    }
    mp_xobject = nullptr;
    return true;
}

bool ElementBuilderImpl::SetShadingObj(SDF::Obj* shading) {
    mp_xobject = shading;
    // The object is taken as given; GetShading is where its validity is tested.
    m_element_type = e_shading;
    m_ready = true;
    return false;
}

// ---- Default colour spaces ---------------------------------------------------

void ElementBuilderImpl::SetDefaultColorSpace(DefaultSpace slot, SDF::Obj* obj, ColorSpace cs) {
    // A stored object is what lets this slot replace base and alternate spaces too; for direct
    // device colours the space alone is enough.
    mp_default_obj[slot] = obj;
    m_default_cs[slot] = std::move(cs);
    m_use_default_cs = true;
}

// Rewrites cs in place. A device space gives way to the space in its family's slot. An Indexed,
// Pattern, Separation or DeviceN space stays what it is but has its base or alternate space
// replaced in a copy, so Indexed over DeviceRGB becomes Indexed over the default RGB space. Other
// types are left unchanged.
void ElementBuilderImpl::ApplyDefaultColorSpace(ColorSpace& cs) const {
    if (!cs)
        return;
    const ColorSpace::Type type = cs.GetType();
    switch (type) {
    case ColorSpace::e_device_gray:
        cs = m_default_cs[e_default_gray];
        return;
    case ColorSpace::e_device_rgb:
        cs = m_default_cs[e_default_rgb];
        return;
    case ColorSpace::e_device_cmyk:
        cs = m_default_cs[e_default_cmyk];
        return;
    case ColorSpace::e_indexed:
    case ColorSpace::e_pattern:
    case ColorSpace::e_separation:
    case ColorSpace::e_device_n:
        break;
    default:
        return;
    }
    const bool uses_base = type == ColorSpace::e_indexed || type == ColorSpace::e_pattern;
    const ColorSpace under = uses_base ? cs.GetBaseColorSpace() : cs.GetAlternateColorSpace();
    // A Pattern space without an underlying space, for example, has nothing to replace.
    if (!under)
        return;
    int slot = -1;
    switch (under.GetType()) {
    case ColorSpace::e_device_gray: slot = e_default_gray; break;
    case ColorSpace::e_device_rgb: slot = e_default_rgb; break;
    case ColorSpace::e_device_cmyk: slot = e_default_cmyk; break;
    default: return;
    }
    // Without an object the slot has no replacement from the resources, so the space can stay as
    // it is.
    if (mp_default_obj[slot] == nullptr)
        return;
    for (const Substitute& s : m_substitutes) {
        // Comparing both identities gives the same copy each time a space is used, where a fresh
        // clone would otherwise be made, and finds no match once the default space has changed.
        if (s.source.GetImpl() == cs.GetImpl() &&
            s.replacement.GetImpl() == m_default_cs[slot].GetImpl()) {
            cs = s.result;
            return;
        }
    }
    // The space is shared through the document's cache: the replacement goes
    // into a private copy made from a clone of its object.
    SDF::Obj* obj = cs.GetImpl()->GetSDFObj();
    // A space with no object behind it cannot be cloned and is left as it is.
    if (obj == nullptr)
        return;
    std::shared_ptr<SDF::Obj> clone(obj->GetDirectObj()->Clone());
    ColorSpace copy(clone.get());
    if (uses_base)
        copy.SetBaseColorSpace(m_default_cs[slot]);
    else
        copy.SetAlternateColorSpace(m_default_cs[slot]);
    // Recorded before cs is overwritten, because the original is the key for the next search. The
    // entry also keeps the clone alive, since the copy was built from a raw pointer to it.
    m_substitutes.push_back(Substitute{cs, m_default_cs[slot], clone, copy});
    cs = copy;
}

} // namespace PDF
} // namespace vqz
