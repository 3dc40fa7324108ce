// Checked arithmetic for sizes, counts and offsets.
//
// Every size, count or offset that comes from a file (or is derived from one)
// goes through these before it sizes an allocation, bounds a loop or moves a
// read position. Each helper computes the exact mathematical result and throws
// vqz::Common::Exception when it does not fit the result type; mixed operand
// types are computed in their common type.
//
//   const uint64_t row = CheckedMul(width, components, bytes_per_sample);
//   const uint64_t end = CheckedAdd(offset, length);
//   const uint32_t n = CheckedCast<uint32_t>(count_from_file);
#pragma once

#include "Common/Exception.h"

#include <concepts>
#include <cstdint>
#include <type_traits>
#include <utility>

namespace vqz {
namespace Common {

template <std::integral A, std::integral B>
constexpr std::common_type_t<A, B> CheckedAdd(A a, B b)
{
    std::common_type_t<A, B> r{};
    const bool overflow = __builtin_add_overflow(a, b, &r);
    VQZ_CHECK(!overflow, "Arithmetic overflow in a size or offset computation");
    return r;
}

template <std::integral A, std::integral B, std::integral... Rest>
constexpr auto CheckedAdd(A a, B b, Rest... rest)
    requires(sizeof...(Rest) > 0)
{
    return CheckedAdd(CheckedAdd(a, b), rest...);
}

template <std::integral A, std::integral B>
constexpr std::common_type_t<A, B> CheckedSub(A a, B b)
{
    std::common_type_t<A, B> r{};
    const bool overflow = __builtin_sub_overflow(a, b, &r);
    VQZ_CHECK(!overflow, "Arithmetic overflow in a size or offset computation");
    return r;
}

template <std::integral A, std::integral B>
constexpr std::common_type_t<A, B> CheckedMul(A a, B b)
{
    std::common_type_t<A, B> r{};
    const bool overflow = __builtin_mul_overflow(a, b, &r);
    VQZ_CHECK(!overflow, "Arithmetic overflow in a size or offset computation");
    return r;
}

template <std::integral A, std::integral B, std::integral... Rest>
constexpr auto CheckedMul(A a, B b, Rest... rest)
    requires(sizeof...(Rest) > 0)
{
    return CheckedMul(CheckedMul(a, b), rest...);
}

// v converted to To; throws when the value does not fit (negative into
// unsigned, too large for a narrower type).
template <std::integral To, std::integral From>
constexpr To CheckedCast(From v)
{
    const bool fits = std::in_range<To>(v);
    VQZ_CHECK(fits, "Value %lld does not fit the target type", static_cast<long long>(v));
    return static_cast<To>(v);
}

// n rounded up to a multiple of `align` (a power of two); throws on overflow.
template <std::unsigned_integral T>
constexpr T CheckedAlignUp(T n, T align)
{
    return static_cast<T>(CheckedAdd(n, static_cast<T>(align - 1)) & ~static_cast<T>(align - 1));
}

} // namespace Common
} // namespace vqz
