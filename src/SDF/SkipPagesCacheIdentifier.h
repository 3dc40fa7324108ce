// The identifier of a cache computed from the page tree: pages met on the way
// are not entered, so changes inside a page (its contents, its resources)
// leave the cache valid, while changes of the tree's nodes, their Kids arrays
// and counts do not.
#pragma once

#include "SDF/CacheIdentifier.h"

namespace vqz {
namespace SDF {

class SkipPagesCacheIdentifier : public CacheIdentifier {
public:
    // `root` is the page tree's root (the catalog's Pages).
    explicit SkipPagesCacheIdentifier(Obj* root) : CacheIdentifier(root) {}
    // Adds a page (a dictionary or stream whose Type is Page) to `skip`.
    void OnVisit(Indirect* ref, std::set<Indirect*>& skip) override;
};

} // namespace SDF
} // namespace vqz
