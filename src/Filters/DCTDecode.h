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
#include "Filters/ResumableDecoder.h"

namespace vqz {
namespace Filters {

class JpegDecompressor;

class DCTDecode : public BufFilter, public ResumableDecoder {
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

    // The library's state and the scan line of the window.
    uint64_t HeldBytes() const override;
    // The rest of the scan line in the window, then whole scan lines, which
    // the library passes over without their colour conversion and, where it
    // can, without their inverse transform. Starts decoding when it has not
    // started; library errors raise as in Process.
    uint64_t PassOver(uint64_t bytes) override;

private:
    void Initialize();
    // Starts decoding on the first read; false when the filter has ended.
    bool Start();

    std::unique_ptr<JpegDecompressor> mp_jpeg;
    int32_t m_color_transform;
    uint64_t m_row_size = 0;
    bool m_initialized = false;
    bool m_ended = false;
};

} // namespace Filters
} // namespace vqz
