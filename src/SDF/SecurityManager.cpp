/*
 * Turns a filter name into a new handler by calling the factory registered under it. The single
 * instance is made on the first request, and its constructor registers the standard factory, so
 * that name resolves from the start. The mutex covers the instance pointer and not the map.
 */
#include "SDF/SecurityManager.h"

#include <mutex>

#include "Common/Exception.h"
#include "SDF/DefaultSecurityHandler.h"

namespace vqz {
namespace SDF {

namespace {
std::mutex g_instance_mutex;
SecurityManager* g_instance = nullptr;
} // namespace

SecurityManager::SecurityManager() {
    RegisterSecurityHandler("Standard", Entry{"Standard Security", &CreateStdSecurityHandler});
}

SecurityManager* SecurityManager::GetInstance() {
    SecurityManager* instance;
    {
        std::lock_guard<std::mutex> lock(g_instance_mutex);
        if (!g_instance)
            g_instance = new SecurityManager();
        instance = g_instance;
    }
    return instance;
}

void SecurityManager::DestroyInstance() {
    std::lock_guard<std::mutex> lock(g_instance_mutex);
    // Pointers handed out by GetInstance are dead from here on, so callers must not keep them
    // across this call.
    delete g_instance;
    g_instance = nullptr;
}

void SecurityManager::RegisterSecurityHandler(const std::string& filter_name, const Entry& entry) {
    // emplace leaves an existing key alone, so the old entry has to go first.
    m_handlers.erase(filter_name);
    m_handlers.emplace(filter_name, entry);
}

SecurityHandler* SecurityManager::GetSecurityHandler(const std::string& filter_name,
                                                     int32_t key_len_bits, int32_t v) {
    auto it = m_handlers.find(filter_name);
    if (it == m_handlers.end() || !it->second.factory)
        VQZ_THROW("Requested security handler was not found.");
    return it->second.factory(it->first.c_str(), key_len_bits, v);
}

SecurityHandler* CreateStdSecurityHandler(const char* filter_name, int32_t key_len_bits, int32_t v) {
    return new DefaultSecurityHandler(key_len_bits, v, filter_name);
}

} // namespace SDF
} // namespace vqz
