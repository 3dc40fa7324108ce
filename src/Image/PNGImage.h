// A PNG file read completely into memory.
//
// The decoded rows are kept as libpng delivers them with no transformation
// but de-interlacing: samples at the stored bit depth (16-bit big-endian),
// palette indices for palette images, alpha interleaved for grey+alpha and
// RGB+alpha. Damaged data is not an exception: libpng reports it on the
// standard error stream and the image stays invalid (width 0) with the rows
// decoded so far.
#pragma once

#include "Image/Image.h"

namespace vqz {
namespace Img {

class PNGImage : public Image {
public:
    // Reads the whole PNG from `source`, which is deleted before returning.
    // An exception of the source, and a decoded size beyond the decoded-image
    // limit, raise from here.
    explicit PNGImage(std::unique_ptr<Filters::Filter> source);
    ~PNGImage() override;

    // A MemoryFilter over a copy of the second data block (empty for PNG).
    std::unique_ptr<Filters::Filter> GetSecondaryData() const override;
    // A MemoryFilter over a copy of the decoded rows.
    std::unique_ptr<Filters::Filter> GetImageData() const override;
    int32_t GetImageType() const override { return 2; }

    // Bytes per decoded row.
    size_t GetRowBytes() const { return m_row_bytes; }

    // The "PNGCompress" decode filter: the samples of the PNG file that
    // `source` holds (taken over and deleted), as a new input MemoryFilter.
    static std::unique_ptr<Filters::Filter> CreateDecodeFilter(std::unique_ptr<Filters::Filter> source);

private:
    std::vector<uint8_t> m_secondary;
    std::vector<uint8_t> m_rows;
    size_t m_row_bytes = 0;
};

} // namespace Img
} // namespace vqz
