// An image decoded into memory: its size, sample layout, colour kind,
// palette and transparency, with the samples handed out as new filters.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "Filters/Filter.h"

namespace vqz {
namespace Img {

class Image {
public:
    // Colour-space kinds.
    enum ColorKind : int32_t { e_gray = 0, e_rgb = 1, e_indexed = 3, e_unset = 6 };

    // A new input filter over a second data block; the caller owns it.
    virtual std::unique_ptr<Filters::Filter> GetSecondaryData() const = 0;
    // A new input filter over the decoded samples; the caller owns it.
    virtual std::unique_ptr<Filters::Filter> GetImageData() const = 0;
    // Throws "GetICCProfile() cannot be called on this image." unless a
    // subclass carries a profile.
    virtual std::unique_ptr<Filters::Filter> GetICCProfile() const;
    virtual ~Image();
    // The image-kind code of the subclass.
    virtual int32_t GetImageType() const = 0;
    // True once an image was read completely (width not 0).
    virtual bool IsValid() const { return m_width != 0; }

    bool HasTransparency() const { return m_has_transparency; }
    double GetXResolution() const { return m_x_resolution; }
    double GetYResolution() const { return m_y_resolution; }
    uint32_t GetWidth() const { return m_width; }
    uint32_t GetHeight() const { return m_height; }
    uint16_t GetBitsPerComponent() const { return m_bits_per_component; }
    uint16_t GetComponents() const { return m_components; }
    int32_t GetColorKind() const { return m_color_kind; }
    // RGB triples, or RGBA quadruples when the image has per-entry alpha.
    const std::vector<uint8_t>& GetPalette() const { return m_palette; }
    // The colour key: one grey value, or red, green and blue.
    const std::vector<uint16_t>& GetColorKey() const { return m_color_key; }

protected:
    bool m_has_transparency = false;
    double m_x_resolution = 0;
    double m_y_resolution = 0;
    uint32_t m_width = 0;
    uint32_t m_height = 0;
    uint16_t m_bits_per_component = 0;
    uint16_t m_components = 0;
    int32_t m_color_kind = e_unset;
    std::vector<uint8_t> m_palette;
    std::vector<uint16_t> m_color_key;
};

} // namespace Img
} // namespace vqz
