// Throughput of the cryptographic primitives on stream-sized buffers, and the
// cost of one revision-6 password check (dominated by the hardened hash).
#include "Common/AES.h"
#include "Common/MD5.h"
#include "Common/RC4.h"
#include "Common/SHA2.h"
#include "SDF/PasswordAlgorithms.h"

#include <benchmark/benchmark.h>

#include <array>
#include <vector>

using namespace vqz::Common;

namespace {

std::vector<uint8_t> Buffer(size_t size, size_t offset)
{
    // The extra bytes leave a full `size` bytes after the caller skips `offset` of them.
    std::vector<uint8_t> b(size + offset);
    for (size_t i = 0; i < b.size(); ++i) b[i] = static_cast<uint8_t>(i * 31 + 7);
    return b;
}

void BM_AESDecryptCBC(benchmark::State& state)
{
    const size_t size = 64 * 1024;
    const size_t offset = static_cast<size_t>(state.range(1));  // 1: misaligned buffer
    // The key length in bytes also picks the key expansion below: 16 takes the AES-128 one,
    // anything else the AES-256 one.
    std::vector<uint8_t> key(static_cast<size_t>(state.range(0)), 0x42);
    AESContext ctx;
    (key.size() == 16 ? AESExpandDecryptKey128 : AESExpandDecryptKey256)(key.data(), ctx);
    auto data = Buffer(size, offset);
    uint8_t iv[16] = {};
    for (auto _ : state) {
        // Decryption is in place, so each iteration works on the output of the one before. The
        // size, 65,536, is a multiple of the 16-byte block that CBC needs.
        AESDecryptCBC(data.data() + offset, data.data() + offset, size, iv, ctx);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * size));
}
// The arguments are the key length in bytes and the buffer offset.
BENCHMARK(BM_AESDecryptCBC)->Args({16, 0})->Args({32, 0})->Args({16, 1});

// Gives MD5Digest, which takes a 32-bit length, the signature that the BM_Digest template
// parameter requires.
void MD5Bytes(const uint8_t* data, size_t length, uint8_t* digest)
{
    MD5Digest(data, static_cast<int32_t>(length), digest);
}

template <void (*Digest)(const uint8_t*, size_t, uint8_t*)>
void BM_Digest(benchmark::State& state)
{
    auto data = Buffer(64 * 1024, 0);
    // Large enough for the longest digest, the 64 bytes of SHA-512; SHA-256 fills 32 and MD5 16.
    uint8_t digest[64];
    for (auto _ : state) {
        Digest(data.data(), data.size(), digest);
        benchmark::DoNotOptimize(digest);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * data.size()));
}
BENCHMARK(BM_Digest<SHA256Digest>)->Name("BM_SHA256");
BENCHMARK(BM_Digest<SHA512Digest>)->Name("BM_SHA512");
BENCHMARK(BM_Digest<MD5Bytes>)->Name("BM_MD5");

void BM_RC4(benchmark::State& state)
{
    auto data = Buffer(64 * 1024, 0);
    RC4State rc4{};
    const uint8_t key[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    // The key is set once, outside the loop, so key setup is not timed and the key stream runs on
    // from one iteration to the next.
    RC4SetKey(rc4, key, sizeof key);
    for (auto _ : state) {
        RC4Crypt(rc4, data.data(), data.data(), data.size());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * data.size()));
}
BENCHMARK(BM_RC4);

// A wrong password against revision-6 entries: both tries, two hardened hashes.
void BM_Revision6WrongPassword(benchmark::State& state)
{
    const std::vector<uint8_t> password = {'w', 'r', 'o', 'n', 'g'};
    // The lengths are those of revision 6: O and U hold a 32-byte hash and two 8-byte salts, OE
    // and UE a 32-byte encrypted key. The constant filling matches no real password.
    std::vector<uint8_t> O(48, 0x11), U(48, 0x22), OE(32, 0x33), UE(32, 0x44);
    std::array<uint8_t, 32> key{};
    for (auto _ : state) {
        bool ok = vqz::SDF::CheckPasswordAES256(true, password, O, U, OE, UE, true, key);
        benchmark::DoNotOptimize(ok);
    }
}
BENCHMARK(BM_Revision6WrongPassword)->Unit(benchmark::kMillisecond);

}  // namespace
