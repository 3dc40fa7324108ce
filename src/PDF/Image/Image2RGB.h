// The samples of an image as 8-bit RGB rows: any colour space, 1 to 16 bits
// per component, the decode array applied. Rows are converted one at a time
// through the colour space, so memory stays at one row of samples.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "PDF/Color/ColorSpace.h"

namespace vqz {
namespace Filters {
class Filter;
}
namespace PDF {

class ImageBase;

class Image2RGB {
public:
    // Reads the image's attributes and opens its samples. Throws for sizes
    // that are not positive or too large and for bits per component other
    // than 1, 2, 4, 8 and 16.
    explicit Image2RGB(const ImageBase& image);
    ~Image2RGB();

    int GetWidth() const { return m_width; }
    int GetHeight() const { return m_height; }
    // Writes the next row (width x 3 bytes) to `rgb`; false after the last
    // row. Samples missing from the stream read as 0.
    bool NextRow(uint8_t* rgb);

private:
    int m_width;
    int m_height;
    int m_bpc;
    int m_components;
    int m_row = 0;
    ColorSpace m_cs;
    std::unique_ptr<Filters::Filter> mp_samples;
    std::vector<uint8_t> m_row_bytes;
    // Per component: decoded value = low + sample x scale.
    std::vector<double> m_low;
    std::vector<double> m_scale;
    // 8-bit samples with the default decode: whole rows go through the
    // colour space's row conversion.
    bool m_row_convert = false;
};

} // namespace PDF
} // namespace vqz
