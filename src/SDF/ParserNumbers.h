// Conversions of the numbers the cross-reference and object parsers read.
//
// The object model keeps numbers as doubles; offsets become 64-bit unsigned
// integers with the fraction dropped, counts and object numbers 32-bit
// integers. Values outside the target range are clamped, never undefined.
#pragma once

#include <cstdint>

#include "SDF/Obj.h"

namespace vqz {
namespace SDF {

inline uint64_t NumberToU64(double v) {
    if (!(v > 0))
        return 0;
    if (v >= 18446744073709551615.0)
        return UINT64_MAX;
    return static_cast<uint64_t>(v);
}

inline int64_t NumberToI64(double v) {
    if (!(v > -9223372036854775808.0))
        return v < 0 ? INT64_MIN : 0;  // below the range, or NaN
    if (v >= 9223372036854775807.0)
        return INT64_MAX;
    return static_cast<int64_t>(v);
}

inline int32_t NumberToI32(double v) {
    const int64_t i = NumberToI64(v);
    return i < INT32_MIN ? INT32_MIN : i > INT32_MAX ? INT32_MAX : static_cast<int32_t>(i);
}

// Whether the object on a parser's stack is a direct number (a reference
// there would load an object in the middle of another one).
inline bool IsDirectNumber(const Obj* o) { return o && !o->IsIndirect() && o->IsNumber(); }

inline uint64_t ObjToU64(const Obj& o) { return NumberToU64(o.GetNumber()); }
inline int64_t ObjToI64(const Obj& o) { return NumberToI64(o.GetNumber()); }
inline int32_t ObjToI32(const Obj& o) { return NumberToI32(o.GetNumber()); }
inline uint16_t ObjToU16(const Obj& o) { return static_cast<uint16_t>(ObjToI64(o)); }

} // namespace SDF
} // namespace vqz
