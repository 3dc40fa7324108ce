// The standard security handler as documents create it: it adds where the
// password comes from (raw bytes, Unicode text or a byte vector) and lets an
// embedding application replace the interactive operations by callbacks.
//
// A handler made without a password uses the placeholder password, a
// process-wide setting (SetPlaceholderPassword) that documents of the SDK's
// own resources are encrypted with.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "Common/UString.h"
#include "SDF/StdSecurityHandler.h"

namespace vqz {
namespace SDF {

class DefaultSecurityHandler : public StdSecurityHandler {
public:
    using ReleaseCallback = void (*)(void* custom_data);
    using AuthorizeCallback = bool (*)(void* custom_data, Permission p);
    using AuthFailedCallback = void (*)(void* custom_data);
    using AuthDataCallback = bool (*)(void* custom_data, Permission p);
    using CustomQueryCallback = bool (*)(void* custom_data, void* arg);
    using FillEncryptDictCallback = Obj* (*)(void* custom_data, SDFDoc* doc);

    // The placeholder password, with its built-in default value.
    static std::string GetPlaceholderPassword();
    static void SetPlaceholderPassword(const std::string& password);

    // With the placeholder password.
    DefaultSecurityHandler(int32_t key_len_bits, int32_t v);
    // With a password given as text; a revision 2 to 4 conversion that needs
    // UTF-16 throws.
    DefaultSecurityHandler(const UString& password, int32_t key_len_bits, int32_t v);
    // Without a password: opens documents whose user password is empty.
    DefaultSecurityHandler(int32_t key_len_bits, int32_t v, const char* filter_name);
    ~DefaultSecurityHandler() override;

    void OnAuthorizeFailed() override;
    bool Authorize(Permission p) override;
    bool RequestAuthorizationData(Permission p) override;
    bool CustomQuery(void* arg) override;
    Obj* FillEncryptDict(SDFDoc* doc) override;

    // A password given as raw bytes (used unchanged for every revision).
    void SetBytePassword(const std::string& password);
    // A password given as a byte vector.
    void SetRawPassword(const std::vector<uint8_t>& password);

    void SetCustomData(void* data) { mp_custom_data = data; }
    void SetReleaseCallback(ReleaseCallback f) { m_release_callback = f; }
    void SetAuthorizeCallback(AuthorizeCallback f) { m_authorize_callback = f; }
    void SetAuthFailedCallback(AuthFailedCallback f) { m_auth_failed_callback = f; }
    void SetAuthDataCallback(AuthDataCallback f) { m_auth_data_callback = f; }
    void SetCustomQueryCallback(CustomQueryCallback f) { m_custom_query_callback = f; }
    void SetFillEncryptDictCallback(FillEncryptDictCallback f) { m_fill_encrypt_dict_callback = f; }

private:
    std::string m_byte_password;
    std::unique_ptr<UString> mp_unicode_password;
    std::vector<uint8_t> m_raw_password;
    void* mp_custom_data = nullptr;
    ReleaseCallback m_release_callback = nullptr;
    AuthorizeCallback m_authorize_callback = nullptr;
    AuthFailedCallback m_auth_failed_callback = nullptr;
    AuthDataCallback m_auth_data_callback = nullptr;
    CustomQueryCallback m_custom_query_callback = nullptr;
    FillEncryptDictCallback m_fill_encrypt_dict_callback = nullptr;
};

} // namespace SDF
} // namespace vqz
