// The pages of a document in page order, found by walking the page tree
// from the catalog's /Pages through /Kids, with the document's rules of what
// a page is (SDF/PageTreeNodes.h): a kid that is a page, or that is no node
// with a /Kids array, is a page; a root without /Kids is a page only when it
// says so. Each node is entered once (a tree that loops ends) and the walk
// goes at most kMaxDepth levels deep; a node that cannot be loaded is passed
// over.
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
