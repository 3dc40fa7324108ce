// The password security handler of ISO 32000 ("Standard"), revisions 2 to 6.
//
// Versions 1 to 3 encrypt with RC4 and a key per object derived from the file
// key. Versions 4 and 5 hand streams and strings to the crypt handlers of the
// /CF dictionary named by /StmF and /StrF. Passwords are tried as owner
// password first, then as user password. A new /Encrypt dictionary is built at
// save time for revisions 2 to 4.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "SDF/SecurityHandler.h"

namespace vqz {
class UString;
namespace SDF {

class CryptHandler;

class StdSecurityHandler : public SecurityHandler {
public:
    // Key lengths above this many bits have no cipher of this handler.
    static constexpr int32_t kMaxKeyLengthBits = 256;
    // PDF text of a revision 2 to 4 password is written into this many bytes.
    static constexpr size_t kMaxPDFTextPassword = 64;

    StdSecurityHandler(int32_t key_len_bits, int32_t v, const char* filter_name = "Standard");
    StdSecurityHandler(const StdSecurityHandler& other);
    ~StdSecurityHandler() override;

    void OnAuthorizeFailed() override {}
    bool Authorize(Permission p) override;
    bool RequestAuthorizationData(Permission) override { return false; }
    bool CustomQuery(void*) override { return false; }
    Obj* FillEncryptDict(SDFDoc* doc) override;
    void Initialize(DocImpl* doc, Obj* encrypt_dict, StdSecurityHandler* owner) override;
    std::unique_ptr<Filters::Filter> CreateEncryptFilter(std::unique_ptr<Filters::Filter> source,
                                                         uint32_t obj_num,
                                                         uint16_t gen_num) override;
    std::unique_ptr<Filters::Filter> CreateDecryptFilter(std::unique_ptr<Filters::Filter> source,
                                                         uint32_t obj_num,
                                                         uint16_t gen_num) override;
    void EncryptString(std::vector<uint8_t>& bytes, uint32_t obj_num, uint16_t gen_num) override;
    void DecryptString(std::vector<uint8_t>& bytes, uint32_t obj_num, uint16_t gen_num) override;
    // A plain standard handler with the same settings, keys and passwords.
    SecurityHandler* Clone() const override;

    // The bytes of `password` as the algorithms of the current revision take
    // them (UTF-8 for revisions 5 and 6, PDF text otherwise) in `out`; the
    // byte count. An empty password returns 0 and leaves `out` alone.
    size_t ProcessPassword(const UString& password, std::vector<uint8_t>& out) const;
    // True when streams are encrypted with AES (their length changes).
    bool IsStreamAES() const;

    // Settings of a new encryption (they mark the handler modified).
    void ChangeUserPassword(const std::vector<uint8_t>& password);
    void ChangeOwnerPassword(const std::vector<uint8_t>& password);
    void ChangeRevisionNumber(int32_t rev);
    void ChangePermissions(int32_t p);
    void ChangeEncryptMetadata(bool encrypt);

    int32_t GetRevisionNumber() const { return m_rev_num; }
    int32_t GetPermissions() const { return m_permissions; }
    bool GetEncryptMetadata() const { return m_encrypt_metadata; }
    Obj* GetEncryptDict() const { return m_encrypt_dict; }
    // The crypt handler of a /CF entry, or null ("Identity" and unknown names).
    CryptHandler* GetCryptFilter(const std::string& name) const;

    // What the crypt handlers read of their parent.
    const std::vector<uint8_t>& GetID() const { return m_id; }
    const std::array<uint8_t, 48>& GetOwnerEntry() const { return m_owner_entry; }
    const std::array<uint8_t, 48>& GetUserEntry() const { return m_user_entry; }
    const std::array<uint8_t, 32>& GetOwnerKeyEntry() const { return m_owner_key_entry; }
    const std::array<uint8_t, 32>& GetUserKeyEntry() const { return m_user_key_entry; }
    const std::vector<uint8_t>& GetUserPassword() const { return m_user_password; }
    const std::vector<uint8_t>& GetOwnerPassword() const { return m_owner_password; }

protected:
    // Both password vectors become `bytes`.
    void SetPasswords(const std::vector<uint8_t>& bytes);

    Obj* m_encrypt_dict = nullptr;
    int32_t m_rev_num = 3;
    int32_t m_permissions = -4;
    std::array<uint8_t, 48> m_user_entry{};
    std::array<uint8_t, 48> m_owner_entry{};
    std::array<uint8_t, 32> m_owner_key_entry{};
    std::array<uint8_t, 32> m_user_key_entry{};
    std::array<uint8_t, 16> m_perms_entry{};
    std::vector<uint8_t> m_id;
    CryptHandler* m_str_crypt = nullptr;
    CryptHandler* m_stm_crypt = nullptr;
    std::map<std::string, std::unique_ptr<CryptHandler>> m_crypt_filters;
    bool m_encrypt_metadata = true;
    std::vector<uint8_t> m_user_password;
    std::vector<uint8_t> m_owner_password;
    std::array<uint8_t, 32> m_file_key{};

private:
    bool UsesCryptFilters() const { return m_version == 4 || m_version == 5; }
    bool OpenCheck();
    bool CryptFiltersOpenCheck();
    std::unique_ptr<Filters::Filter> CreateCryptFilter(std::unique_ptr<Filters::Filter> source,
                                                       uint32_t obj_num, uint16_t gen_num,
                                                       bool encrypt);
    // The RC4 key of an object (versions 1 to 3); its length.
    uint32_t ObjectKey(uint32_t obj_num, uint16_t gen_num, uint8_t key[16]) const;
};

} // namespace SDF
} // namespace vqz
