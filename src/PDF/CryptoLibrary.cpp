// The only file of this folder that includes the cryptographic library's
// headers; its failures become SDK exceptions here.
#include "PDF/CryptoLibrary.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/objects.h>

#include "Common/Exception.h"

namespace vqz {
namespace PDF {
namespace CryptoLibrary {

namespace {

// `type` selects the name table, so the same spelling could exist separately for ciphers and
// digests.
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

} // namespace

// The tables are loaded before the aliases are added, and a failed load throws before any alias
// exists.
void Initialize() {
    const int ok = OPENSSL_init_crypto(
        OPENSSL_INIT_ADD_ALL_CIPHERS | OPENSSL_INIT_ADD_ALL_DIGESTS, nullptr);
    VQZ_CHECK(ok == 1, "Unable to initialize the cryptographic library");
    // The alias flag makes the library treat the third argument as another name to look up, not as
    // an algorithm object.
    for (const Alias& alias : kAliases)
        OBJ_NAME_add(alias.alias, alias.type | OBJ_NAME_ALIAS, alias.target);
}

void Release() {
    // Removal takes the plain table type, without the alias flag.
    for (const Alias& alias : kAliases)
        OBJ_NAME_remove(alias.alias, alias.type);
}

// Lookups follow aliases, so the answer for "DES3" depends on Initialize and Release.
bool IsKnownAlgorithm(const char* name) {
    return OBJ_NAME_get(name, OBJ_NAME_TYPE_CIPHER_METH) != nullptr ||
           OBJ_NAME_get(name, OBJ_NAME_TYPE_MD_METH) != nullptr;
}

} // namespace CryptoLibrary
} // namespace PDF
} // namespace vqz
