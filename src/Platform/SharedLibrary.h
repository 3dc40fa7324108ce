// A shared library opened when first needed, rather than by the loader at
// start-up: for libraries that most runs never call, so that a process does
// not pay for mapping and relocating them.
//
//   static Platform::SharedLibrary lib("libexample.so.1");
//   auto fn = lib.Symbol<int (*)(int)>("example_call");  // null when missing
//
// The library stays loaded until the process ends. Opening and lookups are
// safe from several threads.
#pragma once

#include <mutex>
#include <string>

namespace vqz {
namespace Platform {

class SharedLibrary {
public:
    // `soname` is the name the dynamic loader finds the library by.
    explicit SharedLibrary(std::string soname) : m_soname(std::move(soname)) {}
    SharedLibrary(const SharedLibrary&) = delete;
    SharedLibrary& operator=(const SharedLibrary&) = delete;

    // Opens the library on the first call; false when it cannot be loaded.
    bool Load();
    // The address of `name` (the library loaded first), or null.
    void* Find(const char* name);
    template <class F>
    F Symbol(const char* name)
    {
        return reinterpret_cast<F>(Find(name));
    }
    // Looks `name` up into `slot`; false when it is missing.
    template <class F>
    bool Bind(F& slot, const char* name)
    {
        slot = Symbol<F>(name);
        return slot != nullptr;
    }
    const std::string& SoName() const { return m_soname; }

private:
    std::string m_soname;
    std::once_flag m_once;
    void* mp_handle = nullptr;
};

} // namespace Platform
} // namespace vqz
