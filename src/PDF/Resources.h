// The SDK's built-in resources at run time: the resource document (the 14
// standard Type 1 fonts under its trailer's /F and the predefined CMaps under
// /C, opened in place from the program's own bytes), the built-in profiles
// and the one-byte identity CMap, under the resources lock
// (PDF/ResourcesLock.h), which release deletes last.
//
// The colour-management engine (PDF/Resource.h) and the device colour-space
// set (PDF/Color/DeviceColorSpaceSet.h) share this lock and are released here
// together with the rest.
#pragma once

#include <memory>
#include <mutex>

#include "PDF/ResourcesLock.h"
#include "SDF/SDFDoc.h"
#include "SDF/SDFDocImpl.h"

namespace vqz {
namespace Filters {
class Filter;
}
namespace SDF {
class Obj;
}
namespace PDF {
namespace Resource {

// Brings the resources up (under the lock): makes the path settings and
// brings the engine to the selected kind. The resource document is opened by
// the first lookup that needs it (most pages never do), so its failures are
// reported there.
void InitResources();
// Releases everything (under the lock): the colour engine, the resource
// document, the path settings, the resources registered with
// RegisterRelease (in the order they registered), then the lock.
void ReleaseResources();
// Registers the release of a process-wide resource that a higher layer makes
// on first use under the resources lock (the device colour-space set). The
// next ReleaseResources runs `release` once and forgets it.
void RegisterRelease(void (*release)());

// Opens the resource document over the built-in bytes when it is not open.
void OpenResources();
// Replaces the resource document by one read from `input` (owned).
void OpenResourceDoc(std::unique_ptr<Filters::Filter> input);
// The open resource document, or null (use under the resources lock).
SDF::SDFDoc* GetResourceDoc();

// The cross-reference reader that opens the resource document in place of
// the document layer's own (null, the start value); for tests. Not owned.
void SetResourceXRefReader(SDF::XRefReader* reader);

// The font dictionary of a standard font (/Type /Font /Subtype /Type1 with
// its /Widths and /FontDescriptor), opening the document when needed; null
// when the name is no standard font. Throws "Cannot find or load Folian
// resources" when the document cannot be opened. The dictionary belongs to
// the resource document: valid until the resources are released. The font
// code builds its Type 1 font objects on it.
SDF::Obj* GetBase14FontDict(const char* name);
// Whether `name` is a predefined CMap (opens the document when needed; the
// same error as above).
bool IsRecognizedCMap(const char* name);
// The decoded program of a predefined CMap, owned by the caller, opening the
// document when needed; null when it cannot be opened. A name that is not
// predefined raises the object layer's required-key error; callers ask
// IsRecognizedCMap first.
std::unique_ptr<Filters::Filter> GetCMapStream(const char* name);

// Decoding streams over the built-in profiles, owned by the caller.
std::unique_ptr<Filters::Filter> GetDefaultRGBProfile();
std::unique_ptr<Filters::Filter> GetDefaultCMYKProfile();
void GetDefaultCMYKProfile(std::unique_ptr<Filters::Filter>& out);
// The still-compressed (Flate) one-byte identity CMap program.
std::unique_ptr<Filters::Filter> GetIdentityCMapStream();

} // namespace Resource
} // namespace PDF
} // namespace vqz
