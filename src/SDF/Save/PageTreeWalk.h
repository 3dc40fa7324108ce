// The pages of a document in page order, found by walking the page tree
// from the catalog's /Pages through /Kids: every node without /Kids is a
// page. Each node is entered once (a tree that loops ends) and the walk goes
// at most kMaxDepth levels deep; a node that cannot be loaded is passed over.
#pragma once

#include <cstddef>
#include <vector>

namespace vqz {
namespace SDF {

class Obj;

constexpr size_t kMaxPageTreeDepth = 256;

// The page objects under `pages` (the value of /Pages: a reference or a
// dictionary), as they appear in /Kids.
std::vector<Obj*> CollectPages(Obj* pages);

} // namespace SDF
} // namespace vqz
