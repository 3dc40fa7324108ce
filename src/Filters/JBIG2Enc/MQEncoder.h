// The MQ binary arithmetic encoder of JBIG2 (adaptive, one probability state
// per context), writing the byte-stuffed code that JBIG2 decoders read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace vqz {
namespace JBIG2Enc {

class MQEncoder {
public:
    // One adaptive context: index into the probability table and the
    // more-probable symbol. A fresh context starts at index 0, symbol 0.
    struct Context {
        uint8_t index = 0;
        uint8_t mps = 0;
    };

    MQEncoder();

    // Codes one decision `bit` (0 or 1) in context `cx`.
    void Encode(Context& cx, int bit);
    // Ends the code (flushes the register, appends the 0xFF 0xAC marker)
    // and hands it out; the encoder then starts afresh.
    std::vector<uint8_t> Finish();

private:
    void Renormalize();
    void ByteOut();
    // The byte the next carry lands in (the one last started).
    uint8_t& B() { return m_out.back(); }

    uint32_t m_a = 0;
    uint32_t m_c = 0;
    int m_ct = 0;
    void Reset();

    // m_out[0] is the place before the first code byte (the coder's start
    // position); it is not part of the code.
    std::vector<uint8_t> m_out;
};

} // namespace JBIG2Enc
} // namespace vqz
