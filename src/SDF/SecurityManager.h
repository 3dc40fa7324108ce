// The process-wide registry of security handler factories, keyed by the
// /Filter name of an /Encrypt dictionary. It starts with "Standard"; SDK
// termination deletes it (DestroyInstance), and a later GetInstance makes a
// fresh one.
#pragma once

#include <cstdint>
#include <map>
#include <string>

namespace vqz {
namespace SDF {

class SecurityHandler;

class SecurityManager {
public:
    // (filter name, key length in bits, /V) -> a new handler owned by the caller.
    using Factory = SecurityHandler* (*)(const char* filter_name, int32_t key_len_bits, int32_t v);
    struct Entry {
        std::string display_name;
        Factory factory = nullptr;
    };

    static SecurityManager* GetInstance();
    // Deletes the registry with its map; the next GetInstance builds a new one.
    static void DestroyInstance();

    // The last registration under a name wins.
    void RegisterSecurityHandler(const std::string& filter_name, const Entry& entry);
    // Throws "Requested security handler was not found." for unknown names.
    SecurityHandler* GetSecurityHandler(const std::string& filter_name, int32_t key_len_bits,
                                        int32_t v);

private:
    SecurityManager();
    std::map<std::string, Entry> m_handlers;
};

// The factory registered for "Standard": a default handler without password.
SecurityHandler* CreateStdSecurityHandler(const char* filter_name, int32_t key_len_bits, int32_t v);

} // namespace SDF
} // namespace vqz
