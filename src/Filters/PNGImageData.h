// The image data of a PNG file, compressed and written by the PNG writer
// itself instead of by libpng: one zlib stream (raw deflate, with the
// two-byte header and the Adler-32 trailer put around it here), cut into
// IDAT chunks of a fixed size that the PNGEncoder writes, then IEND.
//
// Image data of up to kHoldBytes is held and compressed in one call by
// libdeflate, which takes about half zlib's time for files no larger;
// larger images (drawn and written in bands) stream through zlib, and so do
// tiny ones, below kMinHoldBytes, where zlib's blocks come out smaller.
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

    static constexpr uint64_t kHoldBytes = uint64_t{32} << 20;
    static constexpr uint64_t kMinHoldBytes = uint64_t{16} << 10;

    // Each returns false on a library, compressor or sink error (the
    // encoder tells a sink's). Start once, before the first bytes, with the
    // number of bytes the image data will have.
    bool Start(const DeflateSettings& settings, uint64_t total);
    bool Write(const uint8_t* data, size_t size);
    // `count` copies of the same filtered row. When streaming, zlib codes
    // them with its run-length strategy, in their own blocks: a blank page
    // area costs a small part of the time the match search would take.
    bool WriteRepeated(const uint8_t* data, size_t size, uint64_t count);
    // Ends the zlib stream and writes the last IDAT chunk and IEND.
    bool Finish();

private:
    bool Deflate(int flush);
    bool WriteChunk();
    bool CompressHeld();
    bool SetStrategy(int strategy);

    struct Zlib;
    PNGEncoder& m_encoder;
    std::unique_ptr<Zlib> mp_zlib;
    DeflateSettings m_settings{};
    // The image data when it is compressed in one call.
    bool m_holding = false;
    std::vector<uint8_t> m_held;
    std::vector<uint8_t> m_chunk;
    size_t m_used = 0;
    uint32_t m_adler = 1;
};

} // namespace PNG
} // namespace Filters
} // namespace vqz
