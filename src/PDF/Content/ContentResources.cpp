/*
 * Names are resolved by one walk over the dictionary stack, which all the typed getters share.
 * They differ in what a miss does: a font falls back to a placeholder, a colour space lets the
 * caller choose, and the rest throw through GetResource.
 */
#include "PDF/Content/ContentResources.h"

#include <cstring>

#include "Common/Exception.h"
#include "SDF/Indirect.h"
#include "SDF/Name.h"
#include "SDF/Obj.h"
#include "SDF/SDFDoc.h"
#include "SDF/SDFDocImpl.h"

namespace vqz {
namespace PDF {

SDF::Obj* ContentResources::GetResourceOf(const char* category, const char* name,
                                          int* level) const {
    // Set before the walk, so the caller reads -1 even when the lookup ends in an exception.
    if (level)
        *level = -1;
    // The test comes before the decrement, so the unsigned index never wraps: three entries give
    // 2, 1, 0, and an empty stack gives no pass.
    for (size_t i = m_stack.size(); i-- > 0;) {
        SDF::Obj* entry = m_stack[i];
        if (!entry)
            continue;
        SDF::Obj* dict = entry->FindObj(category);
        if (!dict)
            continue;
        // A category dictionary that lacks the name does not end the search; the next outer level
        // is tried.
        SDF::Obj* value = dict->FindObj(name);
        if (value) {
            if (level)
                *level = static_cast<int>(i);
            return value;
        }
    }
    return nullptr;
}

namespace {

// What a resource of the category is called in messages.
const char* KindOfResource(const char* category) {
    static const struct {
        const char* category;
        const char* kind;
    } kinds[] = {
        {"XObject", "XObject"},
        {"Shading", "shading"},
        {"Pattern", "pattern"},
        {"ColorSpace", "colour space"},
        {"Properties", "property list"},
    };
    for (const auto& k : kinds)
        if (std::strcmp(k.category, category) == 0)
            return k.kind;
    // A category outside the table, such as "Font", is named by its own text.
    return category;
}

} // namespace

SDF::Obj* ContentResources::GetResource(const char* category, const char* name,
                                        int* level) const {
    SDF::Obj* res = GetResourceOf(category, name, level);
    VQZ_CHECK(res, "Missing resource: %s %s", KindOfResource(category), SDF::NameText(name).c_str());
    return res;
}

SDF::Obj* ContentResources::GetFont(const char* name) const {
    // Goes round GetResource, whose throw would leave no chance to substitute the placeholder.
    SDF::Obj* font = GetResourceOf("Font", name);
    if (font || !mp_doc)
        return font;
    return mp_doc->GetImpl().GetPlaceholderFont();
}

SDF::Obj* ContentResources::GetXObject(const char* name) const {
    return GetResource("XObject", name, nullptr);
}

SDF::Obj* ContentResources::GetShading(const char* name) const {
    return GetResource("Shading", name, nullptr);
}

SDF::Obj* ContentResources::GetProperties(const char* name) const {
    return GetResource("Properties", name, nullptr);
}

SDF::Obj* ContentResources::GetPattern(const char* name, int& level) const {
    return GetResource("Pattern", name, &level);
}

SDF::Obj* ContentResources::GetColorSpace(const char* name, bool throw_if_missing) const {
    if (throw_if_missing)
        return GetResource("ColorSpace", name, nullptr);
    return GetResourceOf("ColorSpace", name);
}

} // namespace PDF
} // namespace vqz
