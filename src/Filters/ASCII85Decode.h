// ASCII base-85 decoding ("!" to "u", "z" for four zero bytes, "~>" ends).
// Tolerant: characters outside the alphabet count as digits (code - 33),
// values wrap modulo 2^32, a short final group is padded with "u". The first
// such character (a "z" inside a group included) is kept as the decoder's
// fault; decoding goes on past it.
#pragma once

#include "Filters/DecodeFault.h"
#include "Filters/SourceDecodeFilter.h"

namespace vqz {
namespace Filters {

class ASCII85Decode : public SourceDecodeFilter {
public:
    static constexpr uint64_t kBufferSize = 256;

    explicit ASCII85Decode(std::unique_ptr<Filter> source);

    const char* GetName() const override { return "ASCII85Decode"; }
    uint64_t Process() override;
    // See DecodeFault.h.
    DecodeFault GetDecodeFault() const;

private:
    // `c` is a digit of a group of which `filled` bytes of this refill come
    // before: notes it when it lies outside the alphabet.
    void CheckDigit(int32_t c, uint64_t filled);

    // The next byte that is not PDF white space, or -1 at the end.
    int32_t NextChar();
    // After "~": takes a directly following ">".
    void TakeClosingBracket();

    uint32_t m_digits[5] = {};
    uint8_t m_group[4] = {};
    uint32_t m_group_size = 0;
    uint32_t m_group_pos = 0;
    bool m_ended = false;
    bool m_bad_char = false;
    uint64_t m_bad_at = 0;
    uint64_t m_delivered = 0;
};

} // namespace Filters
} // namespace vqz
