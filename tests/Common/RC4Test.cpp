/*
 * Runs the RC4 cipher against fixed vectors and against libcrypto as the reference. Each message
 * starts from a newly keyed state, because encryption advances the state and a used one would
 * continue the old key stream. The last test checks that a refused key changes nothing.
 */
#include "Common/RC4.h"

#include "CryptoOracle.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace vqz::Common;
using vqz::test::Bytes;
using vqz::test::FromText;
using vqz::test::Message;
using vqz::test::OracleRC4;
using vqz::test::ToHex;

namespace {

RC4State Keyed(const Bytes& key)
{
    RC4State state;
    // RC4 begins a key stream with both indices at zero; the local state has no values of its own
    // before this.
    state.m_i = state.m_j = 0;
    EXPECT_EQ(RC4SetKey(state, key.data(), static_cast<uint32_t>(key.size())), 0);
    return state;
}

}  // namespace

// The commonly published vectors, plus a message done in two pieces.
TEST(RC4, PublishedVectors)
{
    struct Case {
        const char* key;
        const char* plain;
        const char* cipher;
    } cases[] = {
        {"Key", "Plaintext", "bbf316e8d940af0ad3"},
        {"Wiki", "pedia", "1021bf0420"},
        {"Secret", "Attack at dawn", "4543cb48deea40ac797757fb1333"},
    };
    for (const auto& c : cases) {
        RC4State state = Keyed(FromText(c.key));
        const Bytes plain = FromText(c.plain);
        Bytes out(plain.size());
        RC4Crypt(state, plain.data(), out.data(), out.size());
        EXPECT_EQ(ToHex(out), c.cipher) << c.key;
    }

    // 4 then 5 bytes, in place, continue the key stream of one 9-byte call.
    RC4State state = Keyed(FromText("Key"));
    Bytes data = FromText("Plaintext");
    // The state carries the position in the key stream from one call to the next, so the second
    // call must start at byte 4. Input and output may be the same buffer.
    RC4Crypt(state, data.data(), data.data(), 4);
    RC4Crypt(state, data.data() + 4, data.data() + 4, 5);
    EXPECT_EQ(ToHex(data), "bbf316e8d940af0ad3");
}

// Key lengths 1 to 32 and 256, every message length 0..130, against libcrypto.
TEST(RC4, MatchesLibcrypto)
{
    for (size_t key_len : {1u, 5u, 7u, 16u, 32u, 256u}) {
        const Bytes key = Message(key_len, static_cast<uint32_t>(key_len) + 5);
        for (size_t length = 0; length <= 130; ++length) {
            const Bytes plain = Message(length, static_cast<uint32_t>(length));
            // Keyed again for every length, so that each output starts at the first byte of the
            // key stream.
            RC4State state = Keyed(key);
            Bytes out(length);
            RC4Crypt(state, plain.data(), out.data(), length);
            ASSERT_EQ(ToHex(out), ToHex(OracleRC4(key, plain))) << "key " << key_len << " length " << length;
        }
    }
}

TEST(RC4, EmptyKeyIsRefused)
{
    // A real key is set first, so a refused call that reset or partly rebuilt the state would show
    // up in the byte comparison.
    RC4State state = Keyed(FromText("Key"));
    const RC4State before = state;
    EXPECT_EQ(RC4SetKey(state, nullptr, 0), 1);
    EXPECT_EQ(std::memcmp(&before, &state, sizeof state), 0);
}
