// Set-up and release of the cryptographic library's algorithm tables for the
// SDK: the SHA-1, RC2 and triple-DES algorithms with the names older callers
// use for them.
#pragma once

namespace vqz {
namespace PDF {
namespace CryptoLibrary {

// Loads the library's algorithm tables and adds the aliases "RSA-SHA1-2"
// (RSA-SHA1), "RC2" and "rc2" (RC2-CBC), "DES3" and "des3" (DES-EDE3-CBC).
// Throws when the library cannot be set up.
void Initialize();
// Removes the aliases. The library's own tables stay loaded until the
// process ends, because the library cannot be set up again once torn down.
void Release();
// Whether `name` is a known cipher or digest name now.
bool IsKnownAlgorithm(const char* name);

} // namespace CryptoLibrary
} // namespace PDF
} // namespace vqz
