/*
 * Alternates asking for new credentials and testing them, stopping at the first success, at a
 * refusal to supply more, or when the retries run out.
 */
#include "SDF/SecurityHandler.h"

namespace vqz {
namespace SDF {

SecurityHandler::SecurityHandler(const char* filter_name, int32_t version, int32_t key_len)
    : m_filter_name(filter_name ? filter_name : ""), m_version(version), m_key_len(key_len) {}

SecurityHandler::~SecurityHandler() = default;

bool SecurityHandler::GetPermission(Permission p) {
    if (Authorize(p))
        return true;
    for (int i = 0; i < kAuthorizationRetries; ++i) {
        // Without new data the loop ends at once, and OnAuthorizeFailed is not called.
        if (!RequestAuthorizationData(p))
            return false;
        if (Authorize(p))
            return true;
        OnAuthorizeFailed();
    }
    return false;
}

} // namespace SDF
} // namespace vqz
