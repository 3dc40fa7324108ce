// Run-length decoding: a length byte L below 128 is followed by L + 1 literal
// bytes, one above 128 by one byte repeated 257 - L times, 128 ends the data.
// Runs cut short by the end of the source are completed with bytes 255; the
// first such run is kept as the decoder's fault (a source that ends between
// runs, without 128, is none).
#pragma once

#include "Filters/DecodeFault.h"
#include "Filters/SourceDecodeFilter.h"

namespace vqz {
namespace Filters {

class RunLengthDecode : public SourceDecodeFilter {
public:
    static constexpr uint64_t kBufferSize = 256;

    explicit RunLengthDecode(std::unique_ptr<Filter> source);

    const char* GetName() const override { return "RunLengthDecode"; }
    uint64_t Process() override;
    // See DecodeFault.h.
    DecodeFault GetDecodeFault() const;

private:
    // The source ended inside a run: `filled` bytes of this refill were
    // already decoded.
    void NoteCutRun(uint64_t filled);

    uint32_t m_run_left = 0;
    bool m_repeat = false;
    uint8_t m_byte = 0;
    bool m_ended = false;
    bool m_cut_run = false;
    uint64_t m_cut_at = 0;
    uint64_t m_delivered = 0;
};

} // namespace Filters
} // namespace vqz
