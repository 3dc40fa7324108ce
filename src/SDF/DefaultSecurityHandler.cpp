/*
 * Feeds stored passwords to the standard handler and sends its overridable operations to
 * callbacks. A callback runs only when both the function and non-null custom data are set;
 * otherwise the operation falls back to the base class, the stored passwords or a plain false. The
 * setters only store a password; RequestAuthorizationData is what hands it to the base through
 * SetPasswords.
 */
#include "SDF/DefaultSecurityHandler.h"

#include <algorithm>
#include <mutex>

namespace vqz {
namespace SDF {

namespace {

// The default of the placeholder password setting.
constexpr const char* kDefaultPlaceholderPassword = "!tepwinmuk";

// Guards the shared string below; the getter returns a copy made under the lock, so callers never
// hold a reference to it.
std::mutex g_placeholder_mutex;
std::string& PlaceholderPassword() {
    static std::string password = kDefaultPlaceholderPassword;
    return password;
}

template <class Container>
void Wipe(Container& c) {
    // Zeroes the elements but keeps the length, so a wiped container is not empty() until it is
    // assigned or destroyed.
    std::fill(c.begin(), c.end(), typename Container::value_type(0));
}

} // namespace

std::string DefaultSecurityHandler::GetPlaceholderPassword() {
    std::lock_guard<std::mutex> lock(g_placeholder_mutex);
    return PlaceholderPassword();
}

void DefaultSecurityHandler::SetPlaceholderPassword(const std::string& password) {
    std::lock_guard<std::mutex> lock(g_placeholder_mutex);
    // The old text is overwritten first, because an assignment may free its storage or leave its
    // tail in place.
    Wipe(PlaceholderPassword());
    PlaceholderPassword() = password;
}

DefaultSecurityHandler::DefaultSecurityHandler(int32_t key_len_bits, int32_t v)
    : StdSecurityHandler(key_len_bits, v, "Standard"), m_byte_password(GetPlaceholderPassword()) {
    SetPasswords(std::vector<uint8_t>(m_byte_password.begin(), m_byte_password.end()));
}

DefaultSecurityHandler::DefaultSecurityHandler(const UString& password, int32_t key_len_bits,
                                               int32_t v)
    : StdSecurityHandler(key_len_bits, v, "Standard"),
      mp_unicode_password(std::make_unique<UString>(password)) {
    // The same text serves as user and owner password, each converted separately into its own
    // member.
    ProcessPassword(*mp_unicode_password, m_user_password);
    ProcessPassword(*mp_unicode_password, m_owner_password);
}

DefaultSecurityHandler::DefaultSecurityHandler(int32_t key_len_bits, int32_t v,
                                               const char* filter_name)
    : StdSecurityHandler(key_len_bits, v, filter_name) {}

DefaultSecurityHandler::~DefaultSecurityHandler() {
    // The custom data is released here, at the end of the handler's life; replacing it through
    // SetCustomData releases nothing.
    if (m_release_callback && mp_custom_data)
        m_release_callback(mp_custom_data);
    mp_custom_data = nullptr;
    Wipe(m_byte_password);
    Wipe(m_raw_password);
}

void DefaultSecurityHandler::SetBytePassword(const std::string& password) {
    Wipe(m_byte_password);
    m_byte_password = password;
}

void DefaultSecurityHandler::SetRawPassword(const std::vector<uint8_t>& password) {
    Wipe(m_raw_password);
    m_raw_password = password;
}

void DefaultSecurityHandler::OnAuthorizeFailed() {
    if (m_auth_failed_callback && mp_custom_data)
        m_auth_failed_callback(mp_custom_data);
}

bool DefaultSecurityHandler::Authorize(Permission p) {
    if (m_authorize_callback && mp_custom_data)
        return m_authorize_callback(mp_custom_data, p);
    return StdSecurityHandler::Authorize(p);
}

bool DefaultSecurityHandler::RequestAuthorizationData(Permission p) {
    // A callback replaces the stored passwords entirely: its false is final and no fallback
    // follows.
    if (m_auth_data_callback && mp_custom_data)
        return m_auth_data_callback(mp_custom_data, p);
    // The first non-empty source wins, in the order bytes, text, raw vector. A raw password is
    // therefore reached only while the other two are empty. True means that a password was handed
    // over, not that it fits the document.
    if (!m_byte_password.empty()) {
        SetPasswords(std::vector<uint8_t>(m_byte_password.begin(), m_byte_password.end()));
        return true;
    }
    if (mp_unicode_password && !mp_unicode_password->IsEmpty()) {
        std::vector<uint8_t> bytes;
        ProcessPassword(*mp_unicode_password, bytes);
        SetPasswords(bytes);
        // Clears the local copy of the converted password before its memory is freed.
        Wipe(bytes);
        return true;
    }
    if (!m_raw_password.empty()) {
        SetPasswords(m_raw_password);
        return true;
    }
    return false;
}

bool DefaultSecurityHandler::CustomQuery(void* arg) {
    if (m_custom_query_callback && mp_custom_data)
        return m_custom_query_callback(mp_custom_data, arg);
    return false;
}

Obj* DefaultSecurityHandler::FillEncryptDict(SDFDoc* doc) {
    if (m_fill_encrypt_dict_callback && mp_custom_data)
        return m_fill_encrypt_dict_callback(mp_custom_data, doc);
    return StdSecurityHandler::FillEncryptDict(doc);
}

} // namespace SDF
} // namespace vqz
