// Optional content: which optional-content groups a configuration turns on,
// and whether content marked by a group or a membership dictionary is
// visible.
//
// A context is made for one configuration dictionary (normally the document's
// default /OCProperties /D). Its group states are fixed at construction; its
// stack of marked-content levels and current visibility change while a page
// is read. Groups and array members are compared by object identity.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace vqz {
namespace SDF {
class Obj;
class SDFDoc;
} // namespace SDF

namespace PDF {
namespace OCG {

// The /P entry of a membership dictionary.
enum VisibilityPolicy { e_AllOn = 0, e_AnyOn = 1, e_AnyOff = 2, e_AllOff = 3 };

class Context {
public:
    // Draw modes: obey the visibility, show all optional content, or (any
    // other value) hide all of it.
    enum DrawMode { e_VisibleContent = 0, e_AllContent = 1, e_NoContent = 2 };

    explicit Context(SDF::Obj* config);
    // A context holds a state for every group of its document and is read
    // and changed while a page is read: it is handed on by pointer, and a
    // question about visibility is asked of it (IsVisibleAlone), never of a
    // copy of it.
    Context(const Context&) = delete;
    Context& operator=(const Context&) = delete;

    // For a membership dictionary: its evaluation goes to `visible` and the
    // object is returned. For a group of the document: its state (false
    // without an entry). Anything else returns null and leaves `visible`
    // alone: the content it marks is not optional.
    SDF::Obj* TestVisibility(SDF::Obj* marking, bool& visible) const;

    // Opens a marked-content level. Inside hidden optional content a nested
    // group is not evaluated again, so it stays hidden.
    void PushState(SDF::Obj* marking);
    // Closes the innermost marked-content level.
    void PopState();
    // Empties the stack and starts again outside optional content.
    void ResetState();
    // The visibility of content read now.
    bool IsVisible() const;
    // The visibility of content marked by `marking` (null: not marked) and
    // by nothing around it: what IsVisible says after ResetState and
    // PushState(marking). The context is not changed, so it may be asked
    // while a page is read with it.
    bool IsVisibleAlone(SDF::Obj* marking) const;

    // The state of a group; false when the context has no entry for it.
    bool GetState(SDF::Obj* group) const;
    bool HasState(SDF::Obj* group) const;
    // Whether `obj` is, as the same object, an element of the document's
    // /OCProperties /OCGs.
    bool IsDocumentOCG(SDF::Obj* obj) const;

    SDF::Obj* GetConfig() const { return mp_config; }
    SDF::Obj* GetIntent() const { return mp_intent; }
    SDF::Obj* GetAS() const { return mp_as; }
    size_t GetStackDepth() const { return m_stack.size(); }

    // Read by the content reader.
    bool m_current_visibility = true;
    bool m_inside_oc = false;
    int32_t m_draw_mode = e_VisibleContent;
    bool m_outside_visibility = true;

private:
    // The visibility of content inside optional content (`inside`) whose
    // innermost level is `current`, or outside it.
    bool VisibleFor(bool inside, bool current) const;

    SDF::Obj* mp_config = nullptr;
    SDF::SDFDoc* mp_doc = nullptr;
    SDF::Obj* mp_intent = nullptr;
    SDF::Obj* mp_as = nullptr;
    std::map<const SDF::Obj*, bool> m_states;
    std::vector<std::pair<SDF::Obj*, bool>> m_stack;
    // The entries of the stack that hold a marking object, so that closing
    // a level need not look through every level still open.
    size_t m_marked_levels = 0;
};

// The object that stands for `obj` when comparing by identity: the indirect
// object for a referenced or loaded top-level object, else `obj` itself.
const SDF::Obj* Identity(SDF::Obj* obj);
// A dictionary whose /Type is /OCMD.
bool IsOCMD(SDF::Obj* obj);
// Whether `obj` is a dictionary listed, as the same object, in its
// document's /OCProperties /OCGs.
bool IsDocumentOCG(SDF::Obj* obj);
// The document's /OCProperties /OCGs array, or null.
SDF::Obj* GetDocumentOCGs(SDF::SDFDoc* doc);

bool GetInitialState(SDF::Obj* group, SDF::Obj* config);
// /BaseState when it is a name, else "ON".
std::string GetBaseState(SDF::Obj* config);
SDF::Obj* GetONArray(SDF::Obj* config);
SDF::Obj* GetOFFArray(SDF::Obj* config);

bool EvalOCMD(SDF::Obj* ocmd, const Context& context);
// Evaluates a visibility expression into `result`; answers whether it is
// valid. Expressions nested deeper than a fixed bound (including one that
// contains itself) are invalid.
bool EvalVisibilityExpression(SDF::Obj* ocmd, SDF::Obj* expression, const Context& context,
                              bool& result);
VisibilityPolicy GetOCMDPolicy(SDF::Obj* ocmd);
SDF::Obj* GetOCMDOCGs(SDF::Obj* ocmd);
SDF::Obj* GetOCMDVE(SDF::Obj* ocmd);
SDF::Obj* GetIntent(SDF::Obj* dict);
SDF::Obj* GetAS(SDF::Obj* dict);

} // namespace OCG
} // namespace PDF
} // namespace vqz
