// The image data of a PNG file, compressed and written by the PNG writer
// itself instead of by libpng: one zlib stream (raw deflate from zlib, with
// the two-byte header and the Adler-32 trailer put around it here), cut
// into IDAT chunks of a fixed size that the PNGEncoder writes, then IEND.
//
// The bytes handed in are the filtered rows, each led by its filter type
// byte, as a PNG decoder inflates them.
#pragma once

#include "Filters/PNGDeflateSample.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace vqz {
namespace Filters {
namespace PNG {

class PNGEncoder;

class ImageDataStream {
public:
    // `encoder` has written its info chunks; `chunk` is the most bytes of
    // compressed data per IDAT chunk.
    ImageDataStream(PNGEncoder& encoder, uint32_t chunk);
    ~ImageDataStream();
    ImageDataStream(const ImageDataStream&) = delete;
    ImageDataStream& operator=(const ImageDataStream&) = delete;

    // Each returns false on a library, zlib or sink error (the encoder
    // tells a sink's). Start once, before the first bytes.
    bool Start(const DeflateSettings& settings);
    bool Write(const uint8_t* data, size_t size);
    // Ends the zlib stream and writes the last IDAT chunk and IEND.
    bool Finish();

private:
    bool Deflate(int flush);
    bool WriteChunk();

    struct Zlib;
    PNGEncoder& m_encoder;
    std::unique_ptr<Zlib> mp_zlib;
    std::vector<uint8_t> m_chunk;
    size_t m_used = 0;
    uint32_t m_adler = 1;
};

} // namespace PNG
} // namespace Filters
} // namespace vqz
