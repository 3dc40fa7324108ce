// Operator interpretation of the element reader: one content-stream operator
// with the operands on the parser's stack changes the current element and its
// graphics state, and may complete the element.
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

#include "Common/ColorValue.h"
#include "Common/Exception.h"
#include "PDF/Content/ElementBuilderImpl.h"
#include "PDF/Content/ElementReaderImpl.h"
#include "PDF/OCGContext.h"
#include "SDF/Obj.h"

namespace vqz {
namespace PDF {

namespace {

// The operators that set a colour or a colour space.
bool SetsColour(ContentOp op) {
    // ExecOperator drops these inside a shape-only glyph. Shadings and XObjects are not listed, so
    // sh and Do still run there.
    switch (op) {
    case ContentOp::e_CS: case ContentOp::e_cs: case ContentOp::e_SC: case ContentOp::e_sc:
    case ContentOp::e_SCN: case ContentOp::e_scn: case ContentOp::e_G: case ContentOp::e_g:
    case ContentOp::e_RG: case ContentOp::e_rg: case ContentOp::e_K: case ContentOp::e_k:
        return true;
    default:
        return false;
    }
}

// These names go straight to the builder without a resource lookup. Pattern is among them because
// it can be selected without an entry in /ColorSpace.
bool IsDeviceSpaceName(const char* name) {
    return std::strcmp(name, "DeviceRGB") == 0 || std::strcmp(name, "DeviceGray") == 0 ||
           std::strcmp(name, "DeviceCMYK") == 0 || std::strcmp(name, "Pattern") == 0;
}

} // namespace

// Drops the fraction, so 2.9 gives 2 and -2.9 gives -2. NaN and values out of range are caught
// first, because converting them to int is undefined in C++; 1e12 gives the largest int.
int ElementReaderImpl::TruncateToInt(double v) {
    if (std::isnan(v))
        return 0;
    if (v >= static_cast<double>(std::numeric_limits<int>::max()))
        return std::numeric_limits<int>::max();
    if (v <= static_cast<double>(std::numeric_limits<int>::min()))
        return std::numeric_limits<int>::min();
    return static_cast<int>(v);
}

// Lets operators that want a whole number accept a real one: 1.9 J sets line cap 1.
int ElementReaderImpl::Integer(size_t i, size_t n) const { return TruncateToInt(Number(i, n)); }

// Takes the last operand off the stack and hands its ownership to the caller. Of several operands
// the last written comes first, and callers must expect null.
std::unique_ptr<SDF::Obj> ElementReaderImpl::TakeOperand() {
    SDF::Obj* obj = TakeObj();
    // Content operands are direct objects; a reference is never owned.
    if (obj && obj->IsIndirect())
        return nullptr;
    return std::unique_ptr<SDF::Obj>(obj);
}

// Turns an index into the resource stack into the index of the content level it belongs to, or -1.
// The stack holds one entry for each level and may hold one more at the bottom. With 2 levels and
// 3 entries, index 2 is level 1, index 1 is level 0, and index 0 belongs to no level.
int ElementReaderImpl::ResourceLevelToLevel(int index) const {
    if (index < 0 || m_depth <= 0)
        return -1;
    const int entries = static_cast<int>(m_resources.Size());
    // With any other count the two stacks do not line up, and a computed level would be arbitrary.
    if (entries != m_depth && entries != m_depth + 1)
        return -1;
    const int level = index + m_depth - entries;
    return level >= 0 && level < m_depth ? level : -1;
}

// Returns true so that reading goes on after the logged issue.
bool ElementReaderImpl::ReportBadOperator() {
    LogIssue(kIssueMalformed);
    return true;
}

// Runs one operator on the current element. True means that reading goes on; false means stop,
// because an element is complete or the content has ended. Malformed and unknown operators are
// logged and skipped, so one bad operator does not end the page, but a failed VQZ_CHECK throws to
// the caller.
bool ElementReaderImpl::ExecOperator(const char* keyword) {
    const ContentKeyword kw = ClassifyKeyword(keyword);
    switch (kw.kind) {
    case KeywordClass::e_endstream:
        return false;
    case KeywordClass::e_unknown:
        LogIssue(kIssueUnknownOperator);
        return true;
    case KeywordClass::e_malformed:
        return ReportBadOperator();
    case KeywordClass::e_operator:
        break;
    }

    if (!mp_element)
        return true;
    const ContentOp op = kw.op;
    const size_t have = GetStackSize();
    ElementBuilderImpl& e = *mp_element;
    // A glyph declared with d1 is a shape in the text's colour.
    if (e.IsShapeOnly() && SetsColour(op))
        return true;

    // Operators with rules of their own for their operands.
    switch (op) {
    case ContentOp::e_ri:
        // The count is tested first, so Operand is not asked for something that is absent.
        if (have < 1 || !Operand(0, 1)->IsName()) {
            LogIssue(kIssueUnknownOperator);
            return true;
        }
        e.GetGStateImpl()->SetRenderingIntent(GetRenderingIntentFromName(Operand(0, 1)->GetName()));
        return true;
    // Never executed: it is logged in both cases, only under a different issue.
    case ContentOp::e_PS:
        LogIssue(have > 0 ? kIssueUnknownOperator : kIssueMalformed);
        return true;
    case ContentOp::e_BMC:
        // Pushed before the operand is checked, because the matching EMC pops a state whether or
        // not the tag was there. Null stands for a range without an optional-content condition.
        if (mp_oc)
            mp_oc->PushState(nullptr);
        if (have < 1) {
            LogIssue(kIssueMalformed);
            return true;
        }
        return e.BeginMarkedContent(TakeOperand());
    default:
        break;
    }

    // A minimum, not an exact count: surplus operands are accepted, and sc below chooses its form
    // by how many there really are.
    const size_t n = static_cast<size_t>(RequiredOperands(op));
    if (have < n) {
        LogIssue(kIssueMalformed);
        return true;
    }
    GStateImpl& gs = *e.GetGStateImpl();
    const bool builds_path = op == ContentOp::e_m || op == ContentOp::e_l || op == ContentOp::e_c ||
                             op == ContentOp::e_v || op == ContentOp::e_y || op == ContentOp::e_re;
    // Only operators that add to the path are held to the bound, so a path at the limit can still
    // be closed, painted or dropped.
    if (builds_path)
        VQZ_CHECK(e.GetPathPointCount() < kMaxPathValues, "A path holds more than %d coordinates",
                  kMaxPathValues);

    switch (op) {
    // ---- General graphics state ----
    case ContentOp::e_q: {
        // Past the bound the oldest save of the level is forgotten: the
        // newest saves always restore. Every q of the level is handed out,
        // and so is every Q that closes one, so the caller's own stacks
        // follow the content's nesting.
        const ElementBuilderImpl::Save saved = e.PushGState();
        // Without a save there is no group to announce, so reading simply goes on.
        if (saved == ElementBuilderImpl::Save::e_not_saved)
            return true;
        if (saved == ElementBuilderImpl::Save::e_saved_forgetting_oldest)
            NoteOmission(ContentOmission::e_saves_too_deep, nullptr);
        e.SetType(Element::e_group_begin);
        e.SetReady(true);
        return false;
    }
    case ContentOp::e_Q:
        // The level's own state is never popped: a Q without its q inside a
        // form or cell leaves the enclosing content alone. A Q that closes a
        // forgotten save restores nothing, but closes the q all the same.
        if (!e.PopGState())
            return true;
        e.SetType(Element::e_group_end);
        e.SetReady(true);
        return false;
    case ContentOp::e_cm:
        return e.ConcatMatrix(Number(0, 6), Number(1, 6), Number(2, 6), Number(3, 6),
                              Number(4, 6), Number(5, 6));
    case ContentOp::e_w:
        gs.SetLineWidth(Number(0, 1));
        return true;
    case ContentOp::e_J:
        gs.SetLineCap(Integer(0, 1));
        return true;
    case ContentOp::e_j:
        gs.SetLineJoin(Integer(0, 1));
        return true;
    case ContentOp::e_M:
        gs.SetMiterLimit(Number(0, 1));
        return true;
    // Copies the array into plain numbers: [3 5] 6 d gives the values 3 and 5 with phase 6, and an
    // empty array gives an empty pattern, which in PDF is a solid line.
    case ContentOp::e_d: {
        SDF::Obj* dashes = Operand(0, 2);
        const double phase = Number(1, 2);
        std::vector<double> values;
        const size_t count = dashes->Size();
        values.reserve(count);
        for (size_t i = 0; i < count; ++i)
            values.push_back(dashes->GetAt(i)->GetNumber());
        gs.SetDashPattern(values, phase);
        return true;
    }
    case ContentOp::e_i:
        gs.SetFlatness(Number(0, 1));
        return true;
    case ContentOp::e_gs:
        return ExecExtGState();

    // ---- Paths ----
    case ContentOp::e_m:
        return e.MoveTo(Number(0, 2), Number(1, 2));
    case ContentOp::e_l:
        return e.LineTo(Number(0, 2), Number(1, 2));
    case ContentOp::e_c:
        return e.CurveTo(Number(0, 6), Number(1, 6), Number(2, 6), Number(3, 6), Number(4, 6),
                         Number(5, 6));
    case ContentOp::e_v:
        return e.CurveToV(Number(0, 4), Number(1, 4), Number(2, 4), Number(3, 4));
    case ContentOp::e_y:
        return e.CurveToY(Number(0, 4), Number(1, 4), Number(2, 4), Number(3, 4));
    case ContentOp::e_re:
        return e.Rect(Number(0, 4), Number(1, 4), Number(2, 4), Number(3, 4));
    case ContentOp::e_h:
        return e.ClosePath();
    // In the PaintPath calls the first flag asks for a stroke, the second and third are set
    // together for a fill, and the last is false only for the even-odd rule of f* and B*.
    case ContentOp::e_S:
        return e.PaintPath(true, false, false, true);
    case ContentOp::e_s:
        // The result of closing is ignored; the painting call decides whether an element is
        // complete.
        e.ClosePath();
        return e.PaintPath(true, false, false, true);
    case ContentOp::e_f:
    case ContentOp::e_F:
        return e.PaintPath(false, true, true, true);
    case ContentOp::e_f_star:
        return e.PaintPath(false, true, true, false);
    case ContentOp::e_B:
        return e.PaintPath(true, true, true, true);
    case ContentOp::e_B_star:
        return e.PaintPath(true, true, true, false);
    case ContentOp::e_b:
        return e.CloseFillStroke();
    case ContentOp::e_b_star:
        return e.CloseFillStrokeEvenOdd();
    case ContentOp::e_n:
        // Paints nothing but still ends the path, which is how a clip set by W or W* usually takes
        // effect.
        return e.PaintPath(false, false, false, true);
    // Only marks the path; the painting operator that follows ends it and applies the clip. True
    // selects the nonzero winding rule, false the even-odd rule.
    case ContentOp::e_W:
        e.SetClip(true);
        return true;
    case ContentOp::e_W_star:
        e.SetClip(false);
        return true;

    // ---- Text ----
    case ContentOp::e_BT:
        return e.BeginTextObject();
    case ContentOp::e_ET:
        return e.EndTextObject();
    case ContentOp::e_Tc:
        gs.SetCharSpacing(Number(0, 1));
        return true;
    case ContentOp::e_Tw:
        gs.SetWordSpacing(Number(0, 1));
        return true;
    // Kept as a percentage; Type3FontBegin divides by 100 when it builds the glyph matrix.
    case ContentOp::e_Tz:
        gs.SetHorizontalScale(Number(0, 1));
        return true;
    case ContentOp::e_TL:
        gs.SetLeading(Number(0, 1));
        return true;
    case ContentOp::e_Tf: {
        const char* name = Operand(0, 2)->GetName();
        const double size = Number(1, 2);
        return e.SetFont(m_resources.GetFont(name), size);
    }
    case ContentOp::e_Tr:
        gs.SetTextRenderMode(Integer(0, 1));
        return true;
    case ContentOp::e_Ts:
        gs.SetTextRise(Number(0, 1));
        return true;
    case ContentOp::e_Td:
        return e.MoveTextPos(Number(0, 2), Number(1, 2));
    case ContentOp::e_TD:
        return e.MoveTextPosSetLeading(Number(0, 2), Number(1, 2));
    case ContentOp::e_Tm:
        return e.SetTextMatrixOp(Number(0, 6), Number(1, 6), Number(2, 6), Number(3, 6),
                                 Number(4, 6), Number(5, 6));
    case ContentOp::e_T_star:
        return e.NextLine();
    // A wrong operand type throws here, unlike a missing operand, which is only logged. The type
    // is tested while the operand is still on the stack, since TakeOperand removes it.
    case ContentOp::e_Tj:
        VQZ_CHECK(Operand(0, 1)->IsString(), "Tj needs a string operand");
        return e.ShowText(TakeOperand());
    case ContentOp::e_TJ:
        VQZ_CHECK(Operand(0, 1)->IsArray(), "TJ needs an array operand");
        return e.ShowTextArray(TakeOperand());
    case ContentOp::e_quote:
        VQZ_CHECK(Operand(0, 1)->IsString(), "' needs a string operand");
        return e.MoveToNextLineShowText(TakeOperand());
    // The two spacings are read by position first: once TakeOperand has removed the string, the
    // positions counted from three operands no longer hold.
    case ContentOp::e_dquote: {
        const double aw = Number(0, 3);
        const double ac = Number(1, 3);
        VQZ_CHECK(Operand(2, 3)->IsString(), "\" needs a string operand");
        return e.SetSpacingMoveToNextLineShowText(TakeOperand(), aw, ac);
    }
    case ContentOp::e_d0:
        e.SetType3GlyphWidth(Number(0, 2), Number(1, 2));
        return true;
    case ContentOp::e_d1: {
        double values[6];
        for (size_t i = 0; i < 6; ++i)
            values[i] = Number(i, 6);
        e.SetType3GlyphWidth(values[0], values[1]);
        // Only a level marked by Type3FontBegin becomes a shape, so a stray d1 on a page does not
        // switch its colours off.
        if (e.IsGlyphProcedure())
            e.SetShapeOnly();
        return true;
    }

    // ---- Colour ----
    case ContentOp::e_CS:
        return ExecColorSpace(true);
    case ContentOp::e_cs:
        return ExecColorSpace(false);
    case ContentOp::e_SC:
    case ContentOp::e_sc: {
        const bool stroke = op == ContentOp::e_SC;
        // One, three and four operands have direct setters; other counts, such as two components,
        // go through ExecColor.
        if (have == 1)
            return stroke ? e.SetStrokeColor1(Number(0, 1)) : e.SetFillColor1(Number(0, 1));
        if (have == 3)
            return stroke ? e.SetStrokeColor3(Number(0, 3), Number(1, 3), Number(2, 3))
                          : e.SetFillColor3(Number(0, 3), Number(1, 3), Number(2, 3));
        if (have == 4)
            return stroke ? e.SetStrokeColor4(Number(0, 4), Number(1, 4), Number(2, 4),
                                              Number(3, 4))
                          : e.SetFillColor4(Number(0, 4), Number(1, 4), Number(2, 4),
                                            Number(3, 4));
        return ExecColor(stroke, true);
    }
    // Goes to ExecColor whatever the count, because the last operand may be the name of a pattern.
    case ContentOp::e_SCN:
        return ExecColor(true, true);
    case ContentOp::e_scn:
        return ExecColor(false, true);
    case ContentOp::e_G:
        return e.SetStrokeGray(Number(0, 1));
    case ContentOp::e_g:
        return e.SetFillGray(Number(0, 1));
    case ContentOp::e_RG:
        return e.SetStrokeRGB(Number(0, 3), Number(1, 3), Number(2, 3));
    case ContentOp::e_rg:
        return e.SetFillRGB(Number(0, 3), Number(1, 3), Number(2, 3));
    case ContentOp::e_K:
        return e.SetStrokeCMYK(Number(0, 4), Number(1, 4), Number(2, 4), Number(3, 4));
    case ContentOp::e_k:
        return e.SetFillCMYK(Number(0, 4), Number(1, 4), Number(2, 4), Number(3, 4));

    // ---- Shadings, XObjects, inline images ----
    case ContentOp::e_sh:
        return e.SetShadingObj(m_resources.GetShading(Operand(0, 1)->GetName()));
    case ContentOp::e_Do:
        return ExecXObject();
    // Nothing happens at the two ends of an inline image; the work is done at ID.
    case ContentOp::e_BI:
    case ContentOp::e_EI:
        return true;
    case ContentOp::e_ID:
        return InlineImage();

    // ---- Marked content, compatibility ----
    case ContentOp::e_BDC:
    case ContentOp::e_EMC:
    case ContentOp::e_MP:
    case ContentOp::e_DP:
        return ExecMarkedContent(op);
    case ContentOp::e_BX:
        ++e.CompatibilityDepth();
        return true;
    case ContentOp::e_EX:
        --e.CompatibilityDepth();
        return true;

    // ri, PS and BMC have already returned from the first switch; they are listed here to keep
    // this one complete.
    case ContentOp::e_none:
    case ContentOp::e_ri:
    case ContentOp::e_PS:
    case ContentOp::e_BMC:
        break;
    }
    return true;
}

// Selects the colour space for strokes or fills. A device name or an inline array is handed to the
// builder together with its ownership, while any other name is looked up in /ColorSpace and stays
// with the resources. An unknown name or another operand type is logged and leaves the current
// space as it was.
bool ElementReaderImpl::ExecColorSpace(bool stroke) {
    ElementBuilderImpl& e = *mp_element;
    SDF::Obj* operand = Operand(0, 1);
    if (operand->IsName()) {
        const char* name = operand->GetName();
        if (IsDeviceSpaceName(name)) {
            std::unique_ptr<SDF::Obj> owned = TakeOperand();
            return stroke ? e.SetStrokeColorSpaceByName(std::move(owned))
                          : e.SetFillColorSpaceByName(std::move(owned));
        }
        SDF::Obj* resource = m_resources.GetColorSpace(name, false);
        if (!resource) {
            LogIssue(kIssueUnknownOperator);
            return true;
        }
        ColorSpace cs(resource);
        return stroke ? e.SetStrokeColorSpace(cs) : e.SetFillColorSpace(cs);
    }
    if (operand->IsArray()) {
        std::unique_ptr<SDF::Obj> owned = TakeOperand();
        return stroke ? e.SetStrokeColorSpaceByName(std::move(owned))
                      : e.SetFillColorSpaceByName(std::move(owned));
    }
    LogIssue(kIssueMalformed);
    return true;
}

bool ElementReaderImpl::ExecColor(bool stroke, bool allow_pattern) {
    ElementBuilderImpl& e = *mp_element;
    const size_t n = GetStackSize();
    ColorValue color;
    color.Resize(static_cast<int32_t>(n));
    // Stops before the last operand, which may be a name and is dealt with below.
    for (size_t i = 0; i + 1 < n; ++i)
        color[i] = Number(i, n);
    SDF::Obj* last = Operand(n - 1, n);
    if (!allow_pattern || !last->IsName()) {
        color[n - 1] = last->GetNumber();
        GStateImpl* gs = e.GetGStateImpl();
        if (stroke)
            gs->SetStrokeColor(color);
        else
            gs->SetFillColor(color);
        return true;
    }
    int index = -1;
    SDF::Obj* pattern = m_resources.GetPattern(last->GetName(), index);
    // Caught when the colour is set, because PatternBegin would later throw for a pattern that is
    // already open.
    if (IsOpen(pattern)) {
        // The pattern's own cell uses it: paint white instead of recursing.
        NoteOmission(ContentOmission::e_pattern_uses_itself, pattern);
        return stroke ? e.SetStrokeRGB(1, 1, 1) : e.SetFillRGB(1, 1, 1);
    }
    color[n - 1] = 0;
    // Remembered with the pattern, since painting may happen in a deeper level: PatternBegin and
    // GetDefaultMatrixAt use it to find the matrix the pattern is anchored to.
    const int level = ResourceLevelToLevel(index);
    return stroke ? e.SetStrokePattern(pattern, color, level)
                  : e.SetFillPattern(pattern, color, level);
}

// Makes the named XObject the current element. With optional content in use, one state is pushed
// for it. That state stays pushed if an element results and is popped here if none does or an
// exception is thrown, so pushes and pops stay balanced.
bool ElementReaderImpl::ExecXObject() {
    ElementBuilderImpl& e = *mp_element;
    SDF::Obj* xobject = m_resources.GetXObject(Operand(0, 1)->GetName());
    if (IsOpen(xobject)) {
        // A form that draws itself, directly or through other forms.
        LogIssue(kIssueMalformed);
        NoteOmission(ContentOmission::e_form_draws_itself, xobject);
        return true;
    }
    if (mp_oc) {
        SDF::Obj* oc = xobject->FindObj("OC");
        // An /OC that is missing or not a dictionary still pushes a state, a null one, so the
        // later pop has something to match.
        mp_oc->PushState(oc && oc->IsDict() ? oc : nullptr);
        // Asked after the push, so that the answer includes the object's own /OC.
        e.SetOCVisible(OCVisibility());
    }
    bool goes_on = true;
    try {
        goes_on = e.SetXObjectFromObj(xobject);
    } catch (...) {
        if (mp_oc)
            mp_oc->PopState();
        throw;
    }
    // True from the builder means that no element was completed.
    if (goes_on) {
        // Not drawn (a PostScript form, an unknown subtype): no element will
        // pop the state.
        if (mp_oc)
            mp_oc->PopState();
        LogIssue(kIssueXObjectWithoutElement, xobject);
    }
    return goes_on;
}

// Applies a named /ExtGState dictionary. Exceptions of the object layer, from the lookup or from a
// bad entry, are logged here, so broken parameters do not stop the content.
bool ElementReaderImpl::ExecExtGState() {
    ElementBuilderImpl& e = *mp_element;
    try {
        SDF::Obj* dict = m_resources.GetResourceOf("ExtGState", Operand(0, 1)->GetName());
        if (!dict) {
            LogIssue(kIssueMalformed);
            return true;
        }
        SDF::Obj* smask = dict->FindObj("SMask");
        // SoftMaskBegin opens its level with the mask dictionary as owner, which is what this
        // finds. The whole dictionary is then skipped, so its other entries, such as a line width,
        // are not applied either.
        if (smask && IsOpen(smask)) {
            // Inside that very soft mask's group.
            LogIssue(kIssueMalformed);
            NoteOmission(ContentOmission::e_mask_in_own_group, smask);
            return true;
        }
        return e.SetExtGState(dict);
    } catch (const Common::Exception&) {
        LogIssue(kIssueMalformed);
        return true;
    }
}

// Handles the marked-content operators other than BMC. BDC and EMC push and pop the
// optional-content state as a pair; MP and DP mark a single point and leave that state alone.
bool ElementReaderImpl::ExecMarkedContent(ContentOp op) {
    ElementBuilderImpl& e = *mp_element;
    if (op == ContentOp::e_EMC) {
        if (mp_oc)
            mp_oc->PopState();
        return e.EndMarkedContent();
    }
    if (op == ContentOp::e_MP)
        return e.MarkedContentPoint(TakeOperand());

    // BDC and DP: tag, then properties (a name of /Properties or a dictionary).
    std::unique_ptr<SDF::Obj> props = TakeOperand();
    SDF::Obj* found = nullptr;
    if (props && props->IsName()) {
        try {
            found = m_resources.GetProperties(props->GetName());
        } catch (const Common::Exception&) {
            // A point with unknown properties can be dropped, but BDC must still open its range,
            // or the EMC that follows would close an outer one.
            if (op == ContentOp::e_DP) {
                LogIssue(kIssueMalformed);
                return true;
            }
            found = nullptr;
        }
    }
    std::unique_ptr<SDF::Obj> tag = TakeOperand();
    if (found) {
        // The name goes back to the stack (and with it); the element points
        // at the resource.
        PushObj(props.release());
    }
    if (op == ContentOp::e_DP)
        return e.MarkedContentPointProps(std::move(tag), std::move(props), found);

    if (mp_oc) {
        SDF::Obj* marking = nullptr;
        // Only a range tagged OC whose properties were found as a resource dictionary controls
        // visibility. For any other range, one with an inline dictionary included, marking stays
        // null.
        if (tag && tag->IsName() && std::strcmp(tag->GetName(), "OC") == 0 && found &&
            found->IsDict())
            marking = found;
        mp_oc->PushState(marking);
        // Asked after the push, so the range's own condition counts for the element.
        e.SetOCVisible(OCVisibility());
    }
    return e.BeginMarkedContentProps(std::move(tag), std::move(props), found);
}

} // namespace PDF
} // namespace vqz
