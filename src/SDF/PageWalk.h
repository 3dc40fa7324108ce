// A walk over a document's pages in page order, as the document layer's
// page-number cache needs it. The walk belongs to the document model above
// this layer (which reads the nodes by SDF/PageTreeNodes.h), and is supplied
// through SetPageWalkFactory; without a factory no page is numbered.
#pragma once

#include <cstdint>
#include <memory>

namespace vqz {
namespace SDF {

class Obj;

class PageWalk {
public:
    virtual ~PageWalk() = default;
    // The current page's number (1-based); 0 once the walk has ended.
    virtual int32_t GetPageNumber() const = 0;
    // The current page's dictionary.
    virtual Obj* GetPage() const = 0;
    // Moves to the next page (the end after the last). May throw on a tree
    // it cannot walk.
    virtual void Next() = 0;
};

// Starts a walk on page `page_number` of the tree under `root`; page 0 gives
// a walk that has ended.
using PageWalkFactory = std::unique_ptr<PageWalk> (*)(Obj* root, int32_t page_number);

void SetPageWalkFactory(PageWalkFactory factory);
// The installed factory, or null.
PageWalkFactory GetPageWalkFactory();

} // namespace SDF
} // namespace vqz
