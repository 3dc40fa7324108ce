// Hexadecimal decoding: pairs of hex digits, white space skipped. ">" or any
// other character ends the data; an odd final digit is padded with 0. Such a
// character is kept as the decoder's fault; a source that ends without ">"
// is not.
#pragma once

#include "Filters/DecodeFault.h"
#include "Filters/SourceDecodeFilter.h"

namespace vqz {
namespace Filters {

class ASCIIHexDecode : public SourceDecodeFilter {
public:
    static constexpr uint64_t kBufferSize = 256;

    explicit ASCIIHexDecode(std::unique_ptr<Filter> source);

    const char* GetName() const override { return "ASCIIHexDecode"; }
    uint64_t Process() override;
    // See DecodeFault.h.
    DecodeFault GetDecodeFault() const;

private:
    int32_t NextChar();
    bool m_ended = false;
    // A character other than a hex digit, white space and ">" ended the data.
    bool m_bad_char = false;
    uint64_t m_delivered = 0;
};

} // namespace Filters
} // namespace vqz
