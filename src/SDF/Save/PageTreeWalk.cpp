#include "SDF/Save/PageTreeWalk.h"

#include <set>
#include <utility>

#include "Common/Exception.h"
#include "SDF/NameIds.h"
#include "SDF/Obj.h"
#include "SDF/PageTreeNodes.h"

namespace vqz {
namespace SDF {

std::vector<Obj*> CollectPages(Obj* pages) {
    std::vector<Obj*> result;
    if (!pages)
        return result;
    std::set<const Obj*> entered;
    // Nodes still to enter, with their depth; the last one is entered next.
    std::vector<std::pair<Obj*, size_t>> pending{{pages, 0}};
    while (!pending.empty()) {
        auto [node, depth] = pending.back();
        pending.pop_back();
        try {
            Obj* direct = node->GetDirectObj();
            if (!direct || !direct->IsDict() || !entered.insert(direct).second)
                continue;
            if (depth == 0) {
                // The root: a node, or the one page, or no page at all.
                if (IsSinglePageRoot(direct)) {
                    result.push_back(node);
                    continue;
                }
            } else if (IsPageNode(direct)) {
                result.push_back(node);
                continue;
            }
            Obj* kids = direct->FindObj(Names::e_Kids);
            if (kids)
                kids = kids->GetDirectObj();
            if (!kids || !kids->IsArray()) {
                // A kid that is neither a page nor a node stands for a page.
                if (depth > 0)
                    result.push_back(node);
                continue;
            }
            if (depth + 1 >= kMaxPageTreeDepth)
                continue;
            for (size_t i = kids->Size(); i-- > 0;)
                if (Obj* kid = kids->GetAt(i))
                    pending.emplace_back(kid, depth + 1);
        } catch (const Common::Exception&) {
            // A node that cannot be read holds no pages we can reach.
        }
    }
    return result;
}

} // namespace SDF
} // namespace vqz
