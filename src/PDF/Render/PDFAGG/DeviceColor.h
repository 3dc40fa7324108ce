// The device colour record: the one colour type of the renderer's pixel
// formats and span generators.
//
// Up to 32 colorant bytes followed by one alpha byte. The alpha byte sits
// right after the last colorant in use, so its index is the colorant count
// (3 for blue-green-red, 4 for CMYK complements, 1 for grey, n for n spot
// colorants). Colorants are premultiplied by alpha. Span generators write
// arrays of records, kDeviceColorSize bytes apart.
#pragma once

#include <cstdint>
#include <cstring>

namespace vqz {
namespace PDF {

// Most colorants a device colour can carry; a colour space with more
// components cannot be rendered (see RenderState::GetBaseColor).
constexpr int kMaxColorants = 32;
constexpr int kDeviceColorSize = kMaxColorants + 1;

struct DeviceColor {
    uint8_t c[kDeviceColorSize];

    DeviceColor() { std::memset(c, 0, sizeof(c)); }

    uint8_t& operator[](int i) { return c[i]; }
    const uint8_t& operator[](int i) const { return c[i]; }
    uint8_t* Data() { return c; }
    const uint8_t* Data() const { return c; }

    // A blue-green-red record with its alpha at index 3 (values as given, the
    // caller premultiplies).
    static DeviceColor BGRA(uint8_t b, uint8_t g, uint8_t r, uint8_t a)
    {
        DeviceColor d;
        d.c[0] = b;
        d.c[1] = g;
        d.c[2] = r;
        d.c[3] = a;
        return d;
    }
};

static_assert(sizeof(DeviceColor) == kDeviceColorSize, "device colours are packed 33 bytes apart");

} // namespace PDF
} // namespace vqz
