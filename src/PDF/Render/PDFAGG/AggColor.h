// AGG's colour types, included through here so that AGG's sRGB tables are
// built on first use rather than at start-up.
//
// AGG keeps its sRGB <-> linear tables as static data members of a class
// template (sRGB_conv_base<T>::lut). Including its colour headers makes a
// translation unit instantiate them, and every process then fills them with
// about a thousand pow() calls during static initialisation, whether or not
// it ever converts an sRGB colour. The conversions below are AGG's own,
// specialised to read the same tables (made by the same constructors) from
// function-local statics, so the tables cost nothing until a first
// conversion. Include this before any other AGG colour header: a later
// include would instantiate the static tables first, which the compiler
// rejects.
#pragma once

#include <agg_gamma_lut.h>

namespace vqz {
namespace PDF {

template <class T>
const agg::sRGB_lut<T>& SrgbLookupTable() {
    static const agg::sRGB_lut<T> table;
    return table;
}

} // namespace PDF
} // namespace vqz

namespace agg {

template <>
inline float sRGB_conv_base<float>::rgb_from_sRGB(int8u x) {
    return vqz::PDF::SrgbLookupTable<float>().dir(x);
}
template <>
inline int8u sRGB_conv_base<float>::rgb_to_sRGB(float x) {
    return vqz::PDF::SrgbLookupTable<float>().inv(x);
}
template <>
inline int16u sRGB_conv_base<int16u>::rgb_from_sRGB(int8u x) {
    return vqz::PDF::SrgbLookupTable<int16u>().dir(x);
}
template <>
inline int8u sRGB_conv_base<int16u>::rgb_to_sRGB(int16u x) {
    return vqz::PDF::SrgbLookupTable<int16u>().inv(x);
}
template <>
inline int8u sRGB_conv_base<int8u>::rgb_from_sRGB(int8u x) {
    return vqz::PDF::SrgbLookupTable<int8u>().dir(x);
}
template <>
inline int8u sRGB_conv_base<int8u>::rgb_to_sRGB(int8u x) {
    return vqz::PDF::SrgbLookupTable<int8u>().inv(x);
}

} // namespace agg

#include <agg_color_gray.h>
#include <agg_color_rgba.h>
