// Password checks and file-key derivation of the standard security handler,
// revisions 2 to 6.
//
// The routines take the entries of the encryption dictionary as plain bytes and
// integers, so the security handler reads the dictionary and calls them:
//
//   password   the password bytes: PDF text for revisions 2 to 4, UTF-8 for 5
//              and 6 (used unchanged: no normalisation is applied)
//   id         the bytes of the first string of the trailer's /ID (any length)
//   O, U       /O and /U; revisions 2 to 4 use their first 32 bytes, 5 and 6
//              all 48
//   OE, UE     /OE and /UE, 32 bytes (revisions 5 and 6)
//   P          /P as a 32-bit signed number
//   R          /R, 2 to 6
//   key_len    the key length in bytes of the calling handler (n)
//   metadata   /EncryptMetadata
//
// A wrong password is no error: the checks return false and leave the key
// buffer as it was. Buffers shorter than the sizes named above are caller
// errors and throw vqz::Common::Exception, as does a key length below 1.
// Revisions 2 to 4 write key_len key bytes; when key_len exceeds 16 (the MD5
// digest size) only the first 16 bytes come from the digest and the rest are
// zero. Revisions 5 and 6 write 32 key bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace vqz {
namespace SDF {

using ByteView = std::span<const uint8_t>;

// The 32-byte padding string that completes short passwords.
extern const uint8_t kPasswordPadding[32];

// Size of a padded password and of the /O and /U values of revisions 2 to 4.
inline constexpr size_t kPaddedPasswordSize = 32;
// Key bytes the MD5-based derivation can supply (revisions 2 to 4).
inline constexpr size_t kMaxMD5KeyLength = 16;
// UTF-8 passwords of revisions 5 and 6 are cut to this many bytes.
inline constexpr size_t kMaxAES256PasswordLength = 127;
// The file key of revisions 5 and 6.
inline constexpr size_t kAES256FileKeySize = 32;
// /O and /U of revisions 5 and 6: 32-byte hash, validation salt, key salt.
inline constexpr size_t kAES256EntrySize = 48;
// /OE and /UE: the file key encrypted under a password-derived key.
inline constexpr size_t kAES256KeyEntrySize = 32;

// The first 32 bytes of `password`, or all of it followed by the leading bytes
// of the padding string.
void PadPassword(ByteView password, std::span<uint8_t, kPaddedPasswordSize> padded);

// The file key from a password (ISO 32000-1 algorithm 2), key_len bytes.
void ComputeFileKey(ByteView password, ByteView id, ByteView O, int32_t P, int R, int key_len,
                    bool metadata, std::span<uint8_t> file_key);

// The file key and the 32-byte /U value (algorithm 4 for R 2, 5 for R 3 and
// 4). For R 3 and 4 the last 16 bytes of /U are zero. For other revisions
// only the file key is computed and /U is all zero.
void ComputeUserEntry(ByteView password, ByteView id, ByteView O, int32_t P, int R, int key_len,
                      bool metadata, std::span<uint8_t> file_key, std::span<uint8_t> user_entry);

// 32 bytes of `input` run through RC4 under the key made from the owner
// password (algorithm 3): makes /O from the padded user password and turns /O
// back into the padded user password (the same routine both ways). For
// revisions other than 2 to 4 the output is the MD5 of the padded owner
// password followed by 16 zero bytes.
void TransformWithOwnerKey(ByteView owner_password, int R, int key_len, ByteView input,
                           std::span<uint8_t> output);

// True, with the file key written, when `password` is the user password
// (algorithm 6; for R 5 and 6 CheckPasswordAES256 with the user try, so the
// owner password is accepted as well). False for R outside 2 to 6.
bool CheckUserPassword(ByteView password, ByteView id, ByteView O, ByteView U, ByteView OE,
                       ByteView UE, int32_t P, int R, int key_len, bool metadata,
                       std::span<uint8_t> file_key);

// True, with the file key written, when `password` is the owner password
// (algorithm 7; for R 5 and 6 CheckPasswordAES256 without the user try).
bool CheckOwnerPassword(ByteView password, ByteView id, ByteView O, ByteView U, ByteView OE,
                        ByteView UE, int32_t P, int R, int key_len, bool metadata,
                        std::span<uint8_t> file_key);

// ISO 32000-2 algorithm 2.A for revisions 5 and 6: the owner try, then (when
// allowed) the user try. Passwords longer than 127 bytes are cut to 127.
// /Perms is not consulted.
bool CheckPasswordAES256(bool user_try_allowed, ByteView password, ByteView O, ByteView U,
                         ByteView OE, ByteView UE, bool is_r6, std::span<uint8_t> file_key);

// ISO 32000-2 algorithm 2.B: K holds a SHA-256 digest on entry and the
// hardened 32-byte hash on return. `U` is the 48-byte /U for owner hashes
// and empty for user hashes. `password` is at most 127 bytes.
void HardenedHash(ByteView password, std::span<uint8_t, 32> K, ByteView U);

}  // namespace SDF
}  // namespace vqz
