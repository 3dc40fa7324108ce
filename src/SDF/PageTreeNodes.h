// What the nodes of a page tree are. Every reader of the tree goes by these
// rules, so that all of them find the same pages: the document model's page
// iterator (and so the converter, and the page numbers of this layer) and
// the saving layer's walks of the tree (the linearization planner, and the
// pages kept out of object streams).
#pragma once

namespace vqz {
namespace SDF {

class Obj;

// Whether `node`, a dictionary met in a /Kids array, is a page: its /Type
// is /Page; else it is none when it has /Kids; else it is one when it has
// /Contents or /Resources. (A kid that is neither a page nor a node with a
// /Kids array reads as an empty page where it stands.)
bool IsPageNode(Obj* node);

// Whether `root`, the root of a page tree (a dictionary), is itself the
// document's one page: it has no /Kids and its /Type is /Page. Any other
// root without /Kids holds no page: an empty tree, the catalog named as its
// own tree, and a root without /Type however much it looks like a page
// (/MediaBox, /Contents or /Resources, with or without /Count).
bool IsSinglePageRoot(Obj* root);

} // namespace SDF
} // namespace vqz
