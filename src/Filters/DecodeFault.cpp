#include "Filters/DecodeFault.h"

#include <typeinfo>

#include "Filters/ASCII85Decode.h"
#include "Filters/ASCIIHexDecode.h"
#include "Filters/FlateEncode.h"
#include "Filters/LZWDecode.h"
#include "Filters/RunLengthDecode.h"

namespace vqz {
namespace Filters {

namespace {
// The fault of one filter, when it is a decoder that keeps one. The exact
// class is compared (none of them is derived from): a fraction of the cost
// of casts, for a look at every stream's end.
DecodeFault FaultOf(const Filter& filter) {
    const std::type_info& type = typeid(filter);
    if (type == typeid(FlateDecode)) return static_cast<const FlateDecode&>(filter).GetDecodeFault();
    if (type == typeid(LZWDecode)) return static_cast<const LZWDecode&>(filter).GetDecodeFault();
    if (type == typeid(ASCII85Decode)) return static_cast<const ASCII85Decode&>(filter).GetDecodeFault();
    if (type == typeid(ASCIIHexDecode)) return static_cast<const ASCIIHexDecode&>(filter).GetDecodeFault();
    if (type == typeid(RunLengthDecode)) return static_cast<const RunLengthDecode&>(filter).GetDecodeFault();
    return {};
}
} // namespace

DecodeFault FindDecodeFault(Filter& top) {
    DecodeFault found;
    for (Filter* f = &top; f; f = f->GetAttachedFilter())
        if (DecodeFault fault = FaultOf(*f)) found = fault;
    return found;
}

void VerifyCheckValues(Filter& top) {
    for (Filter* f = &top; f; f = f->GetAttachedFilter())
        if (typeid(*f) == typeid(FlateDecode)) static_cast<FlateDecode*>(f)->VerifyCheckValue();
}

} // namespace Filters
} // namespace vqz
