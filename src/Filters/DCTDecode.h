// The DCTDecode filter: baseline and progressive JPEG data in, one decoded
// scan line per refill out (width × output components bytes: 1 for grey,
// 3 for RGB, 4 for CMYK).
//
// The colour transform decides how 3- and 4-component data without an Adobe
// marker is read: -1 (unset) means 1 for three components and 0 otherwise;
// 1 reads YCbCr / YCCK, 0 RGB / CMYK. With an Adobe marker the marker decides.
// The output is RGB for YCbCr and RGB data, CMYK (samples as stored) for CMYK
// and YCCK data, grey for grey. Chroma is upsampled by replication.
//
// Decoding starts on the first read. Library errors raise
// vqz::Common::Exception with the library's message; truncated data does not
// raise: the rows past the damage are the library's fill. Garbage before the
// start-of-image marker is skipped within the source's first window.
#pragma once

#include <memory>

#include "Filters/BufFilter.h"

namespace vqz {
namespace Filters {

class JpegDecompressor;

class DCTDecode : public BufFilter {
public:
    // Takes the source. Throws when the decompressor cannot be created.
    explicit DCTDecode(std::unique_ptr<Filter> source, int32_t color_transform = -1);
    ~DCTDecode() override;

    const char* GetName() const override { return "DCTDecode"; }
    // Both report the bytes the decoder used from the old source's window to
    // it first; decoding goes on with the new source's window.
    void AttachFilter(std::unique_ptr<Filter> filter) override;
    std::unique_ptr<Filter> ReleaseAttachedFilter() override;
    void Flush() override {}
    uint64_t Process() override;

private:
    void Initialize();

    std::unique_ptr<JpegDecompressor> mp_jpeg;
    int32_t m_color_transform;
    uint64_t m_row_size = 0;
    bool m_initialized = false;
    bool m_ended = false;
};

} // namespace Filters
} // namespace vqz
