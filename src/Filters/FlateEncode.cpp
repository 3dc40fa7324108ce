// The one file that talks to zlib.
#include "Filters/FlateEncode.h"

#include <zlib.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <vector>

#include "Common/Exception.h"
#include "Filters/Adler32.h"

namespace vqz {
namespace Filters {

namespace {
// zlib counts in uInt; larger windows are handed over in pieces.
uInt Clamp(uint64_t n) { return static_cast<uInt>(std::min<uint64_t>(n, UINT_MAX)); }

// The fault of data that decoded to their end but do not match their sum.
constexpr const char* kCheckFailed = "does not match its check value";

// Deflate states of finished encoders, kept for the next encoder of the same
// thread. Setting one up allocates about 256 KiB; for the many small streams
// of generated content (an appearance per annotation, drawn on a scratch
// document) allocating and freeing that, and having the kernel clear the
// pages the heap grows into, cost more than the compression itself.
class DeflatePool {
public:
    ~DeflatePool() {
        for (z_stream_s* z : m_free) {
            deflateEnd(z);
            delete z;
        }
        m_free.clear();
        s_gone = true;
    }
    // A state ready for a new stream, or null when none is kept.
    static z_stream_s* Take() {
        if (s_gone)
            return nullptr;
        DeflatePool& pool = Local();
        while (!pool.m_free.empty()) {
            z_stream_s* z = pool.m_free.back();
            pool.m_free.pop_back();
            if (deflateReset(z) == Z_OK)
                return z;
            deflateEnd(z);
            delete z;
        }
        return nullptr;
    }
    // Keeps `z` for a later encoder, or ends it when enough are kept.
    static void Give(z_stream_s* z) {
        if (!s_gone) {
            DeflatePool& pool = Local();
            if (pool.m_free.size() < kKept) {
                pool.m_free.push_back(z);
                return;
            }
        }
        deflateEnd(z);
        delete z;
    }

private:
    // One for a content stream and one for a stream written while it is.
    static constexpr size_t kKept = 2;
    static DeflatePool& Local() {
        thread_local DeflatePool pool;
        return pool;
    }
    std::vector<z_stream_s*> m_free;
    // Set when the thread's pool is gone (the thread ends): encoders
    // destroyed after that end their own state.
    static thread_local bool s_gone;
};
thread_local bool DeflatePool::s_gone = false;
} // namespace

FlateDecode::FlateDecode(std::unique_ptr<Filter> source)
    : BufFilter(std::move(source), kBufferSize, true), mp_zstream(new z_stream_s{}) {
    // Window bits 15: a zlib header is required, gzip is not accepted.
    m_initialised = inflateInit2(mp_zstream.get(), 15) == Z_OK;
    // zlib's own sum of the data is not computed: a fifth of the time of
    // inflating. Most readers (images, fonts) take the data as they decode;
    // those that verify the check value have it summed by a quicker routine.
    if (m_initialised)
        inflateValidate(mp_zstream.get(), 0);
    // A stream that could not be set up decodes to nothing.
    if (!m_initialised || !mp_attached) m_ended = true;
    if (!m_initialised) mp_fault = "cannot be decoded: its decoder could not be set up";
}

FlateDecode::~FlateDecode() {
    if (m_initialised) inflateEnd(mp_zstream.get());
}

uint64_t FlateDecode::Process() {
    if (m_ended) return 0;
    z_stream& z = *mp_zstream;
    z.next_out = mp_buf_begin;
    z.avail_out = Clamp(m_buf_size);
    // Whether the data reached the end of the zlib stream, check value and all.
    bool whole = false;
    while (z.avail_out != 0) {
        const uint64_t n = mp_attached->Size();
        if (n == 0) {
            // Source exhausted: let inflate hand out whatever it still holds.
            z.next_in = nullptr;
            z.avail_in = 0;
            whole = inflate(&z, Z_FINISH) == Z_STREAM_END;
            if (!whole) CheckEndOfSource();
            m_ended = true;
            break;
        }
        const uInt chunk = Clamp(n);
        uint8_t* const in = mp_attached->Begin();
        z.next_in = in;
        z.avail_in = chunk;
        const int result = inflate(&z, Z_NO_FLUSH);
        if (m_verify) KeepTail(in, chunk - z.avail_in);
        mp_attached->Consume(chunk - z.avail_in);
        if (result != Z_OK) {
            // End of the deflate stream or damaged data: the data ends here.
            whole = result == Z_STREAM_END;
            if (!whole) mp_fault = "is damaged";
            m_ended = true;
            break;
        }
    }
    const uint64_t produced = m_buf_size - z.avail_out;
    if (m_verify) {
        m_sum = Adler32(m_sum, mp_buf_begin, produced);
        // The check value is big-endian. One of no data that does not match
        // is wrong itself: no byte of the data is.
        const uint32_t stored = uint32_t(m_tail[0]) << 24 | uint32_t(m_tail[1]) << 16 |
                                uint32_t(m_tail[2]) << 8 | m_tail[3];
        if (whole && stored != m_sum && z.total_out > 0) mp_fault = kCheckFailed;
    }
    return produced;
}

void FlateDecode::VerifyCheckValue() {
    if (m_initialised && mp_zstream->total_out == 0) m_verify = true;
}

void FlateDecode::KeepTail(const uint8_t* in, uint64_t used) {
    constexpr uint64_t kTail = sizeof m_tail;
    if (used >= kTail) {
        std::memcpy(m_tail, in + used - kTail, kTail);
        return;
    }
    std::memmove(m_tail, m_tail + used, kTail - used);
    std::memcpy(m_tail + kTail - used, in, used);
}

void FlateDecode::CheckEndOfSource() {
    z_stream& z = *mp_zstream;
    // Four made-up bytes stand for the check value, which is not verified.
    // They end the stream only when all that is missing is some or all of the
    // check value: inside a block, the code that the data broke off in
    // takes at least one of their bits, and fewer than the 32 that the check
    // value needs are left. No room is given for output, and nothing decoded
    // from now on is delivered.
    static const Bytef kCheck[4] = {0, 0, 0, 0};
    Bytef no_room = 0;
    Bytef* const next_out = z.next_out;
    const uInt avail_out = z.avail_out;
    const uLong decoded = z.total_out;
    z.next_in = const_cast<Bytef*>(kCheck);
    z.avail_in = sizeof kCheck;
    z.next_out = &no_room;
    z.avail_out = 0;
    if (inflate(&z, Z_FINISH) != Z_STREAM_END) mp_fault = "ends early";
    // The refill's output stays as it was.
    z.next_out = next_out;
    z.avail_out = avail_out;
    z.total_out = decoded;
    z.next_in = nullptr;
    z.avail_in = 0;
}

DecodeFault FlateDecode::GetDecodeFault() const {
    if (!mp_fault) return {};
    return {GetName(), mp_fault, mp_zstream->total_out, true, mp_fault == kCheckFailed};
}

FlateEncode::FlateEncode(std::unique_ptr<Filter> sink)
    : BufFilter(std::move(sink), kBufferSize, false), mp_zstream(DeflatePool::Take()) {
    if (mp_zstream)
        return;
    mp_zstream.reset(new z_stream_s{});
    const int result = deflateInit2(mp_zstream.get(), Z_DEFAULT_COMPRESSION, Z_DEFLATED, 15, 8,
                                    Z_DEFAULT_STRATEGY);
    if (result != Z_OK)
        mp_zstream.reset();  // nothing to end
    if (result == Z_MEM_ERROR) VQZ_THROW_BAD_ALLOC(sizeof(z_stream_s));
    VQZ_CHECK(result == Z_OK, "Error encoding a Flate stream");
}

FlateEncode::~FlateEncode() {
    if (mp_zstream)
        DeflatePool::Give(mp_zstream.release());
}

uint64_t FlateEncode::Process() {
    if (m_finished) return 0;
    const uint64_t held = static_cast<uint64_t>(mp_pos - mp_buf_begin);
    if (held == 0) return m_buf_size;
    z_stream& z = *mp_zstream;
    z.next_in = mp_buf_begin;
    z.avail_in = static_cast<uInt>(held);
    while (z.avail_in != 0) {
        const uint64_t avail_out = mp_attached ? mp_attached->Size() : 0;
        VQZ_CHECK(avail_out != 0, "The attached stream is corrupt");
        const uInt room = Clamp(avail_out);
        z.next_out = mp_attached->Begin();
        z.avail_out = room;
        const int result = deflate(&z, Z_NO_FLUSH);
        mp_attached->Consume(room - z.avail_out);
        if (result != Z_OK) VQZ_THROW("Error encoding a Flate stream");
    }
    mp_pos = mp_buf_begin;
    m_avail = m_buf_size;
    return m_buf_size;
}

void FlateEncode::Flush() {
    if (m_finished) return;
    Process();
    z_stream& z = *mp_zstream;
    z.next_in = nullptr;
    z.avail_in = 0;
    int result = Z_OK;
    while (result == Z_OK) {
        const uint64_t avail_out = mp_attached ? mp_attached->Size() : 0;
        VQZ_CHECK(avail_out != 0, "The attached stream is corrupt");
        const uInt room = Clamp(avail_out);
        z.next_out = mp_attached->Begin();
        z.avail_out = room;
        result = deflate(&z, Z_FINISH);
        mp_attached->Consume(room - z.avail_out);
    }
    VQZ_CHECK(result == Z_STREAM_END, "Error encoding a Flate stream");
    m_finished = true;
    mp_attached->Flush();
}

} // namespace Filters
} // namespace vqz
