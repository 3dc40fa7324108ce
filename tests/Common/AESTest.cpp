/*
 * Checks the AES key expansion, single-block and CBC routines against published vectors, against
 * their failure rules and against an independent implementation. The tests expand a key into one
 * context for encryption and another for decryption, then pass the matching one to the routines,
 * which return 0 for success and 1 for refusal. CBC calls also take a chaining value that they
 * update in place. A message can therefore be continued over several calls, but the value has to
 * be reset before a new pass starts.
 */
#include "Common/AES.h"

#include "CryptoOracle.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace vqz::Common;
using vqz::test::Bytes;
using vqz::test::FromHex;
using vqz::test::Message;
using vqz::test::OracleAES;
using vqz::test::ToHex;

namespace {

// A 16-byte key takes the 128-bit expansion and any other length the 256-bit one, so callers must
// pass 16 or 32 bytes. The check is EXPECT because gtest's ASSERT macros cannot be used in a
// function that returns a value; after a failed expansion the test goes on with the returned
// context.
AESContext EncryptContext(const Bytes& key)
{
    AESContext ctx;
    EXPECT_EQ((key.size() == 16 ? AESExpandEncryptKey128 : AESExpandEncryptKey256)(key.data(), ctx), 0);
    return ctx;
}

AESContext DecryptContext(const Bytes& key)
{
    AESContext ctx;
    EXPECT_EQ((key.size() == 16 ? AESExpandDecryptKey128 : AESExpandDecryptKey256)(key.data(), ctx), 0);
    return ctx;
}

}  // namespace

// FIPS-197 appendix C.1 and C.3, through the block routines and through CBC
// with a zero chaining value (which then holds the cipher text).
TEST(AES, Fips197ExampleVectors)
{
    struct Case {
        const char* key;
        const char* cipher;
        // The round count times 16: 10 rounds for the 128-bit key give 160, 14 rounds for the
        // 256-bit key give 224.
        uint8_t rounds_byte;
    } cases[] = {
        {"000102030405060708090a0b0c0d0e0f", "69c4e0d86a7b0430d8cdb78070b4c55a", 160},
        {"000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f",
         "8ea2b7ca516745bfeafc49904b496089", 224},
    };
    const Bytes plain = FromHex("00112233445566778899aabbccddeeff");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        const Bytes key = FromHex(c.key);
        const AESContext enc = EncryptContext(key);
        const AESContext dec = DecryptContext(key);
        EXPECT_EQ(enc.m_info[0], c.rounds_byte);
        EXPECT_EQ(dec.m_info[0], c.rounds_byte);
        EXPECT_EQ(enc.m_info[1] | enc.m_info[2] | enc.m_info[3], 0);

        Bytes out(16);
        ASSERT_EQ(AESEncryptBlock(plain.data(), out.data(), enc), 0);
        EXPECT_EQ(ToHex(out), c.cipher);
        Bytes back(16);
        ASSERT_EQ(AESDecryptBlock(out.data(), back.data(), dec), 0);
        EXPECT_EQ(back, plain);

        // Declared inside the loop because the CBC call overwrites it: the second key has to start
        // from zeros again, not from the first key's cipher text.
        uint8_t iv[16] = {};
        ASSERT_EQ(AESEncryptCBC(plain.data(), out.data(), 16, iv, enc), 0);
        EXPECT_EQ(ToHex(out), c.cipher);
        EXPECT_EQ(ToHex(iv, 16), c.cipher);

        // In place.
        Bytes buf = plain;
        ASSERT_EQ(AESEncryptBlock(buf.data(), buf.data(), enc), 0);
        ASSERT_EQ(AESDecryptBlock(buf.data(), buf.data(), dec), 0);
        EXPECT_EQ(buf, plain);
    }
}

