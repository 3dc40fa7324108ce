// The SDK's own bookkeeping inside a document's catalog: a private dictionary
// /__folian_private whose /Font dictionary holds entries by key (the
// substitute fonts the font code makes). It is removed before a document is
// saved. Both operations create the two dictionaries when they are missing.
#pragma once

namespace vqz {
namespace SDF {

class DocImpl;
class Obj;

// The private dictionary's key in the catalog.
inline constexpr const char* kPrivateDictKey = "__folian_private";

// The value stored under `key`, or null. Throws "Doc root not found" for a
// document without catalog.
Obj* GetPrivateEntry(DocImpl& doc, const char* key);
// Stores `value` (taken over as by any Put) under `key`, replacing an earlier
// value.
void PutPrivateEntry(DocImpl& doc, const char* key, Obj* value);

} // namespace SDF
} // namespace vqz
