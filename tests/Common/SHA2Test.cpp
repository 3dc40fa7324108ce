/*
 * Checks SHA-256, SHA-384 and SHA-512 at three levels: whole digests, messages fed in pieces, and
 * single compression steps. A common helper takes a message through init, update and final, so the
 * published examples and the libcrypto comparison use the same path. The one-call digest functions
 * are checked separately on "abc". The last test bypasses the padding code by building the padded
 * block by hand.
 */
#include "Common/SHA2.h"

#include "CryptoOracle.h"

#include <gtest/gtest.h>

#include <string>

using namespace vqz::Common;
using vqz::test::Bytes;
using vqz::test::FromText;
using vqz::test::Message;
using vqz::test::OracleDigest;
using vqz::test::ToHex;

namespace {

enum class Algo { e_sha256, e_sha384, e_sha512 };

// Hashes `message` fed in pieces of `piece` bytes (0: one call).
Bytes Hash(Algo algo, const Bytes& message, size_t piece = 0)
{
    // A piece longer than the message makes the loop run once. For an empty message the loop body
    // is never entered, so the digest comes from init and final alone.
    if (piece == 0) piece = message.size() + 1;
    if (algo == Algo::e_sha256) {
        SHA256Context ctx;
        SHA256Init(ctx);
        for (size_t at = 0; at < message.size(); at += piece)
            SHA256Update(ctx, message.data() + at, std::min(piece, message.size() - at));
        Bytes out(32);
        SHA256Final(ctx, out.data());
        return out;
    }
    // SHA-384 and SHA-512 share this context and the update and final functions; they differ in
    // the initial values and in how many words are written out.
    SHA512Context ctx;
    (algo == Algo::e_sha384 ? SHA384Init : SHA512Init)(ctx);
    for (size_t at = 0; at < message.size(); at += piece)
        SHA512Update(ctx, message.data() + at, std::min(piece, message.size() - at));
    const int words = algo == Algo::e_sha384 ? 6 : 8;
    // For SHA-384 this makes 56 bytes: 48 of digest and 8 of guard. A seventh digest word would
    // land exactly on the guard.
    Bytes out(static_cast<size_t>(words) * 8 + 8, 0xEE);  // the tail must stay untouched
    SHA512Final(ctx, out.data(), words);
    EXPECT_EQ(out.back(), 0xEE);
    // The guard bytes have to go before the result is compared with a digest of the proper length.
    out.resize(static_cast<size_t>(words) * 8);
    return out;
}

// The returned name selects the algorithm in the libcrypto reference as well as labelling
// failures, so it must be one that the reference accepts.
const char* OracleName(Algo algo)
{
    return algo == Algo::e_sha256 ? "SHA256" : algo == Algo::e_sha384 ? "SHA384" : "SHA512";
}

}  // namespace