// NIST SP 800-38A F.2.1/F.2.2: four chained blocks, also done in two calls.
TEST(AES, Sp80038aCbcVector)
{
    const Bytes key = FromHex("2b7e151628aed2a6abf7158809cf4f3c");
    const Bytes iv0 = FromHex("000102030405060708090a0b0c0d0e0f");
    const Bytes plain = FromHex(
        "6bc1bee22e409f96e93d7e117393172a ae2d8a571e03ac9c9eb76fac45af8e51"
        "30c81c46a35ce411e5fbc1191a0a52ef f69f2445df4f9b17ad2b417be66c3710");
    // Written without spaces, unlike the plain text above, since it is compared directly with what
    // ToHex returns.
    const std::string cipher =
        "7649abac8119b246cee98e9b12e9197d5086cb9b507219ee95db113a917678b2"
        "73bed6b8e3c1743b7116e69e222295163ff1caa1681fac09120eca307586e1a7";
    const AESContext enc = EncryptContext(key);
    const AESContext dec = DecryptContext(key);

    Bytes out(64), iv = iv0;
    ASSERT_EQ(AESEncryptCBC(plain.data(), out.data(), 16, iv.data(), enc), 0);
    // Continues with the chaining value left by the first call, which is cipher block 1. If the
    // routine did not store it, blocks 2 to 4 would come out wrong.
    ASSERT_EQ(AESEncryptCBC(plain.data() + 16, out.data() + 16, 48, iv.data(), enc), 0);
    EXPECT_EQ(ToHex(out), cipher);

    // Encryption left the last cipher block here, so decryption must begin again from the initial
    // value.
    iv = iv0;
    ASSERT_EQ(AESDecryptCBC(out.data(), out.data(), 32, iv.data(), dec), 0);
    // The previous call decrypted in place, so cipher block 2 is already overwritten with plain
    // text. This half comes out right only if that call saved the block into iv.
    ASSERT_EQ(AESDecryptCBC(out.data() + 32, out.data() + 32, 32, iv.data(), dec), 0);
    EXPECT_EQ(out, plain);
}

