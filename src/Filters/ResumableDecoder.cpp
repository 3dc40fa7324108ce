/*
 * Gives decoders that can be left and resumed their default answers, and works on whole chains of
 * attached filters. Passing over offers the bytes to the decoder first, then reads and drops what
 * it left. The memory functions walk from the top filter down, and the limit is shared out from
 * the total that the count returns.
 */
#include "Filters/ResumableDecoder.h"

#include <algorithm>

#include "Filters/Filter.h"

namespace vqz {
namespace Filters {

uint64_t ResumableDecoder::PassOver(uint64_t) { return 0; }

void ResumableDecoder::LimitHeldBytes(uint64_t) {}

uint64_t PassOverBytes(Filter& filter, uint64_t bytes, uint64_t* dropped) {
    uint64_t passed = 0;
    if (auto* decoder = dynamic_cast<ResumableDecoder*>(&filter))
        passed = std::min(bytes, decoder->PassOver(bytes));
    const uint64_t skipped = passed;
    while (passed < bytes) {
        const uint64_t size = filter.Size();
        if (size == 0)
            break;
        // Takes no more than is still wanted: with 300 bytes to pass and windows of 256, the
        // second turn consumes 44.
        const uint64_t n = std::min(size, bytes - passed);
        filter.Consume(n);
        passed += n;
    }
    if (dropped != nullptr) *dropped = passed - skipped;
    return passed;
}

uint64_t HeldBytes(Filter& top) {
    uint64_t held = 0;
    for (Filter* f = &top; f != nullptr; f = f->GetAttachedFilter()) {
        const auto* decoder = dynamic_cast<const ResumableDecoder*>(f);
        const uint64_t bytes = decoder != nullptr ? decoder->HeldBytes() : kPlainFilterHeldBytes;
        // The sum stops at UINT64_MAX instead of wrapping round to a small figure.
        held = bytes > UINT64_MAX - held ? UINT64_MAX : held + bytes;
    }
    return held;
}

void LimitHeldBytes(Filter& top, uint64_t bytes) {
    // Taken once, before the walk changes what a decoder holds.
    const uint64_t all = HeldBytes(top);
    for (Filter* f = &top; f != nullptr; f = f->GetAttachedFilter()) {
        if (auto* decoder = dynamic_cast<ResumableDecoder*>(f)) {
            // What the rest of the chain holds is not the decoder's to take.
            const uint64_t others = all - std::min(all, decoder->HeldBytes());
            // With a decoder of 100 KiB above one plain filter of 64 KiB, a limit of 120 KiB
            // leaves the decoder 56 KiB.
            decoder->LimitHeldBytes(bytes > others ? bytes - others : 0);
        }
    }
}

} // namespace Filters
} // namespace vqz
