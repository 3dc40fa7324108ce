/*
 * Works out which source pixels and weights feed each device column and row, and how much
 * converted data one device row can take over from the row above. ScaleMap::Build maps both axes
 * with BuildAxisMap, derives the row codes by comparing neighbouring entries of the row map, then
 * sizes the scratch rows. The axes and the image size must be set before Build, which only reads
 * them.
 */
#include "PDF/Image/ScaleMap.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Common/CheckedMath.h"

namespace vqz {
namespace PDF {

namespace {

void CopyArray(const Common::AlignedArray<uint32_t>& from, Common::AlignedArray<uint32_t>& to)
{
    to.clear();
    to.reserve(from.size());
    for (uint32_t v : from)
        to.push_back(v);
}

void CopyBuffer(const Common::AlignedBuffer& from, Common::AlignedBuffer& to)
{
    if (from.Empty()) {
        to.Free();
        return;
    }
    if (to.Capacity() != from.Capacity())
        to.Resize(from.Capacity());
    std::memcpy(to.Data(), from.Data(), from.Capacity());
}

// The order of the tests matters, since f and s may be equal and several can match; the cheaper
// reuse comes first. After rows 4 and 5, a need for 5 and 6 gives e_row_swap_convert_b: 5 moves to
// A and only 6 is converted.
int32_t ClassifyRow(uint32_t f, uint32_t s, uint32_t pf, uint32_t ps)
{
    if (f == pf && s == ps)
        return e_row_keep;
    if (f == ps && s == pf)
        return e_row_swap;
    if (f == pf)
        return e_row_convert_b;
    if (f == ps)
        return e_row_swap_convert_b;
    if (s == pf)
        return e_row_swap_convert_a;
    return e_row_convert_both;
}

} // namespace

void BuildAxisMap(const AxisMap& axis, uint32_t size, int level, Common::AlignedArray<uint32_t>& index,
                  Common::AlignedArray<uint32_t>& weight)
{
    index.clear();
    weight.clear();
    if (axis.end <= axis.first || size == 0)
        return;
    const uint32_t count = axis.end - axis.first;
    index.reserve(count);
    weight.reserve(count);
    const double k = 1.0 / (std::ldexp(1.0, level) * axis.scale);
    const uint64_t n = (static_cast<uint64_t>(size) + (uint64_t(1) << level) - 1) >> level;
    const uint32_t last = static_cast<uint32_t>(n - 1);
    for (uint32_t i = axis.first; i < axis.end; ++i) {
        // Takes the device pixel's centre into level coordinates. At scale 2 and level 0 with no
        // offset, device pixel 1 gives u = 0.75, hence f = 0, weight 192 for pixel 0 and 64 for
        // pixel 1.
        double u = (static_cast<double>(i) + axis.origin + 0.5 - axis.offset) * k;
        // Written as a negation so that a NaN also becomes 0 before the cast to an integer.
        if (!(u > 0))
            u = 0;
        // Positions past the last pixel are clamped to just after it (then
        // drawn from the last pixel below). The fraction is taken from the
        // clamped position: from the raw one it can exceed 1.5 and make the
        // weights negative.
        const double fu = std::min(u, static_cast<double>(last) + 1.0);
        const uint32_t f = static_cast<uint32_t>(fu);
        const double t = fu - static_cast<double>(f);
        uint32_t w1 = 0;
        uint32_t w2 = 0;
        uint32_t code = 1;
        if (t > 0.5) {
            w2 = static_cast<uint32_t>((t - 0.5) * 256 + 0.5);
            w1 = static_cast<uint32_t>((1.5 - t) * 256 + 0.5);
            // A second weight that rounds to 0 drops the second pixel, so no source row is
            // converted for nothing.
            code = w2 != 0 ? 2 : 1;
        } else {
            w2 = static_cast<uint32_t>((0.5 - t) * 256 + 0.5);
            w1 = static_cast<uint32_t>((t + 0.5) * 256 + 0.5);
            code = w2 != 0 ? 0 : 1;
        }
        uint32_t first = f;
        if (first > last) {
            first = last;
            code = 1;
        }
        // Code 2 at the last pixel is caught as well. The weights stay as they are: with code 1,
        // MapSecond names the first pixel again, so both belong to it.
        if (first + code - 1 > last)  // unsigned: code 0 at pixel 0 wraps
            code = 1;
        weight.push_back((w2 << 16) | (w1 & 0xFFFF));
        index.push_back(first | (code << 30));
    }
}

ScaleMap::ScaleMap(const ScaleMap& other)
{
    *this = other;
}

ScaleMap& ScaleMap::operator=(const ScaleMap& other)
{
    // Needed for correctness: CopyArray clears its target before reading the source, so
    // self-assignment would empty the maps.
    if (this == &other)
        return *this;
    x_axis = other.x_axis;
    y_axis = other.y_axis;
    width = other.width;
    height = other.height;
    level = other.level;
    row_codes = other.row_codes;
    pixel_bytes = other.pixel_bytes;
    CopyArray(other.x_index, x_index);
    CopyArray(other.x_weight, x_weight);
    CopyArray(other.y_index, y_index);
    CopyArray(other.y_weight, y_weight);
    CopyBuffer(other.row_a, row_a);
    CopyBuffer(other.row_b, row_b);
    CopyBuffer(other.row_out, row_out);
    return *this;
}

void ScaleMap::Build(int32_t new_level, uint32_t new_pixel_bytes)
{
    level = new_level;
    pixel_bytes = new_pixel_bytes;
    BuildAxisMap(x_axis, static_cast<uint32_t>(width), level, x_index, x_weight);
    BuildAxisMap(y_axis, static_cast<uint32_t>(height), level, y_index, y_weight);

    row_codes.clear();
    row_codes.reserve(y_index.size() + 1);
    for (uint32_t r = 0; r < y_index.size(); ++r) {
        // The first row has no row above, so nothing can be reused.
        if (r == 0) {
            row_codes.push_back(e_row_convert_both);
            continue;
        }
        row_codes.push_back(ClassifyRow(MapIndex(y_index[r]), MapSecond(y_index[r]), MapIndex(y_index[r - 1]),
                                    MapSecond(y_index[r - 1])));
    }
    row_codes.push_back(e_row_keep);

    const uint64_t bytes = Common::CheckedMul<uint64_t>(DeviceWidth(), pixel_bytes);
    const uint32_t capacity = Common::CheckedCast<uint32_t>(bytes == 0 ? 16 : bytes);
    // Rows only grow, so after a rebuild for smaller pixels their capacity may exceed the row
    // length.
    for (Common::AlignedBuffer* row : {&row_a, &row_b, &row_out})
        if (row->Capacity() < capacity)
            row->Resize(capacity);
}

} // namespace PDF
} // namespace vqz