// The examples of FIPS 180-4 (one-block "abc", the two-block messages) and the
// empty message.
TEST(SHA2, PublishedExamples)
{
    const std::string two_block_256 = "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq";
    const std::string two_block_512 =
        "abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqrlmnopqrsmnopqrstnopqrstu";
    struct Case {
        Algo algo;
        std::string message;
        const char* digest;
    } cases[] = {
        {Algo::e_sha256, "", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {Algo::e_sha256, "abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {Algo::e_sha256, two_block_256, "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {Algo::e_sha384, "",
         "38b060a751ac96384cd9327eb1b1e36a21fdb71114be07434c0cc7bf63f6e1da274edebfe76f65fbd51ad2f14898b95b"},
        {Algo::e_sha384, "abc",
         "cb00753f45a35e8bb5a03d699ac65007272c32ab0eded1631a8b605a43ff5bed8086072ba1e7cc2358baeca134c825a7"},
        {Algo::e_sha384, two_block_512,
         "09330c33f71147e83d192fc782cd1b4753111b173b3b05d22fa08086e3b0f712fcc7c71a557e2db966c3e9fa91746039"},
        {Algo::e_sha512, "",
         "cf83e1357eefb8bdf1542850d66d8007d620e4050b5715dc83f4a921d36ce9ce"
         "47d0d13c5d85f2b0ff8318d2877eec2f63b931bd47417a81a538327af927da3e"},
        {Algo::e_sha512, "abc",
         "ddaf35a193617abacc417349ae20413112e6fa4e89a97ea20a9eeee64b55d39a"
         "2192992a274fc1a836ba3c23a3feebbd454d4423643ce80e2a9ac94fa54ca49f"},
        {Algo::e_sha512, two_block_512,
         "8e959b75dae313da8cf4f72814fc143f8f7779c6eb9f7fa17299aeadb6889018"
         "501d289e4900f7e4331b99dec4b5433ac7d329eeb6dd26545e96e55b874be909"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(OracleName(c.algo) + (": \"" + c.message + "\""));
        EXPECT_EQ(ToHex(Hash(c.algo, FromText(c.message))), c.digest);
    }

    // Sized for the longest digest and reused; the shorter digests fill just the first 32 or 48
    // bytes, which is why the length is passed to ToHex.
    uint8_t digest[64];
    SHA256Digest(reinterpret_cast<const uint8_t*>("abc"), 3, digest);
    // Entries 1, 4 and 7 are the "abc" rows of the table, so adding or moving rows means changing
    // these indices too.
    EXPECT_EQ(ToHex(digest, 32), cases[1].digest);
    SHA384Digest(reinterpret_cast<const uint8_t*>("abc"), 3, digest);
    EXPECT_EQ(ToHex(digest, 48), cases[4].digest);
    SHA512Digest(reinterpret_cast<const uint8_t*>("abc"), 3, digest);
    EXPECT_EQ(ToHex(digest, 64), cases[7].digest);
}

// Every length 0..260 (one- and two-block padding of both block sizes: 55, 56,
// 63, 64 and 111, 112, 128 among them), in one call and fed in odd pieces,
// against libcrypto.
TEST(SHA2, MatchesLibcryptoForEveryLength)
{
    for (Algo algo : {Algo::e_sha256, Algo::e_sha384, Algo::e_sha512}) {
        for (size_t length = 0; length <= 260; ++length) {
            SCOPED_TRACE(testing::Message() << OracleName(algo) << " length " << length);
            const Bytes message = Message(length, static_cast<uint32_t>(length));
            const std::string expect = ToHex(OracleDigest(OracleName(algo), message));
            ASSERT_EQ(ToHex(Hash(algo, message)), expect);
            // Pieces of 1 and 7 bytes build up a block over many calls. With 63 and 65 the pieces
            // drift across the 64-byte block boundary, and 127 does the same for 128-byte blocks.
            for (size_t piece : {1u, 7u, 63u, 65u, 127u})
                ASSERT_EQ(ToHex(Hash(algo, message, piece)), expect) << "piece " << piece;
        }
    }
}

// The compression functions alone: one block over the initial value equals the
// digest of the message whose padded form is that block.
TEST(SHA2, TransformOfPaddedBlock)
{
    // Padding is the byte 0x80, then zeros, then the bit length in big-endian order at the end of
    // the block. The message has 3 bytes, so the length is 24 and fits in the last byte.
    uint8_t block[128] = {'a', 'b', 'c', 0x80};
    block[63] = 24;  // bit length of "abc"
    uint32_t state256[8];
    SHA256Context ctx;
    SHA256Init(ctx);
    // The initial value is copied out so that the transform works on a plain array, apart from the
    // context.
    std::copy(ctx.m_state, ctx.m_state + 8, state256);
    SHA256Transform(block, state256);
    // The first and last words of the published "abc" digest. They match only if the transform
    // also adds the starting state back in after its rounds.
    EXPECT_EQ(state256[0], 0xba7816bfu);
    EXPECT_EQ(state256[7], 0xf20015adu);

    // A SHA-512 block is 128 bytes long, so the length moves to byte 127 and byte 63 must return
    // to zero as ordinary padding.
    block[63] = 0;
    block[127] = 24;
    SHA512Context ctx512;
    SHA512Init(ctx512);
    SHA512Transform(block, ctx512.m_state);
    EXPECT_EQ(ctx512.m_state[0], 0xddaf35a193617abaull);
    EXPECT_EQ(ctx512.m_state[7], 0x2a9ac94fa54ca49full);
}
