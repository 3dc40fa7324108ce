#include "Filters/PNGImageData.h"

#include "Common/LibraryRoutines.h"
#include "Filters/PNGEncoder.h"

#include <libdeflate.h>
#include <zlib.h>

namespace vqz {
namespace Filters {
namespace PNG {

namespace {
// libdeflate's checksum (vectorised, several times zlib's), opened with the
// first PNG written.
#define FOLIAN_DEFLATE_ROUTINES(X) X(libdeflate_adler32)

FOLIAN_LIBRARY_ROUTINES(DeflateRoutines, Libdeflate, FOLIAN_DEFLATE_ROUTINES, FOLIAN_DEFLATE_SONAME, "libdeflate")

// zlib's window of 32 KiB, in the stream header and for deflate.
constexpr int kWindowBits = 15;
constexpr int kMemoryLevel = 8;

// The stream header as zlib writes it: method 8 and the window, then the
// level class and the check bits that make the pair a multiple of 31.
void StreamHeader(const DeflateSettings& settings, uint8_t* out)
{
    const int level_class = settings.level < 2 ? 0 : settings.level < 6 ? 1 : settings.level == 6 ? 2 : 3;
    unsigned header = (Z_DEFLATED + ((kWindowBits - 8) << 4)) << 8 | level_class << 6;
    header += 31 - header % 31;
    out[0] = static_cast<uint8_t>(header >> 8);
    out[1] = static_cast<uint8_t>(header);
}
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

bool ImageDataStream::Start(const DeflateSettings& settings)
{
    z_stream& z = mp_zlib->stream;
    if (deflateInit2(&z, settings.level, Z_DEFLATED, -kWindowBits, kMemoryLevel,
                     settings.filtered ? Z_FILTERED : Z_DEFAULT_STRATEGY) != Z_OK)
        return false;
    mp_zlib->open = true;
    StreamHeader(settings, m_chunk.data());
    m_used = 2;
    return true;
}

bool ImageDataStream::Write(const uint8_t* data, size_t size)
{
    if (size == 0)
        return true;
    m_adler = Libdeflate().libdeflate_adler32(m_adler, data, size);
    z_stream& z = mp_zlib->stream;
    z.next_in = const_cast<Bytef*>(data);
    z.avail_in = static_cast<uInt>(size);
    return Deflate(Z_NO_FLUSH);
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
        if (!full && z.avail_in == 0 && flush == Z_FINISH && result != Z_OK)
            return false; // no progress: nothing more would come

    }
}

bool ImageDataStream::Finish()
{
    if (!mp_zlib->open || !Deflate(Z_FINISH))
        return false;
    for (int shift = 24; shift >= 0; shift -= 8) {
        if (m_used == m_chunk.size() && !WriteChunk())
            return false;
        m_chunk[m_used++] = static_cast<uint8_t>(m_adler >> shift);
    }
    return WriteChunk() && m_encoder.WriteChunk("IEND", nullptr, 0);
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
