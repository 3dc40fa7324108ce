// Fills a store of slice renderers with one copy of a prototype per pipeline
// token and lists them for the render stage.
//
// Elements kept from an earlier image are re-assigned, not rebuilt; a store
// too small for `count` is emptied and re-allocated for exactly `count`
// elements first, so push_back never meets a full store.
#pragma once

#include <cstddef>
#include <vector>

#include "Common/FixedCapacityVector.h"
#include "PDF/Image/ImageSliceRenderer.h"

namespace vqz {
namespace PDF {

template <typename R, size_t Align>
void FillRendererPool(Common::FixedCapacityVector<R, Align>& store, const R& prototype,
                      std::vector<ImageSliceRenderer*>& list, size_t count)
{
    if (store.capacity() < count)
        store.Reset(count);
    if (list.capacity() < count)
        list.reserve(count);
    for (R& r : store)
        r = prototype;
    while (store.size() < count)
        store.push_back(prototype);
    for (R& r : store)
        r.Prepare();
    list.clear();
    for (R& r : store)
        list.push_back(&r);
}

} // namespace PDF
} // namespace vqz
