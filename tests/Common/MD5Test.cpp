/*
 * Checks MD5Digest against known digests, against an oracle digest for a run of message lengths,
 * and for a negative length. The first two tests go through MD5Hex, so that a mismatch prints as
 * readable hex.
 */
#include "Common/MD5.h"

#include "CryptoOracle.h"

#include <gtest/gtest.h>

using vqz::Common::MD5Digest;
using vqz::test::Bytes;
using vqz::test::Message;
using vqz::test::OracleDigest;
using vqz::test::ToHex;

namespace {

std::string MD5Hex(const Bytes& message)
{
    uint8_t digest[16];
    // The length parameter is a signed 32-bit number, hence the cast and the separate test of a
    // negative value.
    MD5Digest(message.data(), static_cast<int32_t>(message.size()), digest);
    return ToHex(digest, 16);
}

}  // namespace

// The test suite of RFC 1321 appendix A.5.
TEST(MD5, Rfc1321Suite)
{
    struct Case {
        const char* message;
        const char* digest;
    } cases[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
    };
    for (const auto& c : cases) EXPECT_EQ(MD5Hex(vqz::test::FromText(c.message)), c.digest) << c.message;
}

// Every length 0..130 (56..63 and 120..127 need a second padding block).
TEST(MD5, MatchesLibcryptoForEveryLength)
{
    // 55 bytes, the 0x80 marker and the 8-byte length fill one 64-byte block exactly; a 56th byte
    // forces another block. Going to 130 repeats this past the second boundary at 128.
    for (size_t length = 0; length <= 130; ++length) {
        const Bytes message = Message(length, static_cast<uint32_t>(length) + 17);
        ASSERT_EQ(MD5Hex(message), ToHex(OracleDigest("MD5", message))) << "length " << length;
    }
}

TEST(MD5, NegativeLengthLeavesOutputAlone)
{
    uint8_t digest[16];
    // Each untouched 0x77 byte prints as "77", so 16 of them give the 32 sevens expected below.
    std::fill_n(digest, 16, 0x77);
    MD5Digest(reinterpret_cast<const uint8_t*>("abc"), -1, digest);
    EXPECT_EQ(ToHex(digest, 16), std::string(32, '7'));
}
