// The graphics-state part of the element writer: compares an element's state
// with the state the output already establishes and writes an operator only
// for what differs, applying the same setter to the written state. Parameters
// that PDF sets only through an ExtGState dictionary are gathered into one
// dictionary per call; equal dictionaries are shared within a document.
#include <cstring>
#include <vector>

#include "Common/Exception.h"
#include "Common/NearlyEqual.h"
#include "Filters/FilterWriter.h"
#include "PDF/Color/ColorSpace.h"
#include "PDF/Color/ColorSpaceImpl.h"
#include "PDF/Content/ElementWriterImpl.h"
#include "PDF/Content/ExtGState.h"
#include "PDF/Content/GState.h"
#include "PDF/Content/GStateImpl.h"
#include "PDF/Content/ISoftMask.h"
#include "PDF/Content/PatternColor.h"
#include "PDF/Font/Font.h"
#include "SDF/Dict.h"
#include "SDF/Indirect.h"
#include "SDF/Name.h"
#include "SDF/Obj.h"
#include "SDF/SDFDoc.h"
#include "SDF/SDFDocImpl.h"

namespace vqz {
namespace PDF {

namespace {

// A blend-mode code outside the table is written as Normal.
const char* BlendName(int mode) {
    const char* name = BlendModeName(mode);
    return name != nullptr ? name : "Normal";
}

// Reduces a mask to its dictionary, so masks are compared by object identity and null stands for
// having no mask.
SDF::Obj* MaskDict(const GState& g) {
    const ISoftMask* mask = g.GetSoftMask();
    return mask != nullptr ? mask->GetSDFObj() : nullptr;
}

// A matrix of zeros has no inverse, and the mask placement in WriteExtGStateParams inverts a
// product that contains the mask's matrix. A mask with such a matrix therefore gets no placement.
bool IsZeroMatrix(const Common::Matrix2D& m) {
    return Common::NearlyEqual(m.m_a, 0) && Common::NearlyEqual(m.m_b, 0) &&
           Common::NearlyEqual(m.m_c, 0) && Common::NearlyEqual(m.m_d, 0) &&
           Common::NearlyEqual(m.m_h, 0) && Common::NearlyEqual(m.m_v, 0);
}

// Component i of a colour, 0 where the value holds fewer components.
double Component(const ColorValue& c, int i) { return i < c.GetCount() ? c[static_cast<size_t>(i)] : 0; }

// Exact comparison over the first n components. A missing component counts as 0, so with n = 2 the
// values {0.5} and {0.5, 0} are equal.
bool ComponentsDiffer(const ColorValue& a, const ColorValue& b, int n) {
    for (int i = 0; i < n; ++i)
        if (Component(a, i) != Component(b, i))
            return true;
    return false;
}

// A null object still needs an entry: leaving the key out would keep the earlier function or
// halftone in force, while the name Default replaces it.
SDF::Obj* FunctionOrDefault(SDF::Obj* obj) {
    return obj != nullptr ? SDF::RefOrClone(obj) : new SDF::Name("Default");
}

} // namespace

// Opens the pending dictionary on the first parameter that differs; later calls for the same
// element return at once. An element whose parameters all match thus creates no dictionary and
// gets no gs operator.
void ElementWriterImpl::StartExtGState() {
    if (mp_pending_ext != nullptr)
        return;
    WriteText();
    // Reuses the dictionary that FindEqualExtGState last found to be a duplicate, so it does not
    // stay in the document as an unused indirect object. The slot is emptied first, because the
    // dictionary may enter the cache this time.
    if (mp_recycled_ext != nullptr) {
        SDF::Obj* dict = mp_recycled_ext;
        mp_recycled_ext = nullptr;
        // Entries of the earlier element must go, or they would be applied along with the new
        // ones. The start is fetched again in each round because an erase can invalidate the
        // iterator.
        while (dict->DictBegin() != dict->DictEnd())
            dict->Erase(dict->DictBegin());
        mp_pending_ext = dict;
    } else {
        mp_pending_ext = SDF::CreateIndirectDict(mp_doc->GetImpl());
    }
}

// Returns the dictionary to refer to: a cached one of equal value, or `dict` itself, which then
// joins the cache. Example: two elements in turn need ca 0.5. The first dictionary is cached, the
// second is set aside for reuse and the first is returned again, so both elements share one
// object.
SDF::Obj* ElementWriterImpl::FindEqualExtGState(SDF::Obj* dict) {
    // The hash is taken from the contents, so the dictionary must be complete here and must not
    // change once cached; otherwise a later lookup would search the wrong list or match other
    // values.
    const uint32_t h = dict->GetDirectObj()->Hash();
    std::vector<SDF::Obj*>& list = m_ext_cache[h];
    for (SDF::Obj* known : list) {
        // Different contents can share a hash, so the values decide.
        if (known->GetDirectObj()->IsEqualValue(dict->GetDirectObj())) {
            // Only a dictionary that did not enter the cache may be recycled. Emptying a cached
            // one would change the state of content that already refers to it.
            mp_recycled_ext = dict;
            return known;
        }
    }
    list.push_back(dict);
    return dict;
}

// Needs a pending dictionary, so the caller tests for one first. The resource name is asked for
// the shared dictionary, not for the one just filled.
void ElementWriterImpl::WriteExtGState() {
    SDF::Obj* dict = mp_pending_ext;
    mp_pending_ext = nullptr;
    SDF::Obj* used = FindEqualExtGState(dict);
    WriteNamedOperator(GetResourceName("ExtGState", "G", used), " gs");
}

// Each block follows one pattern: compare, open the dictionary if needed, bring `w` up to date,
// add the entry. Updating `w` is what lets the next element skip the same value. `m` goes in as
// the element's transform and comes out as the part still to be written after the gs operator.
void ElementWriterImpl::WriteExtGStateParams(Element& element, GState& g, GStateImpl& w,
                                             Common::Matrix2D& m) {
    if (g.GetBlendMode() != w.GetBlendMode()) {
        StartExtGState();
        w.SetBlendMode(g.GetBlendMode());
        mp_pending_ext->PutName("BM", BlendName(g.GetBlendMode()));
    }
    SDF::Obj* mask = MaskDict(g);
    if (mask != MaskDict(w)) {
        // Place the mask: the output's CTM must equal the mask's matrix when
        // the dictionary is applied; what is left of the element's transform
        // follows. (Removing a mask needs no placement.)
        const Common::Matrix2D s = g.GetSoftMaskMatrix();
        if (mask != nullptr && !IsZeroMatrix(s)) {
            // The element's CTM is the output's CTM times m, so m * CTM^-1 is the inverse of the
            // output's CTM, and p leads from there to s. With plain shifts: output 10, m 5, CTM 15
            // and mask matrix 12 give p = 5 - 15 + 12 = 2, and 10 + 2 is 12.
            const Common::Matrix2D p = m * element.GetCTM().Inverse() * s;
            if (!p.IsIdentity())
                WriteMatrix(p, true);
            // Takes p back out of the transform so that the element still ends at its own CTM. In
            // the example above m becomes -2 + 5 = 3, and 12 + 3 is 15.
            m = p.Inverse() * m;
        }
        StartExtGState();
        w.SetSoftMask(g.GetSoftMask());
        // The name None switches the earlier mask off; without an entry it would stay in force.
        mp_pending_ext->Put("SMask", mask != nullptr ? SDF::RefOrClone(mask) : new SDF::Name("None"));
    }
    if (g.GetFillOpacity() != w.GetFillOpacity()) {
        StartExtGState();
        w.SetFillOpacity(g.GetFillOpacity());
        // Case matters in these keys: ca is the opacity for fills, CA the one for strokes.
        mp_pending_ext->PutNumber("ca", g.GetFillOpacity());
    }
    if (g.GetStrokeOpacity() != w.GetStrokeOpacity()) {
        StartExtGState();
        w.SetStrokeOpacity(g.GetStrokeOpacity());
        mp_pending_ext->PutNumber("CA", g.GetStrokeOpacity());
    }
    if (g.GetAlphaIsShape() != w.GetAlphaIsShape()) {
        StartExtGState();
        w.SetAlphaIsShape(g.GetAlphaIsShape());
        mp_pending_ext->PutBool("AIS", g.GetAlphaIsShape());
    }
    // The two flags are written as a pair because OP without op sets both. If only the stroke flag
    // changed and OP stood alone, a reader would change the fill flag too, as ApplyExtGState does.
    if (g.GetStrokeOverprint() != w.GetStrokeOverprint() ||
        g.GetFillOverprint() != w.GetFillOverprint()) {
        StartExtGState();
        w.SetStrokeOverprint(g.GetStrokeOverprint());
        w.SetFillOverprint(g.GetFillOverprint());
        mp_pending_ext->PutBool("OP", g.GetStrokeOverprint());
        mp_pending_ext->PutBool("op", g.GetFillOverprint());
    }
    if (g.GetOverprintMode() != w.GetOverprintMode()) {
        StartExtGState();
        w.SetOverprintMode(g.GetOverprintMode());
        mp_pending_ext->PutNumber("OPM", g.GetOverprintMode());
    }
    if (g.GetStrokeAdjustment() != w.GetStrokeAdjustment()) {
        StartExtGState();
        w.SetStrokeAdjustment(g.GetStrokeAdjustment());
        mp_pending_ext->PutBool("SA", g.GetStrokeAdjustment());
    }
    if (g.GetSmoothness() != w.GetSmoothness()) {
        StartExtGState();
        w.SetSmoothness(g.GetSmoothness());
        mp_pending_ext->PutNumber("SM", g.GetSmoothness());
    }
    // This and the next three parameters are compared by object identity, so an equal function
    // held in another object is written again. The keys TR2, BG2 and UCR2 are used because they,
    // unlike TR, BG and UCR, accept the name Default.
    if (g.GetTransferFunction() != w.GetTransferFunction()) {
        StartExtGState();
        w.SetTransferFunction(g.GetTransferFunction());
        mp_pending_ext->Put("TR2", FunctionOrDefault(g.GetTransferFunction()));
    }
    if (g.GetBlackGeneration() != w.GetBlackGeneration()) {
        StartExtGState();
        w.SetBlackGeneration(g.GetBlackGeneration());
        mp_pending_ext->Put("BG2", FunctionOrDefault(g.GetBlackGeneration()));
    }
    if (g.GetUndercolorRemoval() != w.GetUndercolorRemoval()) {
        StartExtGState();
        w.SetUndercolorRemoval(g.GetUndercolorRemoval());
        mp_pending_ext->Put("UCR2", FunctionOrDefault(g.GetUndercolorRemoval()));
    }
    if (g.GetHalftone() != w.GetHalftone()) {
        StartExtGState();
        w.SetHalftone(g.GetHalftone());
        mp_pending_ext->Put("HT", FunctionOrDefault(g.GetHalftone()));
    }
    if (g.IsTextKnockout() != w.IsTextKnockout()) {
        StartExtGState();
        w.SetTextKnockout(g.IsTextKnockout());
        mp_pending_ext->PutBool("TK", g.IsTextKnockout());
    }
}

// Settles the colour space first and the colour second, since selecting a space resets the colour.
// A change to a device space is finished by one operator; other spaces get CS or cs, then SCN or
// scn. A space without components of its own leads to the pattern part at the end.
void ElementWriterImpl::WriteColor(GState& g, GStateImpl& w, bool stroke) {
    // By reference: a copy of a colour-space handle takes the process-wide
    // handle lock.
    const ColorSpace& cs = stroke ? g.GetStrokeColorSpaceRef() : g.GetFillColorSpaceRef();
    const ColorValue& color = stroke ? g.GetStrokeColor() : g.GetFillColor();
    auto set_color = [&](const ColorValue& c) {
        if (stroke)
            w.SetStrokeColor(c);
        else
            w.SetFillColor(c);
    };
    auto write_components = [&](const ColorValue& c, int n) {
        for (int i = 0; i < n; ++i) {
            mp_writer->WriteReal(Component(c, i));
            mp_writer->WriteUChar(' ');
        }
    };
    bool changed = false;
    // Spaces are the same only if they share one implementation object.
    if (cs.GetImpl() != (stroke ? w.GetStrokeColorSpaceRef() : w.GetFillColorSpaceRef()).GetImpl()) {
        if (stroke)
            w.SetStrokeColorSpace(cs);
        else
            w.SetFillColorSpace(cs);
        const ColorSpace::Type type = cs.GetType();
        // Indexed by stroke and by the type value, so the rows rely on gray, RGB and CMYK being
        // types 0, 1 and 2. A fill of 1, 0, 0 in DeviceRGB uses row 0, entry 1, which is rg.
        static const char* const kDeviceOps[2][3] = {{"g", "rg", "k"}, {"G", "RG", "K"}};
        // A device operator sets the space and the colour together, so nothing is left to do. A
        // later colour in the same device space does not come here; it is written with SCN or scn
        // below.
        if (type <= ColorSpace::e_device_cmyk) {
            set_color(color);
            const int n = type == ColorSpace::e_device_gray ? 1 : (type == ColorSpace::e_device_rgb ? 3 : 4);
            Out();
            write_components(color, n);
            const char* op = kDeviceOps[stroke ? 1 : 0][type];
            mp_writer->WriteBuffer(op, std::strlen(op));
            EndLine();
            return;
        }
        SDF::Obj* obj = cs.GetImpl()->GetSDFObj();
        // A plain Pattern space can be named directly in the content. One with a base space is not
        // a bare name and goes through the resources. Both texts are 11 characters long.
        if (type == ColorSpace::e_pattern && obj != nullptr && obj->GetDirectObj() != nullptr &&
            obj->GetDirectObj()->IsName() && std::strcmp(obj->GetDirectObj()->GetName(), "Pattern") == 0) {
            Out().WriteBuffer(stroke ? "/Pattern CS" : "/Pattern cs", 11);
            EndLine();
        } else {
            VQZ_CHECK(obj, "The colour space has no PDF object");
            WriteNamedOperator(GetResourceName("ColorSpace", "CS", obj), stroke ? " CS" : " cs");
        }
        // Forces the colour out even if it equals the written one, because CS and cs have just put
        // the output's colour back to the initial value of the space.
        changed = true;
    }

    const int n = cs.GetComponentNum();
    const char* scn = stroke ? "SCN" : "scn";
    if (n > 0) {
        if (changed || ComponentsDiffer(color, stroke ? w.GetStrokeColor() : w.GetFillColor(), n)) {
            set_color(color);
            Out();
            write_components(color, n);
            mp_writer->WriteBuffer(scn, 3);
            EndLine();
        }
        return;
    }
    const PatternColor& pattern = stroke ? g.GetStrokePattern() : g.GetFillPattern();
    SDF::Obj* pattern_obj = pattern.GetSDFObj();
    // Without a pattern object there is nothing to name, so no colour operator is written and `w`
    // keeps its pattern.
    if (pattern_obj == nullptr)
        return;
    const std::string op = std::string(" ") + scn;
    if (pattern.GetType() == PatternColor::e_uncolored_tiling_pattern) {
        // An uncoloured pattern takes its colour from the operands: written
        // for every element. A space without a base space gives no components.
        const ColorSpace base = cs.GetBaseColorSpace();
        // The colour operands come before the pattern name: with an RGB base and the colour 1, 0,
        // 0, the three numbers are written, then the name and scn.
        Out();
        if (base)
            write_components(color, base.GetComponentNum());
        if (stroke) {
            w.SetStrokeColor(color);
            w.SetStrokeColor(pattern);
        } else {
            w.SetFillColor(color);
            w.SetFillColor(pattern);
        }
        WriteNamedOperator(GetResourceName("Pattern", "PT", pattern_obj), op.c_str());
        return;
    }
    const PatternColor& written = stroke ? w.GetStrokePattern() : w.GetFillPattern();
    // A coloured pattern carries its own colours, so the same object in an unchanged space needs
    // no new operator.
    if (!changed && written.GetSDFObj() == pattern_obj)
        return;
    if (stroke)
        w.SetStrokeColor(pattern);
    else
        w.SetFillColor(pattern);
    WriteNamedOperator(GetResourceName("Pattern", "PT", pattern_obj), op.c_str());
}

// Writes the number, the operator and the line end. `op` must begin with a space, since nothing
// else separates it from the number.
void ElementWriterImpl::WriteNumberOp(double value, const char* op) {
    Out().WriteReal(value);
    mp_writer->WriteBuffer(op, std::strlen(op));
    EndLine();
}

// Values go out as the state holds them, without a range check. The comparisons are exact, so the
// smallest difference writes the operator again.
void ElementWriterImpl::WriteLineState(GState& g, GStateImpl& w) {
    if (g.GetFlatness() != w.GetFlatness()) {
        w.SetFlatness(g.GetFlatness());
        WriteNumberOp(g.GetFlatness(), " i");
    }
    if (g.GetLineCap() != w.GetLineCap()) {
        w.SetLineCap(g.GetLineCap());
        WriteNumberOp(g.GetLineCap(), " J");
    }
    if (g.GetLineJoin() != w.GetLineJoin()) {
        w.SetLineJoin(g.GetLineJoin());
        WriteNumberOp(g.GetLineJoin(), " j");
    }
    if (g.GetLineWidth() != w.GetLineWidth()) {
        w.SetLineWidth(g.GetLineWidth());
        WriteNumberOp(g.GetLineWidth(), " w");
    }
    if (g.GetMiterLimit() != w.GetMiterLimit()) {
        w.SetMiterLimit(g.GetMiterLimit());
        WriteNumberOp(g.GetMiterLimit(), " M");
    }
    std::vector<double> dash, written_dash;
    g.GetDashArray(dash);
    w.GetDashArray(written_dash);
    // One operator carries both the array and the phase, so a change in either writes both. The
    // array {3, 2} with phase 0 becomes [3 2 ] 0 d, and an empty array gives [] 0 d, a solid line.
    if (dash != written_dash || g.GetDashPhase() != w.GetDashPhase()) {
        w.SetDashPattern(dash, g.GetDashPhase());
        Filters::FilterWriter& out = Out();
        out.WriteUChar('[');
        for (double d : dash) {
            out.WriteReal(d);
            out.WriteUChar(' ');
        }
        out.WriteBuffer("] ", 2);
        WriteNumberOp(g.GetDashPhase(), " d");
    }
}

void ElementWriterImpl::WriteTextState(GState& g, GStateImpl& w) {
    if (g.GetCharSpacing() != w.GetCharSpacing()) {
        w.SetCharSpacing(g.GetCharSpacing());
        WriteNumberOp(g.GetCharSpacing(), " Tc");
    }
    if (g.GetWordSpacing() != w.GetWordSpacing()) {
        w.SetWordSpacing(g.GetWordSpacing());
        WriteNumberOp(g.GetWordSpacing(), " Tw");
    }
    if (g.GetHorizontalScale() != w.GetHorizontalScale()) {
        w.SetHorizontalScale(g.GetHorizontalScale());
        WriteNumberOp(g.GetHorizontalScale(), " Tz");
    }
    if (g.GetLeading() != w.GetLeading()) {
        w.SetLeading(g.GetLeading());
        WriteNumberOp(g.GetLeading(), " TL");
    }
    const Font font = g.GetFont();
    // Tf takes the font and the size together, so a new size alone repeats the font name. A state
    // without a valid font writes no Tf, even if its size differs.
    if (font.IsValid() &&
        (font.GetImpl() != w.GetFont().GetImpl() || g.GetFontSize() != w.GetFontSize())) {
        w.SetFont(font, g.GetFontSize());
        SDF::Obj* font_obj = font.GetImpl()->GetSDFObj();
        VQZ_CHECK(font_obj, "Bad font");
        const std::string name = GetResourceName("Font", "F", font_obj);
        Filters::FilterWriter& out = Out();
        out.WriteUChar('/');
        out.WriteBuffer(name.data(), name.size());
        out.WriteUChar(' ');
        WriteNumberOp(g.GetFontSize(), " Tf");
    }
    if (g.GetTextRenderMode() != w.GetTextRenderMode()) {
        w.SetTextRenderMode(g.GetTextRenderMode());
        WriteNumberOp(g.GetTextRenderMode(), " Tr");
    }
    if (g.GetTextRise() != w.GetTextRise()) {
        w.SetTextRise(g.GetTextRise());
        WriteNumberOp(g.GetTextRise(), " Ts");
    }
}

// Brings the output to the state `g` before the element itself is written. The order matters at
// the start: the ExtGState parameters may use up part of the transform, so they come before the
// matrix. `w` is the state already established and is updated along the way.
void ElementWriterImpl::WriteGState(Element& element, Element::Type type, GState& g,
                                    bool consume_transform) {
    RequireActive();
    GStateImpl& w = *m_written.Current();
    Common::Matrix2D m = g.GetTransform();
    // Starts clean, so a dictionary left behind by a call that ended in an exception is not
    // continued here.
    mp_pending_ext = nullptr;

    WriteExtGStateParams(element, g, w, m);
    // The gs operator must come before the remaining transform, because a soft mask is fixed in
    // the CTM in force when its dictionary is applied.
    if (mp_pending_ext != nullptr)
        WriteExtGState();

    // `m` is now what the mask placement left over; an identity needs no operator. With
    // consume_transform the element's own transform is cleared after writing, so writing the same
    // state again does not apply it twice.
    if (!(m == Common::Matrix2D())) {
        w.SetTransform(m);
        WriteMatrix(m, true);
        if (consume_transform)
            g.GetTransform() = Common::Matrix2D();
    }

    if (g.GetRenderingIntent() != w.GetRenderingIntent()) {
        w.SetRenderingIntent(g.GetRenderingIntent());
        static const char* const kIntents[] = {"/AbsoluteColorimetric ri", "/RelativeColorimetric ri",
                                               "/Saturation ri", "/Perceptual ri"};
        const int intent = g.GetRenderingIntent();
        // Codes 0, 2 and 3 have their own names; any other code, such as 1 or 7, is written as
        // RelativeColorimetric.
        const char* text = intent == 0 ? kIntents[0]
                                       : intent == 2 ? kIntents[2]
                                                     : intent == 3 ? kIntents[3] : kIntents[1];
        Out().WriteBuffer(text, std::strlen(text));
        EndLine();
    }

    WriteColor(g, w, true);
    WriteColor(g, w, false);
    WriteLineState(g, w);

    if ((type == Element::e_text || type == Element::e_text_new_line) && element.HasTextMatrix()) {
        // Written for every such element: the text matrix is not tracked.
        WriteMatrix(element.GetTextMatrix(), false);
        mp_writer->WriteBuffer(" Tm", 3);
        EndLine();
    }
    // Text parameters belong to the graphics state, so they are compared for each element type,
    // not just for text.
    WriteTextState(g, w);
}

} // namespace PDF
} // namespace vqz
