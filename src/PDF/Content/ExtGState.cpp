/*
 * Applies an ExtGState dictionary to the graphics state of an element builder and translates blend
 * modes between names and numbers. SetExtGState hands over to ApplyExtGState, which walks the
 * dictionary once, resolves each value and calls the setter that belongs to its key. Some keys
 * affect one another, so the result for these is made independent of the key order by a lookup
 * before the walk or by flags kept during it. The document's repair level decides whether bad
 * names are also corrected in the dictionary itself. The name table serves both directions, and
 * the element writer uses it as well.
 */
#include "PDF/Content/ExtGState.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "Common/Exception.h"
#include "PDF/Content/ElementBuilderImpl.h"
#include "PDF/Content/GStateImpl.h"
#include "PDF/Content/SoftMask.h"
#include "SDF/DocIssueLog.h"
#include "SDF/Name.h"
#include "SDF/Obj.h"
#include "SDF/ParserNumbers.h"
#include "SDF/SDFDoc.h"
#include "SDF/SDFDocImpl.h"

namespace vqz {
namespace PDF {

namespace {

// The position of a name is its BlendMode number, so the order must match the enum: Multiply
// stands at index 2, as e_bl_multiply does. A new mode has to be added at the same place in both.
constexpr const char* kBlendModeNames[] = {
    "Compatible", "Normal",    "Multiply", "Screen",     "Difference", "Darken",
    "Lighten",    "ColorDodge", "ColorBurn", "Exclusion", "HardLight",  "Overlay",
    "SoftLight",  "Luminosity", "Hue",     "Saturation", "Color",
};

constexpr int kInvalidBlendModeIssue = 21021;

// Limits an opacity to the range 0 to 1: 1.5 becomes 1 and -0.2 becomes 0.
double Clamp01(double v) {
    return v < 0 ? 0 : (v > 1 ? 1 : v);
}

// Null for an object that belongs to no document; ApplyExtGState then works at repair level 0 and
// MarkBlendIssue does nothing.
SDF::DocImpl* DocOf(const SDF::Obj* obj) {
    SDF::SDFDoc* doc = obj != nullptr ? obj->GetDoc() : nullptr;
    return doc != nullptr ? &doc->GetImpl() : nullptr;
}

void MarkBlendIssue(SDF::DocImpl* doc) {
    if (doc != nullptr)
        doc->GetIssueLog().Mark(kInvalidBlendModeIssue);
}

// Gives -1 alike for null, for an object that is not a name and for an unknown name, so callers
// test only the sign.
int BlendModeOf(SDF::Obj* obj) {
    return obj != nullptr && obj->IsName() ? BlendModeFromName(obj->GetName()) : -1;
}

// BM: a name or an array of names; unknown names fall back to Compatible.
void ApplyBlendMode(GStateImpl& gs, SDF::Obj* value, int repair_level, SDF::DocImpl* doc) {
    if (value->IsName()) {
        int mode = BlendModeOf(value);
        if (mode < 0) {
            // The state gets Compatible while a repaired dictionary gets Normal. PDF treats the
            // two modes as equivalent, so reading the repaired entry later blends the same way.
            mode = e_bl_compatible;
            if (repair_level >= 3) {
                MarkBlendIssue(doc);
                value->SetName("Normal");
            }
        }
        gs.SetBlendMode(mode);
        return;
    }
    if (!value->IsArray())
        return;
    // The first known name in the array wins: [/Foo /Multiply /Screen] gives 2, Multiply.
    int chosen = -1;
    const size_t n = value->Size();
    for (size_t i = 0; i < n; ++i) {
        SDF::Obj* item = value->GetAt(i)->GetDirectObj();
        const int mode = BlendModeOf(item);
        if (mode >= 0) {
            if (chosen < 0) {
                chosen = mode;
                // At level 0 nothing after the first match matters. At higher levels the loop goes
                // on, so that from level 3 unknown names behind the match are repaired too; the
                // choice itself no longer changes.
                if (repair_level == 0)
                    break;
            }
        } else if (repair_level >= 3 && item->IsName()) {
            MarkBlendIssue(doc);
            item->SetName("Normal");
        }
    }
    // An empty array, or one without a known name, ends as Compatible.
    gs.SetBlendMode(chosen >= 0 ? chosen : e_bl_compatible);
}

// The value is a pair of dash array and phase, such as [[3 2] 0]. All numbers are read before the
// state is touched, so an element that raises an error leaves the old dash pattern in place.
void ApplyDash(GStateImpl& gs, SDF::Obj* value) {
    SDF::Obj* arr = value->GetAt(0)->GetDirectObj();
    const double phase = value->GetAt(1)->GetDirectObj()->GetNumber();
    std::vector<double> dashes;
    const size_t n = arr->Size();
    dashes.reserve(n);
    for (size_t i = 0; i < n; ++i)
        dashes.push_back(arr->GetAt(i)->GetDirectObj()->GetNumber());
    gs.SetDashPattern(dashes, phase);
}

bool KeyIs(const char* key, const char* name) {
    return std::strcmp(key, name) == 0;
}

} // namespace

int BlendModeFromName(const char* name) {
    // The tests run from left to right, so the second character is read only if the first is not
    // the terminator.
    if (name == nullptr || name[0] == '\0' || name[1] == '\0')
        return -1;
    for (int i = 0; i < static_cast<int>(std::size(kBlendModeNames)); ++i)
        if (std::strcmp(kBlendModeNames[i], name) == 0)
            return i;
    return -1;
}

const char* BlendModeName(int mode) {
    return mode >= 0 && mode < static_cast<int>(std::size(kBlendModeNames)) ? kBlendModeNames[mode]
                                                                             : nullptr;
}

void ApplyExtGState(ElementBuilderImpl& element, SDF::Obj* dict_obj) {
    if (dict_obj == nullptr)
        return;
    SDF::Obj* dict = dict_obj->GetDirectObj();
    // A value that is not a dictionary is ignored without an error and the state stays as it was.
    if (!dict->IsDict())
        return;
    VQZ_CHECK(element.GetGStateImpl() != nullptr, "The element has no graphics state");
    GStateImpl& gs = *element.GetGStateImpl();
    SDF::DocImpl* doc = DocOf(dict_obj);
    const int repair_level = doc != nullptr ? doc->GetRepairLevel() : 0;
    // Looked up before the walk because OP also sets the fill flag, but only where op is absent.
    // With OP true and op false, the fill flag ends false whichever key comes first.
    const bool has_fill_op = dict->FindObj("op") != nullptr;
    // These flags let BG2, TR2 and UCR2 win over BG, TR and UCR in either order: a newer key
    // overwrites the older one's value, and an older key that comes later is skipped.
    bool bg2_seen = false;
    bool tr2_seen = false;
    bool ucr2_seen = false;

    for (auto it = dict->DictBegin(); it != dict->DictEnd(); ++it) {
        const char* key = it->first->GetName();
        SDF::Obj* value = it->second != nullptr ? it->second->GetDirectObj() : nullptr;
        // A null value counts as an absent entry and leaves the parameter unchanged.
        if (value == nullptr || value->IsNull())
            continue;
        if (KeyIs(key, "LW")) {
            gs.SetLineWidth(value->GetNumber());
        } else if (KeyIs(key, "LC")) {
            gs.SetLineCap(SDF::NumberToI32(value->GetNumber()));
        } else if (KeyIs(key, "LJ")) {
            gs.SetLineJoin(SDF::NumberToI32(value->GetNumber()));
        } else if (KeyIs(key, "ML")) {
            gs.SetMiterLimit(value->GetNumber());
        } else if (KeyIs(key, "D")) {
            ApplyDash(gs, value);
        } else if (KeyIs(key, "RI")) {
            if (value->IsName())
                gs.SetRenderingIntent(GetRenderingIntentFromName(value->GetName()));
        } else if (KeyIs(key, "OP")) {
            const bool op = value->GetBool();
            gs.SetStrokeOverprint(op);
            if (!has_fill_op)
                gs.SetFillOverprint(op);
        } else if (KeyIs(key, "op")) {
            gs.SetFillOverprint(value->GetBool());
        } else if (KeyIs(key, "OPM")) {
            gs.SetOverprintMode(SDF::NumberToI32(value->GetNumber()));
        } else if (KeyIs(key, "Font")) {
            // The font goes through the element builder, not straight to the state, and is passed
            // without being resolved, so a reference to it arrives as a reference.
            element.SetFont(value->GetAt(0), value->GetAt(1)->GetDirectObj()->GetNumber());
        } else if (KeyIs(key, "FL")) {
            gs.SetFlatness(value->GetNumber());
        } else if (KeyIs(key, "SM")) {
            gs.SetSmoothness(value->GetNumber());
        } else if (std::strncmp(key, "SA", 2) == 0) {
            gs.SetStrokeAdjustment(value->GetBool());
        } else if (KeyIs(key, "BM")) {
            ApplyBlendMode(gs, value, repair_level, doc);
        } else if (KeyIs(key, "SMask")) {
            if (value->IsDict()) {
                const SoftMask mask(value);
                gs.SetSoftMask(&mask);
                // Records the CTM in force now. The element writer needs it to put the mask back
                // at the same place when the content is written.
                gs.GetSoftMaskMatrix() = gs.GetCTM();
            } else if (value->IsName()) {
                // Any name, not just None, removes the mask. A value that is neither a dictionary
                // nor a name leaves the present mask alone.
                gs.SetSoftMask(nullptr);
                gs.GetSoftMaskMatrix() = Common::Matrix2D();
            }
        } else if (KeyIs(key, "CA")) {
            gs.SetStrokeOpacity(Clamp01(value->GetNumber()));
        } else if (KeyIs(key, "ca")) {
            gs.SetFillOpacity(Clamp01(value->GetNumber()));
        } else if (KeyIs(key, "AIS")) {
            gs.SetAlphaIsShape(value->GetBool());
        } else if (std::strncmp(key, "TK", 2) == 0) {
            gs.SetTextKnockout(value->GetBool());
        } else if (KeyIs(key, "TR")) {
            if (tr2_seen)
                continue;
            // /Default belongs under TR2 only; a repairing read marks it bad.
            if (repair_level != 0 && value->IsName() && std::strcmp(value->GetName(), "Default") == 0)
                value->SetName("Bad");
            gs.SetTransferFunction(value);
        } else if (KeyIs(key, "TR2")) {
            tr2_seen = true;
            gs.SetTransferFunction(value);
        } else if (KeyIs(key, "BG")) {
            if (!bg2_seen)
                gs.SetBlackGeneration(value);
        } else if (KeyIs(key, "BG2")) {
            bg2_seen = true;
            gs.SetBlackGeneration(value);
        } else if (KeyIs(key, "UCR")) {
            if (!ucr2_seen)
                gs.SetUndercolorRemoval(value);
        } else if (KeyIs(key, "UCR2")) {
            ucr2_seen = true;
            gs.SetUndercolorRemoval(value);
        } else if (KeyIs(key, "HT")) {
            gs.SetHalftone(value);
        }
    }
}

// Returns true even where a null or a non-dictionary changed nothing; errors leave as exceptions.
bool ElementBuilderImpl::SetExtGState(SDF::Obj* ext_gstate) {
    ApplyExtGState(*this, ext_gstate);
    return true;
}

} // namespace PDF
} // namespace vqz
