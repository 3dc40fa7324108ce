// Flate (zlib format over deflate) decoding and encoding.
//
// FlateDecode is tolerant: the decoded data ends quietly at the end of the
// deflate stream, at the end of the source or at the first damaged byte, with
// every byte decoded before that point delivered. Bytes after the end of the
// deflate stream are left unread in the source. Damaged data, and a source
// that runs out before the deflate stream ends, are kept as its fault; one
// that lacks only some or all of the check value after the last block has none.
// The check value (the Adler-32 sum of the decoded data) is verified only
// when asked for: data damaged in their middle can decode to their end,
// wrong, and only it tells.
//
// FlateEncode is strict: a sink without room or a compression failure raises.
// Write the data, then Flush once to finish the zlib stream.
#pragma once

#include <memory>

#include "Filters/BufFilter.h"
#include "Filters/DecodeFault.h"

struct z_stream_s;

namespace vqz {
namespace Filters {

class FlateDecode : public BufFilter {
public:
    static constexpr uint64_t kBufferSize = 4096;

    explicit FlateDecode(std::unique_ptr<Filter> source);
    ~FlateDecode() override;

    const char* GetName() const override { return "FlateDecode"; }
    void Flush() override {}
    uint64_t Process() override;
    // See DecodeFault.h.
    DecodeFault GetDecodeFault() const;
    // Has the check value verified, a mismatch kept as the fault. Does
    // nothing once data were decoded: the sum runs over all of them.
    void VerifyCheckValue();

private:
    // Keeps the last of the `used` bytes at `in` that inflate took: at the
    // end of the data, the last four are the check value.
    void KeepTail(const uint8_t* in, uint64_t used);
    // The source ran dry before the end of the deflate stream: a fault
    // unless only the check value is missing.
    void CheckEndOfSource();

    std::unique_ptr<z_stream_s> mp_zstream;
    bool m_initialised = false;
    bool m_ended = false;
    const char* mp_fault = nullptr;
    // While verifying: the sum of the data decoded so far, and the last
    // bytes inflate took.
    bool m_verify = false;
    uint32_t m_sum = 1;
    uint8_t m_tail[4] = {};
};

class FlateEncode : public BufFilter {
public:
    static constexpr uint64_t kBufferSize = 256;

    explicit FlateEncode(std::unique_ptr<Filter> sink);
    ~FlateEncode() override;

    const char* GetName() const override { return "FlateEncode"; }
    const char* GetDecodeName() const override { return "FlateDecode"; }
    // Drains the buffered bytes into deflate; returns the free room.
    uint64_t Process() override;
    // Finishes the zlib stream and flushes the sink; later calls do nothing.
    void Flush() override;

private:
    std::unique_ptr<z_stream_s> mp_zstream;
    bool m_finished = false;
};

} // namespace Filters
} // namespace vqz
