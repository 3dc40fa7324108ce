// The crypt handlers of the crypt filters of version 4 and 5 documents: one
// per /CF entry, made and owned by the standard handler (the parent). Each
// derives its own copy of the file key from the parent's password data and
// encrypts and decrypts the streams and strings handed to it.
//
//   V2CryptHandler     /CFM V2     RC4 with a key per object
//   AESV2CryptHandler  /CFM AESV2  AES-128 with a key per object
//   AESV3CryptHandler  /CFM AESV3  AES-256 with the file key
//   NoneCryptHandler   any other   data passes unchanged
//
// The interactive operations, FillEncryptDict and GetPermission go to the
// parent. A clone keeps the parent of the handler it was cloned from.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "SDF/SecurityHandler.h"

namespace vqz {
namespace SDF {

class CryptHandler : public SecurityHandler {
public:
    CryptHandler(int32_t version, int32_t key_len) : SecurityHandler("Standard", version, key_len) {}

    void OnAuthorizeFailed() override;
    bool RequestAuthorizationData(Permission p) override;
    bool CustomQuery(void* arg) override;
    Obj* FillEncryptDict(SDFDoc* doc) override;
    bool GetPermission(Permission p) override;
    // Takes the parent and, from /Length of `encrypt_dict`, the key length.
    void Initialize(DocImpl* doc, Obj* encrypt_dict, StdSecurityHandler* owner) override;

    // The cipher of the handler with the key of each object.
    std::unique_ptr<Filters::Filter> CreateEncryptFilter(std::unique_ptr<Filters::Filter> source,
                                                         uint32_t obj_num, uint16_t gen_num) override;
    std::unique_ptr<Filters::Filter> CreateDecryptFilter(std::unique_ptr<Filters::Filter> source,
                                                         uint32_t obj_num, uint16_t gen_num) override;
    void EncryptString(std::vector<uint8_t>& bytes, uint32_t obj_num, uint16_t gen_num) override;
    void DecryptString(std::vector<uint8_t>& bytes, uint32_t obj_num, uint16_t gen_num) override;

    StdSecurityHandler* GetParent() const { return mp_parent; }
    // True for the AES-128 and AES-256 handlers.
    bool IsAES() const { return GetCipher() == Cipher::e_aes; }
    // Whether the handler holds its file key: it was made with one, or its
    // last open check passed. A document opens without the key of a crypt
    // filter that serves neither its streams nor its strings; the streams
    // that name such a filter cannot be read.
    bool HasKey() const { return m_has_key; }

protected:
    enum class Cipher { e_none, e_rc4, e_aes };
    virtual Cipher GetCipher() const = 0;
    // Key bytes the handler can hold; /Length is capped to it.
    virtual int32_t KeyCapacity() const = 0;
    // The key of one object (at most 32 bytes); its length.
    virtual uint32_t ObjectKey(uint32_t obj_num, uint16_t gen_num, uint8_t key[32]) const = 0;
    // The open check with the file key written into `key` (KeyCapacity bytes).
    bool OpenCheck(int32_t rev, uint8_t* key);

    StdSecurityHandler* mp_parent = nullptr;
    bool m_has_key = false;
};

// RC4 with a key per object.
class V2CryptHandler final : public CryptHandler {
public:
    V2CryptHandler() : CryptHandler(2, 16) {}

    // The revision-4 open check, whatever the document's revision.
    bool Authorize(Permission) override { return OpenCheck(4, m_key.data()); }
    SecurityHandler* Clone() const override { return new V2CryptHandler(*this); }

private:
    Cipher GetCipher() const override { return Cipher::e_rc4; }
    int32_t KeyCapacity() const override { return 16; }
    uint32_t ObjectKey(uint32_t obj_num, uint16_t gen_num, uint8_t key[32]) const override;
    std::array<uint8_t, 16> m_key{};
};

// AES-128 with a key per object.
class AESV2CryptHandler final : public CryptHandler {
public:
    AESV2CryptHandler() : CryptHandler(4, 16) {}
    // A handler for a new encryption, with its file key.
    explicit AESV2CryptHandler(const uint8_t key[16]);

    bool Authorize(Permission) override { return OpenCheck(4, m_key.data()); }
    SecurityHandler* Clone() const override { return new AESV2CryptHandler(*this); }

private:
    Cipher GetCipher() const override { return Cipher::e_aes; }
    int32_t KeyCapacity() const override { return 16; }
    uint32_t ObjectKey(uint32_t obj_num, uint16_t gen_num, uint8_t key[32]) const override;
    std::array<uint8_t, 16> m_key{};
};

// AES-256 with the file key for every object.
class AESV3CryptHandler final : public CryptHandler {
public:
    explicit AESV3CryptHandler(int32_t rev_num) : CryptHandler(5, 32), m_rev_num(rev_num) {}
    // A handler for a new encryption, with its file key (revision 6).
    explicit AESV3CryptHandler(const uint8_t key[32]);

    bool Authorize(Permission) override { return OpenCheck(m_rev_num, m_key.data()); }
    SecurityHandler* Clone() const override { return new AESV3CryptHandler(*this); }
    int32_t GetRevisionNumber() const { return m_rev_num; }

private:
    Cipher GetCipher() const override { return Cipher::e_aes; }
    int32_t KeyCapacity() const override { return 32; }
    uint32_t ObjectKey(uint32_t obj_num, uint16_t gen_num, uint8_t key[32]) const override;
    int32_t m_rev_num;
    std::array<uint8_t, 32> m_key{};
};

// Data passes unchanged.
class NoneCryptHandler final : public CryptHandler {
public:
    NoneCryptHandler() : CryptHandler(2, 0) { m_has_key = true; }

    bool Authorize(Permission) override { return true; }
    void Initialize(DocImpl* doc, Obj* encrypt_dict, StdSecurityHandler* owner) override;
    SecurityHandler* Clone() const override { return new NoneCryptHandler(*this); }

private:
    Cipher GetCipher() const override { return Cipher::e_none; }
    int32_t KeyCapacity() const override { return 0; }
    uint32_t ObjectKey(uint32_t, uint16_t, uint8_t[32]) const override { return 0; }
};

// AES string forms. Encryption: a random 16-byte vector, then the bytes with
// 1 to 16 padding bytes in CBC mode. Decryption leaves strings shorter than
// 32 bytes or not of whole blocks unchanged, and otherwise drops the vector
// and a valid padding; with an invalid pad count every deciphered byte stays.
void AESEncryptString(std::vector<uint8_t>& bytes, const uint8_t* key, uint32_t key_len);
void AESDecryptString(std::vector<uint8_t>& bytes, const uint8_t* key, uint32_t key_len);

// Makes "Crypt" in a stream's /Filter list work: the named crypt filter of
// the document (identity for /Identity or no /Name) over the raw data.
void RegisterCryptDecodeFilter();

} // namespace SDF
} // namespace vqz
