// The algorithm-name tables of the cryptographic library, reached through the
// library that LibCrypto.cpp opens; its failures become SDK exceptions here.
#include "Common/CryptoLibrary.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/objects.h>

#include "Common/Exception.h"
#include "Common/LibCrypto.h"
#include "Platform/SharedLibrary.h"

#include <mutex>

namespace vqz {
namespace PDF {
namespace CryptoLibrary {

namespace {

struct Alias {
    int type;
    const char* alias;
    const char* target;
};

constexpr Alias kAliases[] = {
    {OBJ_NAME_TYPE_MD_METH, "RSA-SHA1-2", "RSA-SHA1"},
    {OBJ_NAME_TYPE_CIPHER_METH, "RC2", "RC2-CBC"},
    {OBJ_NAME_TYPE_CIPHER_METH, "rc2", "RC2-CBC"},
    {OBJ_NAME_TYPE_CIPHER_METH, "DES3", "DES-EDE3-CBC"},
    {OBJ_NAME_TYPE_CIPHER_METH, "des3", "DES-EDE3-CBC"},
};

// The library is opened when the tables are first needed: no code of the
// SDK calls it during ordinary conversions, and loading it costs every
// process a noticeable share of its start-up.
Platform::SharedLibrary& Library() { return Common::LibCrypto::Library(); }

std::mutex g_mutex;
bool g_wanted = false;  // Initialize ran and Release has not
bool g_set_up = false;  // the tables and aliases are in place

template <class F>
F Function(const char* name) {
    F f = Library().Symbol<F>(name);
    VQZ_CHECK(f != nullptr, "Unable to initialize the cryptographic library");
    return f;
}

// Under g_mutex: loads the tables and adds the aliases once.
void SetUp() {
    if (!g_wanted || g_set_up)
        return;
    const int ok = Function<decltype(&OPENSSL_init_crypto)>("OPENSSL_init_crypto")(
        OPENSSL_INIT_ADD_ALL_CIPHERS | OPENSSL_INIT_ADD_ALL_DIGESTS, nullptr);
    VQZ_CHECK(ok == 1, "Unable to initialize the cryptographic library");
    const auto add = Function<decltype(&OBJ_NAME_add)>("OBJ_NAME_add");
    for (const Alias& alias : kAliases)
        add(alias.alias, alias.type | OBJ_NAME_ALIAS, alias.target);
    g_set_up = true;
}

} // namespace

void Initialize() {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_wanted = true;
}

void Release() {
    std::lock_guard<std::mutex> lock(g_mutex);
    if (g_set_up) {
        const auto remove = Library().Symbol<decltype(&OBJ_NAME_remove)>("OBJ_NAME_remove");
        for (const Alias& alias : kAliases)
            if (remove)
                remove(alias.alias, alias.type);
    }
    g_wanted = false;
    g_set_up = false;
}

bool IsKnownAlgorithm(const char* name) {
    std::lock_guard<std::mutex> lock(g_mutex);
    SetUp();
    if (!Library().Load())
        return false;
    const auto get = Library().Symbol<decltype(&OBJ_NAME_get)>("OBJ_NAME_get");
    return get != nullptr && (get(name, OBJ_NAME_TYPE_CIPHER_METH) != nullptr ||
                              get(name, OBJ_NAME_TYPE_MD_METH) != nullptr);
}

} // namespace CryptoLibrary
} // namespace PDF
} // namespace vqz
