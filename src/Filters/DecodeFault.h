// What a decoder tells of data that did not decode to its end.
//
// The decoders are tolerant: damaged data, or encoded data that runs out
// before the encoding says it ends, ends the decoded data quietly, with
// every byte decoded before that delivered. A decoder that met such a fault
// keeps it, so that a reader that reached the end of the data can tell a
// stream that ended as it should from one that broke off.
#pragma once

#include <cstdint>

namespace vqz {
namespace Filters {

class Filter;

struct DecodeFault {
    // The decoder's filter name ("FlateDecode"); null when there is no fault.
    const char* filter = nullptr;
    // What is wrong with the decoder's data, a static text ("ends early").
    const char* problem = nullptr;
    // The bytes the decoder delivered before the fault.
    uint64_t decoded = 0;
    // Whether the decoded data ends at the fault (else the decoder went on,
    // reading what it could of the rest).
    bool ends = true;
    // Whether the data decoded to their end and only their check value
    // tells that they were damaged: some of the bytes are wrong, not known
    // which (or the check value itself is). All `decoded` bytes were
    // delivered.
    bool check_failed = false;

    explicit operator bool() const { return problem != nullptr; }
};

// The fault of `top`'s chain nearest the encoded data: a decoder fed by a
// broken one breaks off too, and the first is the cause. No fault when every
// decoder of the chain ended as its encoding says.
DecodeFault FindDecodeFault(Filter& top);

// Has every decoder of `top`'s chain whose data carry a check value verify
// it, and keep a mismatch as its fault. Call it before anything is read:
// the check runs over all the data. Costs a pass over the decoded bytes.
void VerifyCheckValues(Filter& top);

} // namespace Filters
} // namespace vqz