// A refused call must leave both the output and the chaining value as they were. A length of zero
// is no refusal: it returns 0, yet also changes nothing.
TEST(AES, FailuresWriteNothing)
{
    const Bytes key = Message(16);
    const AESContext enc = EncryptContext(key);
    const AESContext dec = DecryptContext(key);
    AESContext zeroed;
    std::memset(&zeroed, 0, sizeof zeroed);
    AESContext bad_rounds = enc;
    // 11 times 16. The rest is a properly expanded key, so only the round count can cause the
    // refusal.
    bad_rounds.m_info[0] = 176;  // 11 rounds: no such variant

    const Bytes in = Message(32, 7);
    using CBC = int (*)(const uint8_t*, uint8_t*, uint32_t, uint8_t*, const AESContext&);
    struct Case {
        const char* what;
        CBC routine;
        uint32_t length;
        const AESContext* ctx;
        int result;
    } cases[] = {
        {"encrypt, 15 bytes", AESEncryptCBC, 15, &enc, 1},
        {"decrypt, 15 bytes", AESDecryptCBC, 15, &dec, 1},
        {"encrypt, 17 bytes", AESEncryptCBC, 17, &enc, 1},
        {"encrypt, zeroed context", AESEncryptCBC, 32, &zeroed, 1},
        {"decrypt, zeroed context", AESDecryptCBC, 32, &zeroed, 1},
        {"encrypt, 11 rounds", AESEncryptCBC, 16, &bad_rounds, 1},
        {"encrypt, 0 bytes", AESEncryptCBC, 0, &enc, 0},
        {"decrypt, 0 bytes", AESDecryptCBC, 0, &dec, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Fresh marker bytes for each case, so that a stray write shows. With 17 bytes, for
        // example, a routine that converted the first whole block before checking the length would
        // be caught.
        Bytes out(32, 0xA5), iv(16, 0x5A);
        EXPECT_EQ(c.routine(in.data(), out.data(), c.length, iv.data(), *c.ctx), c.result);
        EXPECT_EQ(out, Bytes(32, 0xA5));
        EXPECT_EQ(iv, Bytes(16, 0x5A));
    }

    Bytes out(16, 0xA5);
    EXPECT_EQ(AESEncryptBlock(in.data(), out.data(), zeroed), 1);
    EXPECT_EQ(AESDecryptBlock(in.data(), out.data(), zeroed), 1);
    EXPECT_EQ(AESEncryptBlock(in.data(), out.data(), bad_rounds), 1);
    EXPECT_EQ(out, Bytes(16, 0xA5));
}

// Every length 0..130 (whole blocks succeed, others fail), both key sizes,
// ECB through the block routine and CBC, compared with libcrypto; the buffers
// are placed at every offset 0..3 and decryption also runs in place.
TEST(AES, MatchesLibcryptoForEveryLengthAndAlignment)
{
    for (size_t key_size : {16u, 32u}) {
        const Bytes key = Message(key_size, static_cast<uint32_t>(key_size));
        const AESContext enc = EncryptContext(key);
        const AESContext dec = DecryptContext(key);
        const Bytes iv0 = Message(16, 99);
        // Nine of these lengths are whole blocks (0, 16, up to 128); the other 122 must be
        // refused.
        for (size_t length = 0; length <= 130; ++length) {
            const Bytes plain = Message(length, static_cast<uint32_t>(length) + 3);
            const bool whole = length % 16 == 0;
            const Bytes expect_cbc = whole ? OracleAES(true, key, iv0, plain) : Bytes();
            const Bytes expect_ecb = whole ? OracleAES(true, key, {}, plain) : Bytes();
            for (size_t offset = 0; offset < 4; ++offset) {
                SCOPED_TRACE(testing::Message() << "key " << key_size << " length " << length
                                                << " offset " << offset);
                // Four spare bytes leave room for the largest offset, 3; the chaining value then
                // ends at byte 19 of 20.
                Bytes in_buf(length + 4), out_buf(length + 4), iv_buf(20);
                uint8_t* in = in_buf.data() + offset;
                // Runs opposite to the input's offset (0 with 3, 1 with 2), so input and output
                // are never displaced equally.
                uint8_t* out = out_buf.data() + (3 - offset);
                uint8_t* iv = iv_buf.data() + offset;
                std::copy(plain.begin(), plain.end(), in);
                std::memcpy(iv, iv0.data(), 16);

                ASSERT_EQ(AESEncryptCBC(in, out, static_cast<uint32_t>(length), iv, enc), whole ? 0 : 1);
                if (!whole) continue;
                ASSERT_EQ(ToHex(out, length), ToHex(expect_cbc));
                // At length zero there is no last cipher block to compare, and length - 16 would
                // wrap around.
                if (length) {
                    EXPECT_EQ(ToHex(iv, 16), ToHex(expect_cbc.data() + length - 16, 16));
                }

                // Decrypt in place at the output's misaligned position.
                std::memcpy(iv, iv0.data(), 16);
                ASSERT_EQ(AESDecryptCBC(out, out, static_cast<uint32_t>(length), iv, dec), 0);
                ASSERT_EQ(ToHex(out, length), ToHex(plain));

                // Starts again from the untouched input, replacing the plain text that the CBC
                // decryption left in out.
                for (size_t b = 0; b < length; b += 16) {
                    ASSERT_EQ(AESEncryptBlock(in + b, out + b, enc), 0);
                }
                ASSERT_EQ(ToHex(out, length), ToHex(expect_ecb));
                for (size_t b = 0; b < length; b += 16) {
                    ASSERT_EQ(AESDecryptBlock(out + b, out + b, dec), 0);
                }
                ASSERT_EQ(ToHex(out, length), ToHex(plain));
            }
        }
    }
}
