/*
 * Binds routines of libcrypto at run time and wraps them as one-shot digests, AES over whole
 * blocks and bare SHA-2 compression. Calls reach the library through Api(), which fills a table of
 * function pointers once, from the object that Library() holds. Digest and AES look up algorithm
 * objects that stay cached between calls. The compression functions keep nothing: the caller's
 * state words are copied into a fresh context and back.
 */
#include "Common/LibCrypto.h"

#include <climits>
#include <cstring>

// The compression functions are only offered by the library's low-level
// digest interface, which it keeps but marks as deprecated.
#define OPENSSL_SUPPRESS_DEPRECATED
#include <openssl/evp.h>
#include <openssl/sha.h>

#include "Common/Exception.h"
#include "Platform/SharedLibrary.h"

namespace vqz {
namespace Common {
namespace LibCrypto {

namespace {

// The library's routines used here, looked up when first needed.
struct CryptoApi {
    decltype(&::EVP_MD_fetch) MD_fetch;
    decltype(&::EVP_CIPHER_fetch) CIPHER_fetch;
    decltype(&::EVP_Digest) Digest;
    decltype(&::EVP_CIPHER_CTX_new) CIPHER_CTX_new;
    decltype(&::EVP_CIPHER_CTX_free) CIPHER_CTX_free;
    decltype(&::EVP_CipherInit_ex2) CipherInit_ex2;
    decltype(&::EVP_CIPHER_CTX_set_padding) CIPHER_CTX_set_padding;
    decltype(&::EVP_CipherUpdate) CipherUpdate;
    decltype(&::SHA256_Init) SHA256_Init;
    decltype(&::SHA384_Init) SHA384_Init;
    decltype(&::SHA512_Init) SHA512_Init;
    decltype(&::SHA256_Transform) SHA256_Transform;
    decltype(&::SHA512_Transform) SHA512_Transform;
};

// Throws when the library or one of its routines cannot be loaded (the
// lookup is tried again on the next call).
const CryptoApi& Api() {
    static const CryptoApi api = [] {
        Platform::SharedLibrary& lib = Library();
        CryptoApi a{};
        // The single & evaluates each Bind even after one has failed, in no fixed order, so no
        // lookup may depend on another.
        const bool ok = lib.Bind(a.MD_fetch, "EVP_MD_fetch") &
                        lib.Bind(a.CIPHER_fetch, "EVP_CIPHER_fetch") &
                        lib.Bind(a.Digest, "EVP_Digest") &
                        lib.Bind(a.CIPHER_CTX_new, "EVP_CIPHER_CTX_new") &
                        lib.Bind(a.CIPHER_CTX_free, "EVP_CIPHER_CTX_free") &
                        lib.Bind(a.CipherInit_ex2, "EVP_CipherInit_ex2") &
                        lib.Bind(a.CIPHER_CTX_set_padding, "EVP_CIPHER_CTX_set_padding") &
                        lib.Bind(a.CipherUpdate, "EVP_CipherUpdate") &
                        lib.Bind(a.SHA256_Init, "SHA256_Init") &
                        lib.Bind(a.SHA384_Init, "SHA384_Init") &
                        lib.Bind(a.SHA512_Init, "SHA512_Init") &
                        lib.Bind(a.SHA256_Transform, "SHA256_Transform") &
                        lib.Bind(a.SHA512_Transform, "SHA512_Transform");
        VQZ_CHECK(ok, "Unable to load the cryptographic library (%s)", lib.SoName().c_str());
        return a;
    }();
    return api;
}

// Fetched once and kept for the life of the process (never freed: the
// library may be torn down before static destructors run).
const EVP_MD* FetchDigest(DigestKind kind) {
    const CryptoApi& api = Api();
    // The first call fetches all four, whichever kind is asked for. One that the library does not
    // offer is null and makes Digest answer false for that kind alone.
    static const EVP_MD* const md5 = api.MD_fetch(nullptr, "MD5", nullptr);
    static const EVP_MD* const sha256 = api.MD_fetch(nullptr, "SHA256", nullptr);
    static const EVP_MD* const sha384 = api.MD_fetch(nullptr, "SHA384", nullptr);
    static const EVP_MD* const sha512 = api.MD_fetch(nullptr, "SHA512", nullptr);
    switch (kind) {
    case DigestKind::e_md5: return md5;
    case DigestKind::e_sha256: return sha256;
    case DigestKind::e_sha384: return sha384;
    case DigestKind::e_sha512: return sha512;
    }
    return nullptr;
}

// Rows of the table are the mode and columns the key size: a 24-byte key with cbc picks
// ciphers[1][1], AES-192-CBC. A key length other than 16, 24 or 32 gives null, which AES turns
// into false.
const EVP_CIPHER* FetchAES(size_t key_len, bool cbc) {
    const auto fetch = Api().CIPHER_fetch;
    static const EVP_CIPHER* const ciphers[2][3] = {
        {fetch(nullptr, "AES-128-ECB", nullptr), fetch(nullptr, "AES-192-ECB", nullptr),
         fetch(nullptr, "AES-256-ECB", nullptr)},
        {fetch(nullptr, "AES-128-CBC", nullptr), fetch(nullptr, "AES-192-CBC", nullptr),
         fetch(nullptr, "AES-256-CBC", nullptr)},
    };
    const int size = key_len == 16 ? 0 : key_len == 24 ? 1 : key_len == 32 ? 2 : -1;
    return size < 0 ? nullptr : ciphers[cbc ? 1 : 0][size];
}

} // namespace

Platform::SharedLibrary& Library() {
    static Platform::SharedLibrary lib(FOLIAN_CRYPTO_SONAME);
    return lib;
}

bool Digest(DigestKind kind, const uint8_t* data, size_t length, uint8_t* out) {
    const EVP_MD* md = FetchDigest(kind);
    return md && Api().Digest(data, length, out, nullptr, md, nullptr) == 1;
}

bool AES(bool encrypt, const uint8_t* key, size_t key_len, const uint8_t* iv, const uint8_t* in,
         uint8_t* out, size_t length) {
    const EVP_CIPHER* cipher = FetchAES(key_len, iv != nullptr);
    // A length of 0 passes this test and, once the context is set up, succeeds without writing
    // anything.
    if (!cipher || length % 16 != 0)
        return false;
    const CryptoApi& api = Api();
    EVP_CIPHER_CTX* ctx = api.CIPHER_CTX_new();
    if (!ctx)
        return false;
    // Padding must be off: otherwise a decrypting update holds back its last block for a final
    // call, which is not made here, and the comparison of written with n would fail.
    bool ok = api.CipherInit_ex2(ctx, cipher, key, iv, encrypt ? 1 : 0, nullptr) == 1 &&
              api.CIPHER_CTX_set_padding(ctx, 0) == 1;
    // The library counts in int: long inputs go in pieces of whole blocks.
    constexpr size_t kPiece = size_t(1) << 30;
    // 2^30 is a multiple of 16 and fits an int, as 2^31 would not. An input of 2^31 + 16 bytes
    // takes three passes, the last of 16 bytes; the context carries the CBC chaining value from
    // one to the next.
    for (size_t done = 0; ok && done < length;) {
        const size_t n = length - done < kPiece ? length - done : kPiece;
        int written = 0;
        ok = api.CipherUpdate(ctx, out + done, &written, in + done, static_cast<int>(n)) == 1 &&
             static_cast<size_t>(written) == n;
        done += n;
    }
    // Reached after a failed step as well, so the context is released on both outcomes.
    api.CIPHER_CTX_free(ctx);
    return ok;
}

namespace {

// Runs the library's compression function `transform` of context type Ctx
// over `blocks` blocks of BlockSize bytes, from and into `state`.
template <typename Ctx, size_t BlockSize, typename Word>
void Compress(void (*transform)(Ctx*, const unsigned char*), const uint8_t* data, size_t blocks,
              Word state[8]) {
    Ctx ctx;
    std::memset(&ctx, 0, sizeof ctx);
    // The context's h array sets the number of bytes copied, so Word must be as wide as its words:
    // 8 x 4 bytes for SHA-256, 8 x 8 for SHA-512.
    std::memcpy(ctx.h, state, sizeof ctx.h);
    for (size_t i = 0; i < blocks; ++i)
        transform(&ctx, data + BlockSize * i);
    std::memcpy(state, ctx.h, sizeof ctx.h);
}

} // namespace

// No padding or length field is added; the caller supplies those as part of data.
void SHA256Compress(const uint8_t* data, size_t blocks, uint32_t state[8]) {
    Compress<SHA256_CTX, 64>(Api().SHA256_Transform, data, blocks, state);
}

void SHA512Compress(const uint8_t* data, size_t blocks, uint64_t state[8]) {
    Compress<SHA512_CTX, 128>(Api().SHA512_Transform, data, blocks, state);
}

void SHA256InitialState(uint32_t state[8]) {
    SHA256_CTX ctx;
    Api().SHA256_Init(&ctx);
    std::memcpy(state, ctx.h, sizeof ctx.h);
}

void SHA384InitialState(uint64_t state[8]) {
    // SHA-384 runs on the SHA-512 context and compression, differing in these starting words and
    // in its shorter digest, so all eight words are needed.
    SHA512_CTX ctx;
    Api().SHA384_Init(&ctx);
    std::memcpy(state, ctx.h, sizeof ctx.h);
}

void SHA512InitialState(uint64_t state[8]) {
    SHA512_CTX ctx;
    Api().SHA512_Init(&ctx);
    std::memcpy(state, ctx.h, sizeof ctx.h);
}

} // namespace LibCrypto
} // namespace Common
} // namespace vqz
