/*
 * Checks the seeded streaming hash against a fixed digest for empty input and against the xxhash
 * library's one-shot result over several seeds and lengths.
 */
#include "Common/XXHash32.h"

#include "CryptoOracle.h"

#include <gtest/gtest.h>
#include <xxhash.h>

using vqz::Common::XXHash32;
using vqz::test::Bytes;
using vqz::test::Message;

TEST(XXHash32, KnownValueAndLibraryAgreement)
{
    XXHash32 empty(0);
    EXPECT_EQ(empty.Digest(), 0x02CC5D05u);

    // Fed in pieces, restarted with another seed: always the library's one-shot value.
    for (uint32_t seed : {0u, 1u, 0x0B3F21C0u}) {
        for (size_t length : {0u, 1u, 15u, 16u, 17u, 100u}) {
            const Bytes data = Message(length, seed + 3);
            // A different seed and a stray byte go in first, so the digests agree only if Reset
            // discards both.
            XXHash32 h(~seed);
            h.Update("x", 1);
            h.Reset(seed);
            for (size_t at = 0; at < length; at += 7) h.Update(data.data() + at, std::min<size_t>(7, length - at));
            EXPECT_EQ(h.Digest(), XXH32(data.data(), length, seed)) << seed << " " << length;
        }
    }
}
