#include "Filters/DecodeFault.h"

#include "Filters/ASCII85Decode.h"
#include "Filters/ASCIIHexDecode.h"
#include "Filters/FlateEncode.h"
#include "Filters/LZWDecode.h"
#include "Filters/RunLengthDecode.h"

namespace vqz {
namespace Filters {

namespace {
// The fault of one filter, when it is a decoder that keeps one.
DecodeFault FaultOf(const Filter& filter) {
    if (const auto* f = dynamic_cast<const FlateDecode*>(&filter)) return f->GetDecodeFault();
    if (const auto* f = dynamic_cast<const LZWDecode*>(&filter)) return f->GetDecodeFault();
    if (const auto* f = dynamic_cast<const ASCII85Decode*>(&filter)) return f->GetDecodeFault();
    if (const auto* f = dynamic_cast<const ASCIIHexDecode*>(&filter)) return f->GetDecodeFault();
    if (const auto* f = dynamic_cast<const RunLengthDecode*>(&filter)) return f->GetDecodeFault();
    return {};
}
} // namespace

DecodeFault FindDecodeFault(Filter& top) {
    DecodeFault found;
    for (Filter* f = &top; f; f = f->GetAttachedFilter())
        if (DecodeFault fault = FaultOf(*f)) found = fault;
    return found;
}

} // namespace Filters
} // namespace vqz
