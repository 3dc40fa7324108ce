// Image samples in the colorants of their own colour space (of the base space
// of an Indexed one), one byte per colorant, followed by an alpha byte when
// the image has a colour key: the output for grey and mask images and for
// output that keeps spot colorants. See ImageSampleConverter.
//
// Bytes are the decoded component values times 255. An image mask delivers
// coverage instead: 255 where the mask paints, 0 where it does not, the
// bytes the one-bit expansion tables give for it. A keyed-out pixel has all
// bytes 0.
#pragma once

#include "PDF/Image/ImageSampleConverter.h"

namespace vqz {
namespace PDF {

class Image2DeviceN : public ImageSampleConverter {
public:
    // `rows` rows of `width` pixels from `source` (taken over); `color_key`
    // is the image's /Mask array (anything else is ignored).
    Image2DeviceN(int width, uint64_t rows, int bits, int components, bool image_mask, const ColorSpace& cs,
                  SDF::Obj* decode, std::unique_ptr<Filters::Filter> source, SDF::Obj* color_key);

    const char* GetName() const override { return "Image2DeviceN"; }
    // Bytes per pixel: the colorants, plus alpha with a colour key.
    int GetPixelBytes() const { return m_pixel_bytes; }

protected:
    uint64_t ConvertBuffer() override;

private:
    int m_channels = 1;
    int m_pixel_bytes = 1;
    bool m_indexed = false;
    uint64_t m_chunk = 0;
    std::vector<uint8_t> m_rows;   // Indexed: 256 rows of m_channels bytes
    std::vector<uint8_t> m_remap;  // 256 per component
};

} // namespace PDF
} // namespace vqz
