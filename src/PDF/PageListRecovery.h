// The pages of a document whose page tree gives none (its root missing, free
// or not a tree node, its kids looping or unreadable), and the catalog of one
// whose /Root gives none: the dictionaries of their /Type found among the
// document's objects, as a viewer falls back to.
#pragma once

#include <functional>
#include <vector>

namespace vqz {
namespace SDF {
class DocImpl;
class Indirect;
class Obj;
} // namespace SDF
namespace PDF {

// Whether `node` is a dictionary that loads (a free entry, an object that
// cannot be read or any other kind of object is not). Never throws.
bool IsLoadableDict(SDF::Obj* node);

// Whether the page tree under `root` (the catalog's /Pages, may be null)
// gives a first page: a readable node whose /Count is above 0 and under
// which page 1 is found. Never throws.
bool PageTreeGivesAPage(SDF::Obj* root);

// Calls `visit` with each in-use object of `doc` that is a dictionary whose
// /Type is the name `type`, in object-number order, until `visit` returns
// false. Objects that cannot be loaded are passed over.
void ForEachObjectOfType(SDF::DocImpl& doc, const char* type,
                         const std::function<bool(SDF::Indirect*)>& visit);

// The in-use objects of `doc` that are dictionaries of /Type /Page, in
// object-number order. Objects that cannot be loaded are passed over.
std::vector<SDF::Indirect*> FindPageObjects(SDF::DocImpl& doc);

// Makes `page` a kid of the recovered tree root `root`: the attributes it
// inherited through its old /Parent chain (/Resources, /MediaBox, /CropBox,
// /Rotate) become its own, then its /Parent is `root`. Never throws for a
// damaged old chain.
void AdoptRecoveredPage(SDF::Obj* page, SDF::Obj* root);

} // namespace PDF
} // namespace vqz
