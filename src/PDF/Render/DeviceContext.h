// A drawing device (a screen or a printer) as the rasterizer uses it: its
// capabilities and resolution, device-independent bitmaps stretched onto
// it, solid fills, and run-length compression of 8-bit bitmaps.
//
// This is the rasterizer's own interface; a platform supplies an
// implementation. On this platform there is no such device: the
// implementation made by CreateSystemDeviceContext reports every drawing
// call as not supported.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

namespace vqz {
namespace PDF {

// The header of a device-independent bitmap, with its palette.
struct DIBHeader {
    enum Compression : uint32_t { e_rgb = 0, e_rle8 = 1 };

    uint32_t size = 40;
    int32_t width = 0;
    int32_t height = 0;  // negative: rows top-down
    uint16_t planes = 1;
    uint16_t bit_count = 32;
    uint32_t compression = e_rgb;
    uint32_t size_image = 0;
    uint32_t colors_used = 0;
    uint32_t colors_important = 0;
    // Entries blue, green, red, 0.
    std::vector<std::array<uint8_t, 4>> palette;
};

// A bitmap made on a device, whose bits the caller fills.
class DIBSection {
public:
    virtual ~DIBSection() = default;
    virtual uint8_t* Bits() = 0;
    virtual int32_t BitsPerPixel() const = 0;
};

class DeviceContext {
public:
    // Capabilities asked with GetDeviceCaps.
    enum Cap { e_raster_caps, e_num_colors, e_planes, e_bits_pixel, e_log_pixels_x, e_log_pixels_y };
    // Bits of e_raster_caps.
    static constexpr int32_t kStretchDIB = 0x2000;
    static constexpr int32_t kDIBitmap = 0x80;

    virtual ~DeviceContext() = default;

    // One device unit per pixel, y growing downward.
    virtual void SetTextMapMode() = 0;
    virtual int32_t GetDeviceCaps(Cap cap) = 0;
    // Stretches the source rectangle of `bits` onto the destination
    // rectangle; the number of scan lines drawn.
    virtual int32_t StretchDIBits(int32_t x, int32_t y, int32_t width, int32_t height,
                                  int32_t src_x, int32_t src_y, int32_t src_width,
                                  int32_t src_height, const uint8_t* bits,
                                  const DIBHeader& header) = 0;
    virtual void Save() = 0;
    virtual void Restore() = 0;
    // Fills left, top, right, bottom (exclusive) with a solid colour.
    virtual void FillSolidRect(int32_t left, int32_t top, int32_t right, int32_t bottom,
                               uint8_t red, uint8_t green, uint8_t blue) = 0;
    // A bitmap for the header on this device; null when it cannot be made.
    virtual std::unique_ptr<DIBSection> CreateDIBSection(const DIBHeader& header) = 0;
    // The bits of `section` in the format of `header` (compression included):
    // with `out` null only the header's size_image is filled. The number of
    // scan lines converted, 0 on failure.
    virtual int32_t GetDIBits(DIBSection& section, DIBHeader& header, uint8_t* out) = 0;
};

// The device context of this platform for a device handle, which reports
// "Drawing to a device context is not supported on this platform" on every
// drawing call.
std::unique_ptr<DeviceContext> CreateSystemDeviceContext();

} // namespace PDF
} // namespace vqz
