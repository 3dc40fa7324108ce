#include "PDF/OCGContext.h"

#include <map>
#include <optional>
#include <string_view>
#include <unordered_set>

#include "Common/Exception.h"
#include "PDF/ObjReaders.h"
#include "SDF/Indirect.h"
#include "SDF/Obj.h"
#include "SDF/SDFDoc.h"
#include "SDF/SDFDocImpl.h"

namespace vqz {
namespace PDF {
namespace OCG {

namespace {
// Deepest nesting of visibility expressions evaluated; real expressions are a
// few levels deep, and the bound ends one that contains itself.
constexpr int kMaxExpressionDepth = 64;

SDF::Obj* FindArray(SDF::Obj* dict, const char* key) {
    SDF::Obj* value = dict ? dict->FindObj(key) : nullptr;
    return value && value->IsArray() ? value : nullptr;
}

bool ArrayHolds(SDF::Obj* array, SDF::Obj* obj) {
    if (!array)
        return false;
    const SDF::Obj* id = Identity(obj);
    for (size_t i = 0, n = array->Size(); i < n; ++i)
        if (Identity(array->GetAt(i)) == id)
            return true;
    return false;
}

// What an expression that is an object of its own gave (valid or not, and
// its value) at a depth, within the evaluation of one visibility
// expression. Such an expression may be named many times (one that names
// the same one twice at each of its levels would be walked 2^levels times):
// it is walked once for each depth it is met at.
struct Evaluated {
    bool valid;
    bool result;
};
using Evaluations = std::map<std::pair<const SDF::Obj*, int>, Evaluated>;

// Evaluates one operand of an expression: a nested expression or a group of
// the document. False when it is neither or the nested one is invalid.
bool EvalOperand(SDF::Obj* ocmd, SDF::Obj* operand, const Context& context, int depth,
                 Evaluations& done, bool& value);

bool EvalExpression(SDF::Obj* ocmd, SDF::Obj* expr, const Context& context, int depth,
                    Evaluations& done, bool& result) {
    if (depth > kMaxExpressionDepth || !expr || !expr->IsArray() || expr->Size() < 2)
        return false;
    SDF::Obj* op = expr->GetAt(0);
    if (!op || !op->IsName())
        return false;
    const std::string_view name = op->GetName();
    const size_t n = expr->Size();
    if (name == "And" || name == "Or") {
        const bool is_and = name == "And";
        // And stops at the first false operand, Or at the first true one.
        for (size_t i = 1; i < n; ++i) {
            bool value = false;
            if (!EvalOperand(ocmd, expr->GetAt(i), context, depth, done, value))
                return false;
            if (value != is_and) {
                result = value;
                return true;
            }
        }
        result = is_and;
        return true;
    }
    if (name == "Not") {
        bool value = false;
        if (!EvalOperand(ocmd, expr->GetAt(1), context, depth, done, value))
            return false;
        result = !value;
        return true;
    }
    return false;
}

bool EvalOperand(SDF::Obj* ocmd, SDF::Obj* operand, const Context& context, int depth,
                 Evaluations& done, bool& value) {
    if (!operand)
        return false;
    if (operand->IsArray()) {
        const SDF::Obj* own = SDF::IndirectOf(operand);
        if (!own)  // met only here
            return EvalExpression(ocmd, operand, context, depth + 1, done, value);
        const auto key = std::make_pair(own, depth + 1);
        auto found = done.find(key);
        if (found == done.end()) {
            Evaluated e{false, false};
            e.valid = EvalExpression(ocmd, operand, context, depth + 1, done, e.result);
            found = done.emplace(key, e).first;
        }
        if (found->second.valid)
            value = found->second.result;
        return found->second.valid;
    }
    if (!context.IsDocumentOCG(operand))
        return false;
    value = context.GetState(operand);
    return true;
}
} // namespace

const SDF::Obj* Identity(SDF::Obj* obj) {
    SDF::Obj* ref = SDF::IndirectOf(obj);
    return ref != nullptr ? ref : obj;
}

bool IsOCMD(SDF::Obj* obj) { return obj && obj->IsDict() && IsNameObj(obj->FindObj("Type"), "OCMD"); }

SDF::Obj* GetDocumentOCGs(SDF::SDFDoc* doc) {
    if (!doc)
        return nullptr;
    try {
        SDF::Obj* props = doc->GetImpl().GetRoot()->FindObj("OCProperties");
        return props && props->IsDict() ? FindArray(props, "OCGs") : nullptr;
    } catch (const Common::Exception&) {
        return nullptr;  // no catalog: no optional content
    }
}

bool IsDocumentOCG(SDF::Obj* obj) {
    return obj && obj->IsDict() && ArrayHolds(GetDocumentOCGs(obj->GetDoc()), obj);
}

std::string GetBaseState(SDF::Obj* config) {
    SDF::Obj* base = config ? config->FindObj("BaseState") : nullptr;
    return base && base->IsName() ? std::string(base->GetName()) : std::string("ON");
}

SDF::Obj* GetONArray(SDF::Obj* config) { return FindArray(config, "ON"); }
SDF::Obj* GetOFFArray(SDF::Obj* config) { return FindArray(config, "OFF"); }

bool GetInitialState(SDF::Obj* group, SDF::Obj* config) {
    if (GetBaseState(config) == "OFF")
        return ArrayHolds(GetONArray(config), group);
    return !ArrayHolds(GetOFFArray(config), group);
}

VisibilityPolicy GetOCMDPolicy(SDF::Obj* ocmd) {
    SDF::Obj* p = ocmd ? ocmd->FindObj("P") : nullptr;
    if (IsNameObj(p, "AllOn"))
        return e_AllOn;
    if (IsNameObj(p, "AnyOff"))
        return e_AnyOff;
    if (IsNameObj(p, "AllOff"))
        return e_AllOff;
    return e_AnyOn;
}

SDF::Obj* GetOCMDOCGs(SDF::Obj* ocmd) { return ocmd ? ocmd->FindObj("OCGs") : nullptr; }
SDF::Obj* GetOCMDVE(SDF::Obj* ocmd) { return ocmd ? ocmd->FindObj("VE") : nullptr; }
SDF::Obj* GetIntent(SDF::Obj* dict) { return dict ? dict->FindObj("Intent") : nullptr; }
SDF::Obj* GetAS(SDF::Obj* dict) { return dict ? dict->FindObj("AS") : nullptr; }

bool EvalVisibilityExpression(SDF::Obj* ocmd, SDF::Obj* expression, const Context& context,
                              bool& result) {
    Evaluations done;
    return EvalExpression(ocmd, expression, context, 0, done, result);
}

bool EvalOCMD(SDF::Obj* ocmd, const Context& context) {
    SDF::Obj* ve = GetOCMDVE(ocmd);
    if (ve && ve->IsArray() && ve->Size() >= 1) {
        bool result = true;
        if (EvalVisibilityExpression(ocmd, ve, context, result))
            return result;
    }
    const VisibilityPolicy policy = GetOCMDPolicy(ocmd);
    SDF::Obj* ocgs = GetOCMDOCGs(ocmd);
    if (!ocgs)
        return true;
    if (ocgs->IsDict()) {
        if (!context.IsDocumentOCG(ocgs))
            return true;
        const bool s = context.GetState(ocgs);
        return policy == e_AllOn || policy == e_AnyOn ? s : !s;
    }
    size_t counted = 0, qualified = 0;
    const size_t n = ocgs->IsArray() ? ocgs->Size() : 0;
    for (size_t i = 0; i < n; ++i) {
        SDF::Obj* group = ocgs->GetAt(i);
        if (!group || !group->IsDict() || !context.IsDocumentOCG(group))
            continue;
        ++counted;
        const bool s = context.GetState(group);
        switch (policy) {
        case e_AnyOn:
            if (s)
                return true;
            break;
        case e_AnyOff:
            if (!s)
                return true;
            break;
        case e_AllOn:
            qualified += s ? 1 : 0;
            break;
        case e_AllOff:
            qualified += s ? 0 : 1;
            break;
        }
    }
    if (policy == e_AllOn || policy == e_AllOff)
        return qualified == counted;
    return false;
}

namespace {
// GetInitialState for every group of a configuration, with its /ON or /OFF
// list read once instead of searched once per group.
class InitialStates {
public:
    explicit InitialStates(SDF::Obj* config) : m_base_off(GetBaseState(config) == "OFF") {
        SDF::Obj* listed = m_base_off ? GetONArray(config) : GetOFFArray(config);
        for (size_t i = 0, n = listed ? listed->Size() : 0; i < n; ++i)
            m_listed.insert(Identity(listed->GetAt(i)));
    }
    bool Of(SDF::Obj* group) const {
        return m_listed.count(Identity(group)) != 0 ? m_base_off : !m_base_off;
    }

private:
    bool m_base_off;
    std::unordered_set<const SDF::Obj*> m_listed;
};
} // namespace

Context::Context(SDF::Obj* config) : mp_config(config) {
    if (!config)
        return;
    mp_doc = config->GetDoc();
    mp_intent = OCG::GetIntent(config);
    mp_as = OCG::GetAS(config);
    SDF::Obj* ocgs = GetDocumentOCGs(mp_doc);
    std::optional<InitialStates> initial;
    for (size_t i = 0, n = ocgs ? ocgs->Size() : 0; i < n; ++i) {
        SDF::Obj* group = ocgs->GetAt(i);
        try {
            if (group && group->IsDict()) {
                // Read when the first group needs it, and again for the
                // next group when it could not be read.
                if (!initial)
                    initial.emplace(config);
                m_states[Identity(group)] = initial->Of(group);
            }
        } catch (const Common::Exception&) {
            // An unreadable group gets no entry.
        }
    }
}

bool Context::HasState(SDF::Obj* group) const { return m_states.count(Identity(group)) != 0; }

bool Context::GetState(SDF::Obj* group) const {
    auto it = m_states.find(Identity(group));
    return it != m_states.end() && it->second;
}

bool Context::IsDocumentOCG(SDF::Obj* obj) const {
    // The map holds exactly the dictionaries of the document's /OCGs.
    return obj && HasState(obj);
}

SDF::Obj* Context::TestVisibility(SDF::Obj* marking, bool& visible) const {
    if (!marking)
        return nullptr;
    if (IsOCMD(marking)) {
        visible = EvalOCMD(marking, *this);
        return marking;
    }
    if (IsDocumentOCG(marking)) {
        visible = GetState(marking);
        return marking;
    }
    return nullptr;
}

void Context::PushState(SDF::Obj* marking) {
    if (marking) {
        if (m_current_visibility || m_stack.empty())
            marking = TestVisibility(marking, m_current_visibility);
        m_inside_oc = marking != nullptr;
    }
    m_stack.emplace_back(marking, m_current_visibility);
    if (marking)
        ++m_marked_levels;
}

void Context::PopState() {
    if (!m_stack.empty()) {
        if (m_stack.back().first)
            --m_marked_levels;
        m_stack.pop_back();
    }
    if (m_stack.empty()) {
        m_inside_oc = false;
        m_current_visibility = m_outside_visibility;
        return;
    }
    // Inside optional content while any level left holds a marking object.
    m_inside_oc = m_marked_levels != 0;
    if (!m_current_visibility)
        m_current_visibility = m_stack.back().second;
}

void Context::ResetState() {
    m_stack.clear();
    m_marked_levels = 0;
    m_current_visibility = m_outside_visibility;
    m_inside_oc = false;
}

bool Context::VisibleFor(bool inside, bool current) const {
    if (!inside)
        return m_outside_visibility;
    if (m_draw_mode == e_VisibleContent)
        return current;
    return m_draw_mode == e_AllContent;
}

bool Context::IsVisible() const { return VisibleFor(m_inside_oc, m_current_visibility); }

bool Context::IsVisibleAlone(SDF::Obj* marking) const {
    // As PushState on an empty stack: the marking is evaluated, starting
    // from the outside visibility, and is optional content when it is a
    // group or membership dictionary.
    bool current = m_outside_visibility;
    const bool inside = marking != nullptr && TestVisibility(marking, current) != nullptr;
    return VisibleFor(inside, current);
}

} // namespace OCG
} // namespace PDF
} // namespace vqz
