// Set-up and release of the cryptographic library's algorithm tables for the
// SDK: the SHA-1, RC2 and triple-DES algorithms with the names older callers
// use for them.
#pragma once

namespace vqz {
namespace PDF {
namespace CryptoLibrary {

// Asks for the library's algorithm tables with the aliases "RSA-SHA1-2"
// (RSA-SHA1), "RC2" and "rc2" (RC2-CBC), "DES3" and "des3" (DES-EDE3-CBC).
// The library is loaded and set up when the tables are first used, so that
// runs that never use them do not load it; that first use throws when the
// library cannot be set up.
void Initialize();
// Removes the aliases. The library's own tables stay loaded until the
// process ends, because the library cannot be set up again once torn down.
void Release();
// Whether `name` is a known cipher or digest name now.
bool IsKnownAlgorithm(const char* name);

} // namespace CryptoLibrary
} // namespace PDF
} // namespace vqz
