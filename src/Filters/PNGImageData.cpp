#include "Filters/PNGImageData.h"

#include "Common/LibraryRoutines.h"
#include "Filters/PNGEncoder.h"
#include "Platform/Platform.h"

#include <libdeflate.h>
#include <zlib.h>

namespace vqz {
namespace Filters {
namespace PNG {

namespace {
// libdeflate's compressor and checksum (vectorised, several times zlib's),
// opened with the first PNG written.
#define FOLIAN_DEFLATE_ROUTINES(X) \
    X(libdeflate_adler32) \
    X(libdeflate_alloc_compressor) \
    X(libdeflate_deflate_compress) \
    X(libdeflate_deflate_compress_bound) \
    X(libdeflate_free_compressor)

FOLIAN_LIBRARY_ROUTINES(DeflateRoutines, Libdeflate, FOLIAN_DEFLATE_ROUTINES, FOLIAN_DEFLATE_SONAME, "libdeflate")

// zlib's window of 32 KiB, in the stream header and for deflate.
constexpr int kWindowBits = 15;
constexpr int kMemoryLevel = 8;

// The stream header as zlib writes it: method 8 and the window, then the
// level class and the check bits that make the pair a multiple of 31.
void StreamHeader(int level, uint8_t* out)
{
    const int level_class = level < 2 ? 0 : level < 6 ? 1 : level == 6 ? 2 : 3;
    unsigned header = (Z_DEFLATED + ((kWindowBits - 8) << 4)) << 8 | level_class << 6;
    header += 31 - header % 31;
    out[0] = static_cast<uint8_t>(header >> 8);
    out[1] = static_cast<uint8_t>(header);
}

// zlib takes at most this many bytes per call.
constexpr size_t kMostPerCall = size_t{1} << 30;

// libdeflate's level for zlib's settings. Smooth images (zlib's level 6)
// need the deeper match search of 7 to find their repeats at long
// distances (at 6 and below up to a third larger). For the rest 4 is about
// half zlib's time at level 4 and no larger, except on dense grey images
// (zlib's filtered strategy), up to 6% larger; higher levels gain 1 to 3%
// for up to twice the time on photographs.
int LibdeflateLevel(const DeflateSettings& settings) { return settings.level >= 6 ? 7 : 4; }
} // namespace

struct ImageDataStream::Zlib {
    z_stream stream{};
    bool open = false;
    ~Zlib()
    {
        if (open)
            deflateEnd(&stream);
    }
};

ImageDataStream::ImageDataStream(PNGEncoder& encoder, uint32_t chunk)
    : m_encoder(encoder), mp_zlib(new Zlib), m_chunk(chunk)
{
    Libdeflate(); // a missing library fails here, before any image data
}

ImageDataStream::~ImageDataStream() = default;

bool ImageDataStream::Start(const DeflateSettings& settings, uint64_t total)
{
    m_settings = settings;
    if (total >= kMinHoldBytes && total <= kHoldBytes) {
        m_holding = true;
        m_held.reserve(static_cast<size_t>(total));
        // Written once from start to end: on huge pages that is a few page
        // faults instead of thousands.
        Platform::AdviseHugePages(m_held.data(), m_held.capacity());
        return true;
    }
    z_stream& z = mp_zlib->stream;
    if (deflateInit2(&z, settings.level, Z_DEFLATED, -kWindowBits, kMemoryLevel,
                     settings.filtered ? Z_FILTERED : Z_DEFAULT_STRATEGY) != Z_OK)
        return false;
    mp_zlib->open = true;
    StreamHeader(settings.level, m_chunk.data());
    m_used = 2;
    return true;
}

bool ImageDataStream::Write(const uint8_t* data, size_t size)
{
    if (size == 0)
        return true;
    if (m_holding) {
        m_held.insert(m_held.end(), data, data + size);
        return true;
    }
    m_adler = Libdeflate().libdeflate_adler32(m_adler, data, size);
    z_stream& z = mp_zlib->stream;
    for (size_t at = 0; at < size; at += kMostPerCall) {
        z.next_in = const_cast<Bytef*>(data + at);
        z.avail_in = static_cast<uInt>(size - at < kMostPerCall ? size - at : kMostPerCall);
        if (!Deflate(Z_NO_FLUSH))
            return false;
    }
    return true;
}

bool ImageDataStream::WriteRepeated(const uint8_t* data, size_t size, uint64_t count)
{
    const bool runs = !m_holding;
    if (runs && !SetStrategy(Z_RLE))
        return false;
    for (uint64_t k = 0; k < count; ++k)
        if (!Write(data, size))
            return false;
    return !runs || SetStrategy(m_settings.filtered ? Z_FILTERED : Z_DEFAULT_STRATEGY);
}

// zlib ends the current block before it changes strategy, which takes room
// for output.
bool ImageDataStream::SetStrategy(int strategy)
{
    z_stream& z = mp_zlib->stream;
    for (;;) {
        z.next_out = m_chunk.data() + m_used;
        z.avail_out = static_cast<uInt>(m_chunk.size() - m_used);
        const int result = deflateParams(&z, m_settings.level, strategy);
        m_used = m_chunk.size() - z.avail_out;
        const bool full = z.avail_out == 0;
        if (full && !WriteChunk())
            return false;
        if (result == Z_OK)
            return true;
        if (result != Z_BUF_ERROR || !full)
            return false;
    }
}

// Runs deflate until it has taken all input (and, with Z_FINISH, ended the
// stream), writing each chunk as it fills.
bool ImageDataStream::Deflate(int flush)
{
    z_stream& z = mp_zlib->stream;
    for (;;) {
        z.next_out = m_chunk.data() + m_used;
        z.avail_out = static_cast<uInt>(m_chunk.size() - m_used);
        const int result = deflate(&z, flush);
        if (result == Z_STREAM_ERROR)
            return false;
        m_used = m_chunk.size() - z.avail_out;
        const bool full = z.avail_out == 0;
        if (full && !WriteChunk())
            return false;
        if (flush == Z_FINISH ? result == Z_STREAM_END : z.avail_in == 0 && !full)
            return true;
        if (!full)
            return false; // room left and still not done: no progress
    }
}

bool ImageDataStream::Finish()
{
    if (m_holding)
        return CompressHeld();
    if (!mp_zlib->open || !Deflate(Z_FINISH))
        return false;
    for (int shift = 24; shift >= 0; shift -= 8) {
        if (m_used == m_chunk.size() && !WriteChunk())
            return false;
        m_chunk[m_used++] = static_cast<uint8_t>(m_adler >> shift);
    }
    return WriteChunk() && m_encoder.WriteChunk("IEND", nullptr, 0);
}

bool ImageDataStream::CompressHeld()
{
    const auto& lib = Libdeflate();
    const int level = LibdeflateLevel(m_settings);
    libdeflate_compressor* compressor = lib.libdeflate_alloc_compressor(level);
    if (!compressor)
        return false;
    const size_t bound = lib.libdeflate_deflate_compress_bound(compressor, m_held.size());
    // Header, compressed data and trailer in one buffer, written in chunks;
    // left uninitialised, so only the pages written are touched.
    std::unique_ptr<uint8_t[]> out(new uint8_t[bound + 6]);
    const size_t size = lib.libdeflate_deflate_compress(compressor, m_held.data(), m_held.size(), out.get() + 2, bound);
    lib.libdeflate_free_compressor(compressor);
    if (size == 0)
        return false;
    StreamHeader(level, out.get());
    const uint32_t adler = lib.libdeflate_adler32(1, m_held.data(), m_held.size());
    m_held = {};
    for (int k = 0; k < 4; ++k)
        out[2 + size + k] = static_cast<uint8_t>(adler >> (24 - 8 * k));
    const size_t end = size + 6;
    for (size_t at = 0; at < end; at += m_chunk.size()) {
        const size_t n = end - at < m_chunk.size() ? end - at : m_chunk.size();
        if (!m_encoder.WriteChunk("IDAT", out.get() + at, n))
            return false;
    }
    return m_encoder.WriteChunk("IEND", nullptr, 0);
}

bool ImageDataStream::WriteChunk()
{
    const size_t used = m_used;
    m_used = 0;
    return m_encoder.WriteChunk("IDAT", m_chunk.data(), used);
}

} // namespace PNG
} // namespace Filters
} // namespace vqz
