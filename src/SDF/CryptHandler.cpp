/*
 * Encrypts and decrypts streams and strings for the crypt filters of a document. Initialize stores
 * the parent and settles the key length, Authorize then fills the file key through OpenCheck, and
 * after that each operation asks ObjectKey for the key of one object and picks the cipher by
 * GetCipher. The registered "Crypt" decoder finds the handler a stream names and applies it to the
 * stream's raw data.
 */
#include "SDF/CryptHandler.h"

#include <algorithm>
#include <cstring>

#include "Common/AES.h"
#include "Common/Exception.h"
#include "Common/MD5.h"
#include "Common/RC4.h"
#include "Filters/CryptoFilter.h"
#include "SDF/CryptHandlerAESFilters.h"
#include "SDF/FileStream.h"
#include "SDF/Obj.h"
#include "SDF/PasswordAlgorithms.h"
#include "SDF/SDFDoc.h"
#include "SDF/SDFDocImpl.h"
#include "SDF/StdSecurityHandler.h"
#include "SDF/StreamDecodeFilter.h"

namespace vqz {
namespace SDF {

namespace {

constexpr size_t kAESBlock = 16;

// MD5 of the key, the three low bytes of the object number and the two bytes
// of the generation (least significant first), and for AES the salt "sAlT".
void ObjectDigest(const uint8_t* key, int32_t key_len, uint32_t obj_num, uint16_t gen_num,
                  bool aes, uint8_t digest[16]) {
    // Room for the longest key, the five number bytes and the salt, 41 bytes in all; the clamp
    // below keeps the key part within its 32.
    uint8_t data[32 + 5 + 4];
    const auto n = static_cast<size_t>(std::clamp(key_len, 0, 32));
    std::memcpy(data, key, n);
    size_t len = n;
    // Object 258 gives the bytes 2, 1, 0. Bits of the number above the lowest 24 do not enter the
    // key.
    data[len++] = static_cast<uint8_t>(obj_num);
    data[len++] = static_cast<uint8_t>(obj_num >> 8);
    data[len++] = static_cast<uint8_t>(obj_num >> 16);
    data[len++] = static_cast<uint8_t>(gen_num);
    data[len++] = static_cast<uint8_t>(gen_num >> 8);
    if (aes) {
        static const uint8_t salt[4] = {'s', 'A', 'l', 'T'};
        std::memcpy(data + len, salt, 4);
        len += 4;
    }
    Common::MD5Digest(data, static_cast<int32_t>(len), digest);
}

uint32_t RC4KeyLength(int32_t key_len) {
    // Five bytes more than the file key, but no more than the 16 the digest has: a 5-byte key
    // gives 10, a 16-byte key gives 16.
    return static_cast<uint32_t>(std::clamp(key_len + 5, 1, 16));
}

void RC4InPlace(std::vector<uint8_t>& bytes, const uint8_t* key, uint32_t key_len) {
    if (bytes.empty())
        return;
    // Every string starts with a fresh cipher state, so it can be deciphered on its own. RC4 is
    // symmetric, which lets this one function serve both directions.
    Common::RC4State state;
    state.m_i = state.m_j = 0;
    Common::RC4SetKey(state, key, key_len);
    Common::RC4Crypt(state, bytes.data(), bytes.data(), bytes.size());
}

// The open check shared by the crypt handlers: owner password first, then
// the user password; the parent learns which one matched.
bool CryptOpenCheck(StdSecurityHandler* parent, int32_t rev, int32_t key_len, uint8_t* key,
                    size_t key_capacity) {
    // A key length below one leaves nothing to derive, so the check fails before any password is
    // tried.
    if (!parent || key_len < 1)
        return false;
    // The span carries the capacity of the handler's key array along with its address.
    const std::span<uint8_t> out(key, key_capacity);
    const auto& O = parent->GetOwnerEntry();
    const auto& U = parent->GetUserEntry();
    const auto& OE = parent->GetOwnerKeyEntry();
    const auto& UE = parent->GetUserKeyEntry();
    const bool metadata = parent->GetEncryptMetadata();
    if (CheckOwnerPassword(parent->GetOwnerPassword(), parent->GetID(), O, U, OE, UE,
                           parent->GetPermissions(), rev, key_len, metadata, out)) {
        parent->SetOwner(true);
        return true;
    }
    // Clears an owner mark left by an earlier check, so that a user password alone does not keep
    // it.
    parent->SetOwner(false);
    return CheckUserPassword(parent->GetUserPassword(), parent->GetID(), O, U, OE, UE,
                             parent->GetPermissions(), rev, key_len, metadata, out);
}

} // namespace

void AESEncryptString(std::vector<uint8_t>& bytes, const uint8_t* key, uint32_t key_len) {
    Common::AESContext ctx;
    key_len == 16 ? Common::AESExpandEncryptKey128(key, ctx) : Common::AESExpandEncryptKey256(key, ctx);
    const size_t length = bytes.size();
    // A string of whole blocks still gets a full block of padding, so that decryption can always
    // read a count from the last byte. 20 bytes get 12 of padding and become 48 with the vector;
    // 16 bytes get 16 and also become 48.
    const size_t pad = kAESBlock - length % kAESBlock;
    std::vector<uint8_t> out(kAESBlock + length + pad);
    Filters::MakeAESInitVector(out.data());
    uint8_t iv[kAESBlock];
    // The cipher works on a copy, leaving the vector at the front of the output for the reader to
    // start from.
    std::memcpy(iv, out.data(), kAESBlock);
    if (length)
        std::memcpy(out.data() + kAESBlock, bytes.data(), length);
    std::memset(out.data() + kAESBlock + length, static_cast<int>(pad), pad);
    Common::AESEncryptCBC(out.data() + kAESBlock, out.data() + kAESBlock,
                          static_cast<uint32_t>(length + pad), iv, ctx);
    bytes.swap(out);
}

void AESDecryptString(std::vector<uint8_t>& bytes, const uint8_t* key, uint32_t key_len) {
    const size_t length = bytes.size();
    // The shortest valid form is the vector plus one block of padded data.
    if (length < 2 * kAESBlock || length % kAESBlock != 0)
        return;
    Common::AESContext ctx;
    key_len == 16 ? Common::AESExpandDecryptKey128(key, ctx) : Common::AESExpandDecryptKey256(key, ctx);
    uint8_t iv[kAESBlock];
    std::memcpy(iv, bytes.data(), kAESBlock);
    const size_t data = length - kAESBlock;
    Common::AESDecryptCBC(bytes.data() + kAESBlock, bytes.data() + kAESBlock,
                          static_cast<uint32_t>(data), iv, ctx);
    size_t keep = data;
    // Read after deciphering, when the last byte is the pad count. Of 48 bytes, 32 are data; a
    // count of 12 leaves 20.
    const uint8_t pad = bytes.back();
    if (pad >= 1 && pad <= kAESBlock && pad <= data)
        keep -= pad;
    // The vector goes first, because the kept length counts from the start of the data.
    bytes.erase(bytes.begin(), bytes.begin() + kAESBlock);
    bytes.resize(keep);
}

// CryptHandler: what goes to the parent.

void CryptHandler::OnAuthorizeFailed() {
    if (mp_parent)
        mp_parent->OnAuthorizeFailed();
}

bool CryptHandler::RequestAuthorizationData(Permission p) {
    return mp_parent && mp_parent->RequestAuthorizationData(p);
}

bool CryptHandler::CustomQuery(void* arg) { return mp_parent && mp_parent->CustomQuery(arg); }

Obj* CryptHandler::FillEncryptDict(SDFDoc* doc) {
    // Unlike the other forwarded calls, which do nothing or answer false without a parent, this
    // one has no neutral result and raises an error.
    VQZ_CHECK(mp_parent, "The crypt handler has no standard handler");
    return mp_parent->FillEncryptDict(doc);
}

bool CryptHandler::GetPermission(Permission p) { return mp_parent && mp_parent->GetPermission(p); }

void CryptHandler::Initialize(DocImpl*, Obj* encrypt_dict, StdSecurityHandler* owner) {
    mp_parent = owner;
    // An AES method fixes the key length (AESV2 16 bytes, AESV3 32 bytes),
    // whatever /Length says.
    if (GetCipher() == Cipher::e_aes) {
        // The return matters: a /Length that disagrees with the cipher would otherwise change how
        // many key bytes are derived and hashed.
        m_key_len = KeyCapacity();
        return;
    }
    if (encrypt_dict)
        if (Obj* length = encrypt_dict->FindObj(Names::e_Length); length && length->IsNumber()) {
            // Bits to bytes, rounded up, within what the handler's key holds.
            const double bytes = (length->GetNumber() + 7) * 0.125;
            // The bounds are tested on the double before the cast, so that a huge or negative
            // /Length cannot overflow the integer. 40 bits give 5.875 and thus 5 bytes; 128 give
            // 16.875 and are capped at 16. Without a numeric /Length, the constructor's key length
            // stays.
            m_key_len = bytes >= KeyCapacity() ? KeyCapacity()
                        : bytes < 0            ? 0
                                               : static_cast<int32_t>(bytes);
        }
}

// Skips /Length, so the key length stays at zero.
void NoneCryptHandler::Initialize(DocImpl*, Obj*, StdSecurityHandler* owner) { mp_parent = owner; }

std::unique_ptr<Filters::Filter> CryptHandler::CreateEncryptFilter(
    std::unique_ptr<Filters::Filter> source, uint32_t obj_num, uint16_t gen_num) {
    // Sized for the longest key ObjectKey may write, the 32 bytes of AES-256.
    uint8_t key[32];
    const uint32_t len = ObjectKey(obj_num, gen_num, key);
    switch (GetCipher()) {
    case Cipher::e_rc4:
        return std::make_unique<Filters::CryptoFilter>(std::move(source), key, len);
    case Cipher::e_aes:
        return std::make_unique<Filters::AESEncryptFilter>(std::move(source), key, len);
    case Cipher::e_none:
        break;
    }
    // With no cipher the caller gets its own source back, without a filter around it.
    return source;
}

std::unique_ptr<Filters::Filter> CryptHandler::CreateDecryptFilter(
    std::unique_ptr<Filters::Filter> source, uint32_t obj_num, uint16_t gen_num) {
    // RC4 runs the same way in both directions and the identity handler has nothing to undo, so
    // only AES needs a filter of its own.
    if (GetCipher() != Cipher::e_aes)
        return CreateEncryptFilter(std::move(source), obj_num, gen_num);
    uint8_t key[32];
    const uint32_t len = ObjectKey(obj_num, gen_num, key);
    return std::make_unique<Filters::AESDecryptFilter>(std::move(source), key, len);
}

void CryptHandler::EncryptString(std::vector<uint8_t>& bytes, uint32_t obj_num, uint16_t gen_num) {
    uint8_t key[32];
    const uint32_t len = ObjectKey(obj_num, gen_num, key);
    // RC4 keeps the string's length, while AES lengthens it by the vector and padding. With no
    // cipher the bytes stay untouched.
    if (GetCipher() == Cipher::e_rc4)
        RC4InPlace(bytes, key, len);
    else if (GetCipher() == Cipher::e_aes)
        AESEncryptString(bytes, key, len);
}

void CryptHandler::DecryptString(std::vector<uint8_t>& bytes, uint32_t obj_num, uint16_t gen_num) {
    uint8_t key[32];
    const uint32_t len = ObjectKey(obj_num, gen_num, key);
    if (GetCipher() == Cipher::e_rc4)
        RC4InPlace(bytes, key, len);
    else if (GetCipher() == Cipher::e_aes)
        AESDecryptString(bytes, key, len);
}

bool CryptHandler::OpenCheck(int32_t rev, uint8_t* key) {
    // Needs Initialize first, which supplies the parent and the key length. Each call replaces the
    // flag, so a failed check also withdraws a key accepted earlier.
    m_has_key = CryptOpenCheck(mp_parent, rev, m_key_len, key, static_cast<size_t>(KeyCapacity()));
    return m_has_key;
}

uint32_t V2CryptHandler::ObjectKey(uint32_t obj_num, uint16_t gen_num, uint8_t key[32]) const {
    // The full 16-byte digest is written, but the cipher may use only the part given by the
    // returned length.
    ObjectDigest(m_key.data(), m_key_len, obj_num, gen_num, false, key);
    return RC4KeyLength(m_key_len);
}

AESV2CryptHandler::AESV2CryptHandler(const uint8_t key[16]) : CryptHandler(4, 16) {
    std::memcpy(m_key.data(), key, 16);
    // The key is supplied rather than derived from a password, so the handler counts as having it
    // without an open check. The parent is still null until Initialize.
    m_has_key = true;
}

uint32_t AESV2CryptHandler::ObjectKey(uint32_t obj_num, uint16_t gen_num, uint8_t key[32]) const {
    // The salt makes this key differ from the RC4 key of the same object and file key.
    ObjectDigest(m_key.data(), m_key_len, obj_num, gen_num, true, key);
    return 16;
}

AESV3CryptHandler::AESV3CryptHandler(const uint8_t key[32]) : CryptHandler(5, 32), m_rev_num(6) {
    std::memcpy(m_key.data(), key, 32);
    m_has_key = true;
}

uint32_t AESV3CryptHandler::ObjectKey(uint32_t, uint16_t, uint8_t key[32]) const {
    // The object and generation numbers play no part, so the numbers a caller passes do not affect
    // the result.
    std::memcpy(key, m_key.data(), 32);
    return 32;
}

// "Crypt" in a /Filter list.

namespace {

// The /Name of the Crypt entry's parameters in the stream's /DecodeParms.
std::string CryptFilterName(const Obj& stream) {
    auto& s = const_cast<Obj&>(stream);
    Obj* filter = s.FindObj(Names::e_Filter);
    Obj* parms = s.FindObj(Names::e_DecodeParms);
    if (filter)
        filter = filter->GetDirectObj();
    if (parms)
        parms = parms->GetDirectObj();
    Obj* entry = nullptr;
    // The two arrays run in parallel, so the position of "Crypt" selects its parameters. For
    // filters [/FlateDecode /Crypt] and parameters [null <</Name /A>>], index 1 matches and the
    // name is "A".
    if (filter && filter->IsArray() && parms && parms->IsArray()) {
        for (size_t i = 0; i < filter->Size() && i < parms->Size(); ++i) {
            Obj* f = filter->GetAt(i)->GetDirectObj();
            if (f && f->IsName() && std::strcmp(f->GetName(), "Crypt") == 0) {
                entry = parms->GetAt(i)->GetDirectObj();
                break;
            }
        }
    } else if (parms && parms->IsDict()) {
        // A lone dictionary is taken as the parameters without looking at the filter's name.
        entry = parms;
    }
    if (entry && entry->IsDict())
        if (Obj* name = entry->FindObj("Name"); name && (name = name->GetDirectObj())->IsName())
            return name->GetName();
    // Also the result when no Crypt entry or no name is found, which makes the decoder return the
    // raw data.
    return "Identity";
}

} // namespace

void RegisterCryptDecodeFilter() {
    DecodeFilterRegistry::SetCrypt([](FilterPtr source, const Obj& stream) -> FilterPtr {
        SDFDoc* doc = stream.GetDoc();
        if (!doc)
            return source;
        // With no read security handler there are no crypt filters to look up, so the source is
        // passed on as it came.
        SecurityHandler* handler = doc->GetImpl().GetReadSecurityHandler();
        if (!handler)
            return source;
        // The document's own stream decryption is replaced by the crypt
        // filter the stream names.
        FilterPtr raw = stream.GetRawStream(false);
        const std::string name = CryptFilterName(stream);
        if (name == "Identity")
            return raw;
        // Named filters are kept by the standard handler only; under another kind of handler any
        // name but "Identity" ends in the error below.
        auto* std_handler = dynamic_cast<StdSecurityHandler*>(handler);
        CryptHandler* crypt = std_handler ? std_handler->GetCryptFilter(name) : nullptr;
        VQZ_CHECK(crypt, "The crypt filter '%s' is not defined by the document", name.c_str());
        // Without its key the filter would hand out cipher text as data.
        VQZ_CHECK(crypt->HasKey(), "The crypt filter '%s' needs the document's password",
                  name.c_str());
        // A file stream supplies the numbers meant for its decryption, which may differ from its
        // object's own. V2 and AESV2 keys depend on them, and other numbers would yield another
        // key.
        const auto* file_stream = dynamic_cast<const FileStream*>(&stream);
        const uint32_t obj_num = file_stream ? file_stream->GetCryptObjNum() : stream.GetObjNum();
        const uint16_t gen_num = file_stream ? file_stream->GetCryptGenNum() : stream.GetGenNum();
        return crypt->CreateDecryptFilter(std::move(raw), obj_num, gen_num);
    });
}

} // namespace SDF
} // namespace vqz
