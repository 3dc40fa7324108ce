/*
 * Opens the library once through call_once, before any symbol lookup; a failed open is remembered
 * and not retried.
 */
#include "Platform/SharedLibrary.h"

#include <dlfcn.h>

namespace vqz {
namespace Platform {

bool SharedLibrary::Load()
{
    std::call_once(m_once, [this] { mp_handle = dlopen(m_soname.c_str(), RTLD_NOW | RTLD_LOCAL); });
    return mp_handle != nullptr;
}

void* SharedLibrary::Find(const char* name)
{
    return Load() ? dlsym(mp_handle, name) : nullptr;
}

} // namespace Platform
} // namespace vqz
