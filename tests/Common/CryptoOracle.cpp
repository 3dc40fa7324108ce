// The only test file that includes the libcrypto headers.
#include "CryptoOracle.h"

#include <openssl/evp.h>
#include <openssl/provider.h>

#include <memory>
#include <stdexcept>

namespace vqz {
namespace test {
namespace {

using CipherCtx = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

// Shared by the AES and RC4 helpers. The caller keeps ownership of the cipher; the context is
// freed on each way out, the throwing ones included.
Bytes RunCipher(EVP_CIPHER* cipher, bool encrypt, const Bytes& key, const Bytes& iv, const Bytes& data)
{
    // A failed fetch arrives here as null, so the callers need no check of their own.
    if (!cipher) throw std::runtime_error("libcrypto lacks the cipher");
    CipherCtx ctx(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
    if (!ctx) throw std::runtime_error("EVP_CIPHER_CTX_new failed");
    // Initialised in two steps because the key length has to be set after the cipher is chosen and
    // before the key is read. RC4 takes keys of varying length, so its default length may not
    // match.
    if (!EVP_CipherInit_ex2(ctx.get(), cipher, nullptr, nullptr, encrypt ? 1 : 0, nullptr) ||
        !EVP_CIPHER_CTX_set_key_length(ctx.get(), static_cast<int>(key.size())) ||
        !EVP_CipherInit_ex2(ctx.get(), nullptr, key.data(), iv.empty() ? nullptr : iv.data(),
                            encrypt ? 1 : 0, nullptr))
        throw std::runtime_error("EVP_CipherInit_ex2 failed");
    // Without padding, output is as long as input, and AES data has to be a multiple of 16 bytes
    // or the final call fails.
    EVP_CIPHER_CTX_set_padding(ctx.get(), 0);
    Bytes out(data.size() + 32);
    int n = 0, tail = 0;
    // The final call writes behind the n bytes already produced, and the two counts together give
    // the real length.
    if (!EVP_CipherUpdate(ctx.get(), out.data(), &n, data.data(), static_cast<int>(data.size())) ||
        !EVP_CipherFinal_ex(ctx.get(), out.data() + n, &tail))
        throw std::runtime_error("EVP cipher failed");
    out.resize(static_cast<size_t>(n + tail));
    return out;
}

}  // namespace

Bytes OracleDigest(const char* name, const Bytes& message)
{
    std::unique_ptr<EVP_MD, decltype(&EVP_MD_free)> md(EVP_MD_fetch(nullptr, name, nullptr), &EVP_MD_free);
    if (!md) throw std::runtime_error("libcrypto lacks the digest");
    // Sized for the largest digest libcrypto knows, then cut to the length it reports, for example
    // 32 bytes for SHA256.
    Bytes out(EVP_MAX_MD_SIZE);
    unsigned n = 0;
    if (!EVP_Digest(message.data(), message.size(), out.data(), &n, md.get(), nullptr))
        throw std::runtime_error("EVP_Digest failed");
    out.resize(n);
    return out;
}

Bytes OracleAES(bool encrypt, const Bytes& key, const Bytes& iv, const Bytes& data)
{
    // A 16-byte key selects AES-128 and any other length AES-256; an empty iv selects ECB over
    // CBC.
    const char* name = key.size() == 16 ? (iv.empty() ? "AES-128-ECB" : "AES-128-CBC")
                                        : (iv.empty() ? "AES-256-ECB" : "AES-256-CBC");
    std::unique_ptr<EVP_CIPHER, decltype(&EVP_CIPHER_free)> cipher(EVP_CIPHER_fetch(nullptr, name, nullptr),
                                                                  &EVP_CIPHER_free);
    return RunCipher(cipher.get(), encrypt, key, iv, data);
}

Bytes OracleRC4(const Bytes& key, const Bytes& data)
{
    // RC4 lives in the legacy provider; keep the default one available too.
    static OSSL_PROVIDER* legacy = OSSL_PROVIDER_load(nullptr, "legacy");
    // Once a provider is loaded explicitly, libcrypto no longer loads the default one by itself,
    // so later AES and digest fetches would fail without this line. Being static, both loads
    // happen once, on the first call.
    static OSSL_PROVIDER* standard = OSSL_PROVIDER_load(nullptr, "default");
    (void)legacy;
    (void)standard;
    std::unique_ptr<EVP_CIPHER, decltype(&EVP_CIPHER_free)> cipher(EVP_CIPHER_fetch(nullptr, "RC4", nullptr),
                                                                  &EVP_CIPHER_free);
    // RC4 XORs a key stream onto the data, so encrypting serves for decrypting too. It takes no
    // iv.
    return RunCipher(cipher.get(), true, key, {}, data);
}

}  // namespace test
}  // namespace vqz
