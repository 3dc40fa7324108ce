// Hexadecimal decoding: pairs of hex digits, white space skipped. ">" or any
// other character ends the data; an odd final digit is padded with 0.
#pragma once

#include "Filters/SourceDecodeFilter.h"

namespace vqz {
namespace Filters {

class ASCIIHexDecode : public SourceDecodeFilter {
public:
    static constexpr uint64_t kBufferSize = 256;

    explicit ASCIIHexDecode(std::unique_ptr<Filter> source);

    const char* GetName() const override { return "ASCIIHexDecode"; }
    uint64_t Process() override;

private:
    int32_t NextChar();
    bool m_ended = false;
};

} // namespace Filters
} // namespace vqz
