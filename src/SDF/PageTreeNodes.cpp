/*
 * Tells pages from inner nodes by the keys of a node's dictionary. In IsPageNode a /Type of /Page
 * wins even over /Kids; in IsSinglePageRoot /Kids rules the page out first.
 */
#include "SDF/PageTreeNodes.h"

#include <cstring>

#include "SDF/NameIds.h"
#include "SDF/Obj.h"

namespace vqz {
namespace SDF {

namespace {
bool HasTypePage(Obj* node) {
    Obj* type = node->FindObj(Names::e_Type);
    return type && type->IsName() && std::strcmp(type->GetName(), "Page") == 0;
}
} // namespace

bool IsPageNode(Obj* node) {
    if (HasTypePage(node))
        return true;
    if (node->FindObj(Names::e_Kids))
        return false;
    return node->FindObj(Names::e_Contents) || node->FindObj(Names::e_Resources);
}

bool IsSinglePageRoot(Obj* root) { return !root->FindObj(Names::e_Kids) && HasTypePage(root); }

} // namespace SDF
} // namespace vqz
