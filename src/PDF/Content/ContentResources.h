// Name lookup for content streams: resolves the names that content operators
// use (fonts, XObjects, colour spaces, patterns, shadings, ExtGStates and
// property lists) over a stack of resource dictionaries, innermost first.
//
// Content nests (a page draws a form, a form fills with a pattern, a glyph
// procedure has its own resources) and each level brings its own resource
// dictionary; a name that a form's resources lack is still found in the
// resources of the page drawing it. The stack holds borrowed pointers into the
// document (entries may be null for a level without resources); lookups
// return borrowed objects and copy nothing.
//
// Used by one thread at a time; objects load on demand under the document's
// lock.
#pragma once

#include <cstddef>
#include <vector>

namespace vqz {
namespace SDF {
class Obj;
class SDFDoc;
} // namespace SDF

namespace PDF {

class ContentResources {
public:
    explicit ContentResources(SDF::SDFDoc* doc = nullptr) : mp_doc(doc) {}

    SDF::SDFDoc* GetDoc() const { return mp_doc; }
    void SetDoc(SDF::SDFDoc* doc) { mp_doc = doc; }

    // The stack itself: the last entry is the innermost.
    std::vector<SDF::Obj*>& GetStack() { return m_stack; }
    const std::vector<SDF::Obj*>& GetStack() const { return m_stack; }
    void Push(SDF::Obj* resources) { m_stack.push_back(resources); }
    // Removes the innermost entry (nothing on an empty stack).
    void Pop() {
        if (!m_stack.empty())
            m_stack.pop_back();
    }
    void Clear() { m_stack.clear(); }
    size_t Size() const { return m_stack.size(); }

    // The value of `name` in the `category` dictionary of the innermost entry
    // that has it, or null. `level`, when given, receives that entry's index
    // (-1 when not found). A resource entry or category value that is not a
    // dictionary makes the object layer throw.
    SDF::Obj* GetResourceOf(const char* category, const char* name, int* level = nullptr) const;

    // The font of `name`; a missing name gives the document's placeholder
    // font (a Helvetica dictionary shared by every miss), or null when the
    // content belongs to no document.
    SDF::Obj* GetFont(const char* name) const;
    // These throw "Missing resource" for a name that is not found; the
    // message goes on with the kind and the name ("Missing resource: XObject
    // /Im0").
    SDF::Obj* GetXObject(const char* name) const;
    SDF::Obj* GetShading(const char* name) const;
    SDF::Obj* GetProperties(const char* name) const;
    // Also gives the stack index where the pattern was found.
    SDF::Obj* GetPattern(const char* name, int& level) const;
    // A missing name throws when `throw_if_missing`, else gives null.
    SDF::Obj* GetColorSpace(const char* name, bool throw_if_missing) const;

private:
    // The lookup of the typed getters: throws "Missing resource" when absent.
    SDF::Obj* GetResource(const char* category, const char* name, int* level) const;

    std::vector<SDF::Obj*> m_stack;
    SDF::SDFDoc* mp_doc;
};

} // namespace PDF
} // namespace vqz
