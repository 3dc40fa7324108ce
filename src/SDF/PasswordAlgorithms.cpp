#include "SDF/PasswordAlgorithms.h"

#include "Common/AES.h"
#include "Common/Exception.h"
#include "Common/MD5.h"
#include "Common/RC4.h"
#include "Common/SHA2.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <vector>

namespace vqz {
namespace SDF {

const uint8_t kPasswordPadding[32] = {
    0x28, 0xBF, 0x4E, 0x5E, 0x4E, 0x75, 0x8A, 0x41, 0x64, 0x00, 0x4E, 0x56, 0xFF, 0xFA, 0x01, 0x08,
    0x2E, 0x2E, 0x00, 0xB6, 0xD0, 0x68, 0x3E, 0x80, 0x2F, 0x0C, 0xA9, 0xFE, 0x64, 0x53, 0x69, 0x7A,
};

namespace {

using Digest = std::array<uint8_t, Common::kMD5DigestSize>;

// Times the MD5 digest is rehashed in the key derivations of revisions 3 and 4.
constexpr int kMD5Rehashes = 50;
// RC4 passes over /O and /U in revisions 3 and 4.
constexpr int kRC4Passes = 20;
// Each hardened-hash round hashes 64 copies of (password, K, U).
constexpr size_t kHardenedRepeats = 64;
// Rounds the hardened hash always runs before its end test applies.
constexpr unsigned kHardenedMinRounds = 64;

Digest MD5(ByteView data)
{
    VQZ_CHECK(data.size() <= static_cast<size_t>(std::numeric_limits<int32_t>::max()),
              "Data too long to hash: %zu bytes", data.size());
    Digest d;
    Common::MD5Digest(data.data(), static_cast<int32_t>(data.size()), d.data());
    return d;
}

void CheckKeyLength(int key_len, size_t room)
{
    VQZ_CHECK(key_len > 0, "Invalid key length %d", key_len);
    VQZ_CHECK(static_cast<size_t>(key_len) <= room, "Key buffer of %zu bytes is too small for %d key bytes",
              room, key_len);
}

void CheckSize(ByteView entry, size_t need, const char* name)
{
    VQZ_CHECK(entry.size() >= need, "%s entry has %zu bytes, %zu needed", name, entry.size(), need);
}

// The digest bytes the RC4 and MD5 steps use for an n-byte key.
size_t MD5KeyBytes(int key_len) { return std::min<size_t>(static_cast<size_t>(key_len), kMaxMD5KeyLength); }

void RC4(const uint8_t* key, size_t key_len, uint8_t* data, size_t length)
{
    Common::RC4State state;
    state.m_i = state.m_j = 0;
    Common::RC4SetKey(state, key, static_cast<uint32_t>(key_len));
    Common::RC4Crypt(state, data, data, length);
}

// Twenty RC4 passes, each with the key XORed with its pass number. Every pass
// XORs a key stream that does not depend on the data, so the order of the
// passes does not matter and the same routine encrypts and decrypts.
void RC4Passes(const uint8_t* key, size_t key_len, uint8_t* data, size_t length)
{
    uint8_t pass_key[kMaxMD5KeyLength];
    for (int pass = kRC4Passes - 1; pass >= 0; --pass) {
        for (size_t k = 0; k < key_len; ++k) pass_key[k] = static_cast<uint8_t>(key[k] ^ pass);
        RC4(pass_key, key_len, data, length);
    }
}

void AppendBytes(std::vector<uint8_t>& buf, ByteView bytes) { buf.insert(buf.end(), bytes.begin(), bytes.end()); }

// The revision 2 to 4 check against a computed /U: all 32 bytes for R 2, the
// defined first 16 for R 3 and 4. The key is written only on success.
bool MatchUserEntry(ByteView password, ByteView id, ByteView O, ByteView U, int32_t P, int R,
                    int key_len, bool metadata, std::span<uint8_t> file_key)
{
    CheckKeyLength(key_len, file_key.size());
    const size_t compared = R == 2 ? kPaddedPasswordSize : Common::kMD5DigestSize;
    CheckSize(U, compared, "U");
    std::vector<uint8_t> key(static_cast<size_t>(key_len));
    std::array<uint8_t, kPaddedPasswordSize> user_entry;
    ComputeUserEntry(password, id, O, P, R, key_len, metadata, key, user_entry);
    if (std::memcmp(user_entry.data(), U.data(), compared) != 0) return false;
    std::copy(key.begin(), key.end(), file_key.begin());
    return true;
}

// SHA-256 of the pieces, hardened for revision 6.
std::array<uint8_t, 32> PasswordHash(ByteView password, ByteView salt, ByteView U, bool is_r6)
{
    Common::SHA256Context ctx;
    Common::SHA256Init(ctx);
    Common::SHA256Update(ctx, password.data(), password.size());
    Common::SHA256Update(ctx, salt.data(), salt.size());
    Common::SHA256Update(ctx, U.data(), U.size());
    std::array<uint8_t, 32> hash;
    Common::SHA256Final(ctx, hash.data());
    if (is_r6) HardenedHash(password, hash, U);
    return hash;
}

// The 32-byte file key: `key_entry` (/OE or /UE) decrypted with AES-256-CBC
// under `hash`, a zero chaining value and no padding.
void DecryptKeyEntry(const std::array<uint8_t, 32>& hash, ByteView key_entry, std::span<uint8_t> file_key)
{
    Common::AESContext ctx;
    Common::AESExpandDecryptKey256(hash.data(), ctx);
    uint8_t iv[16] = {};
    Common::AESDecryptCBC(key_entry.data(), file_key.data(), kAES256FileKeySize, iv, ctx);
}

bool Matches(const std::array<uint8_t, 32>& hash, ByteView entry)
{
    return std::memcmp(hash.data(), entry.data(), hash.size()) == 0;
}

}  // namespace

void PadPassword(ByteView password, std::span<uint8_t, kPaddedPasswordSize> padded)
{
    const size_t used = std::min(password.size(), kPaddedPasswordSize);
    std::copy_n(password.begin(), used, padded.begin());
    std::copy_n(kPasswordPadding, kPaddedPasswordSize - used, padded.begin() + used);
}

void ComputeFileKey(ByteView password, ByteView id, ByteView O, int32_t P, int R, int key_len,
                    bool metadata, std::span<uint8_t> file_key)
{
    CheckKeyLength(key_len, file_key.size());
    CheckSize(O, kPaddedPasswordSize, "O");

    std::vector<uint8_t> input(kPaddedPasswordSize);
    PadPassword(password, std::span<uint8_t, kPaddedPasswordSize>(input.data(), kPaddedPasswordSize));
    AppendBytes(input, O.first(kPaddedPasswordSize));
    const uint32_t p = static_cast<uint32_t>(P);
    for (int i = 0; i < 4; ++i) input.push_back(static_cast<uint8_t>(p >> (8 * i)));
    AppendBytes(input, id);
    if (R >= 4 && !metadata) input.insert(input.end(), 4, 0xFF);

    Digest digest = MD5(input);
    const size_t used = MD5KeyBytes(key_len);
    if (R >= 3)
        for (int i = 0; i < kMD5Rehashes; ++i) digest = MD5(ByteView(digest.data(), used));

    std::fill_n(file_key.begin(), key_len, 0);
    std::copy_n(digest.begin(), used, file_key.begin());
}

void ComputeUserEntry(ByteView password, ByteView id, ByteView O, int32_t P, int R, int key_len,
                      bool metadata, std::span<uint8_t> file_key, std::span<uint8_t> user_entry)
{
    CheckSize(ByteView(user_entry.data(), user_entry.size()), kPaddedPasswordSize, "U");
    ComputeFileKey(password, id, O, P, R, key_len, metadata, file_key);
    const size_t used = MD5KeyBytes(key_len);
    uint8_t* u = user_entry.data();
    std::fill_n(u, kPaddedPasswordSize, 0);
    if (R == 2) {
        std::copy_n(kPasswordPadding, kPaddedPasswordSize, u);
        RC4(file_key.data(), used, u, kPaddedPasswordSize);
    } else if (R == 3 || R == 4) {
        std::vector<uint8_t> input(kPasswordPadding, kPasswordPadding + kPaddedPasswordSize);
        AppendBytes(input, id);
        const Digest digest = MD5(input);
        std::copy(digest.begin(), digest.end(), u);
        RC4Passes(file_key.data(), used, u, digest.size());
        // Only the first 16 bytes are defined by the algorithm; the rest stay
        // zero so that nothing but the computed value is ever written out.
    }
}

void TransformWithOwnerKey(ByteView owner_password, int R, int key_len, ByteView input,
                           std::span<uint8_t> output)
{
    VQZ_CHECK(key_len > 0, "Invalid key length %d", key_len);
    CheckSize(input, kPaddedPasswordSize, "Input");
    CheckSize(ByteView(output.data(), output.size()), kPaddedPasswordSize, "Output");

    std::array<uint8_t, kPaddedPasswordSize> padded;
    PadPassword(owner_password, padded);
    Digest digest = MD5(padded);
    const size_t used = MD5KeyBytes(key_len);

    if (R < 2 || R > 4) {
        std::copy(digest.begin(), digest.end(), output.begin());
        std::fill_n(output.begin() + digest.size(), kPaddedPasswordSize - digest.size(), 0);
        return;
    }
    std::memmove(output.data(), input.data(), kPaddedPasswordSize);
    if (R == 2) {
        RC4(digest.data(), used, output.data(), kPaddedPasswordSize);
        return;
    }
    for (int i = 0; i < kMD5Rehashes; ++i) digest = MD5(digest);
    RC4Passes(digest.data(), used, output.data(), kPaddedPasswordSize);
}

bool CheckUserPassword(ByteView password, ByteView id, ByteView O, ByteView U, ByteView OE,
                       ByteView UE, int32_t P, int R, int key_len, bool metadata,
                       std::span<uint8_t> file_key)
{
    if (R == 5 || R == 6) return CheckPasswordAES256(true, password, O, U, OE, UE, R == 6, file_key);
    if (R < 2 || R > 6) return false;
    return MatchUserEntry(password, id, O, U, P, R, key_len, metadata, file_key);
}

bool CheckOwnerPassword(ByteView password, ByteView id, ByteView O, ByteView U, ByteView OE,
                        ByteView UE, int32_t P, int R, int key_len, bool metadata,
                        std::span<uint8_t> file_key)
{
    if (R == 5 || R == 6) return CheckPasswordAES256(false, password, O, U, OE, UE, R == 6, file_key);
    if (R < 2 || R > 6) return false;
    CheckSize(O, kPaddedPasswordSize, "O");
    std::array<uint8_t, kPaddedPasswordSize> user_password;
    TransformWithOwnerKey(password, R, key_len, O.first(kPaddedPasswordSize), user_password);
    return MatchUserEntry(user_password, id, O, U, P, R, key_len, metadata, file_key);
}

bool CheckPasswordAES256(bool user_try_allowed, ByteView password, ByteView O, ByteView U,
                         ByteView OE, ByteView UE, bool is_r6, std::span<uint8_t> file_key)
{
    CheckSize(O, kAES256EntrySize, "O");
    CheckSize(U, kAES256EntrySize, "U");
    CheckSize(OE, kAES256KeyEntrySize, "OE");
    CheckSize(UE, kAES256KeyEntrySize, "UE");
    CheckSize(ByteView(file_key.data(), file_key.size()), kAES256FileKeySize, "File key");

    const ByteView pw = password.first(std::min(password.size(), kMaxAES256PasswordLength));
    const ByteView u48 = U.first(kAES256EntrySize);

    // Owner try: the validation salt of /O, then its key salt, both with /U.
    if (Matches(PasswordHash(pw, O.subspan(32, 8), u48, is_r6), O)) {
        DecryptKeyEntry(PasswordHash(pw, O.subspan(40, 8), u48, is_r6), OE, file_key);
        return true;
    }
    if (user_try_allowed && Matches(PasswordHash(pw, U.subspan(32, 8), {}, is_r6), U)) {
        DecryptKeyEntry(PasswordHash(pw, U.subspan(40, 8), {}, is_r6), UE, file_key);
        return true;
    }
    return false;
}

void HardenedHash(ByteView password, std::span<uint8_t, 32> K, ByteView U)
{
    VQZ_CHECK(password.size() <= kMaxAES256PasswordLength, "Password of %zu bytes is longer than %zu",
              password.size(), kMaxAES256PasswordLength);
    VQZ_CHECK(U.empty() || U.size() == kAES256EntrySize, "U entry has %zu bytes, 0 or 48 expected",
              U.size());

    uint8_t k[Common::kSHA512DigestSize];
    size_t k_len = K.size();
    std::copy(K.begin(), K.end(), k);

    const size_t max_chunk = kMaxAES256PasswordLength + sizeof k + kAES256EntrySize;
    std::vector<uint8_t> k1(kHardenedRepeats * max_chunk);
    std::vector<uint8_t> e(k1.size());
    uint8_t last = 0;
    for (unsigned round = 0; round < kHardenedMinRounds || last > round - 32; ++round) {
        // K1 = (password, K, U) repeated 64 times.
        const size_t chunk = password.size() + k_len + U.size();
        uint8_t* p = k1.data();
        p = std::copy(password.begin(), password.end(), p);
        p = std::copy_n(k, k_len, p);
        p = std::copy(U.begin(), U.end(), p);
        for (size_t i = 1; i < kHardenedRepeats; ++i) std::memcpy(k1.data() + i * chunk, k1.data(), chunk);
        const size_t length = kHardenedRepeats * chunk;  // a multiple of 16

        // E = AES-128-CBC(K1), key the first 16 bytes of K, chaining value
        // the next 16, no padding.
        Common::AESContext ctx;
        Common::AESExpandEncryptKey128(k, ctx);
        uint8_t iv[16];
        std::memcpy(iv, k + 16, sizeof iv);
        Common::AESEncryptCBC(k1.data(), e.data(), static_cast<uint32_t>(length), iv, ctx);

        // The first 16 bytes of E as a number modulo 3 (their sum, as 256 is
        // 1 modulo 3) choose the next hash.
        unsigned sum = 0;
        for (size_t i = 0; i < 16; ++i) sum += e[i];
        switch (sum % 3) {
            case 0: Common::SHA256Digest(e.data(), length, k); k_len = Common::kSHA256DigestSize; break;
            case 1: Common::SHA384Digest(e.data(), length, k); k_len = Common::kSHA384DigestSize; break;
            default: Common::SHA512Digest(e.data(), length, k); k_len = Common::kSHA512DigestSize; break;
        }
        last = e[length - 1];
    }
    std::copy_n(k, K.size(), K.begin());
}

}  // namespace SDF
}  // namespace vqz
