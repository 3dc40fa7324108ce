// The SDK's built-in resources at run time: the resources lock, the resource
// document (the 14 standard Type 1 fonts under its trailer's /F and the
// predefined CMaps under /C, opened in place from the program's own bytes),
// the built-in profiles and the one-byte identity CMap.
//
// The colour-management engine and the device colour-space set live with the
// colour code, which plugs into set-up and release through
// ColorManagementHooks.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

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

using ResourcesMutex = std::recursive_timed_mutex;  // the same type as ProcessMutex

// The address of the process-wide resources lock pointer; the lock is made
// when the pointer is null. Release deletes it and clears the pointer.
ResourcesMutex** GetResourcesLock();
// Holds the resources lock (made when missing) until the guard goes.
std::unique_lock<ResourcesMutex> LockResources();

// Brings the resources up (under the lock): when the resource document is
// not open, makes the path settings, runs the colour code's set-up hook and
// opens the document. Does nothing when the document is open. Failures to
// open the document propagate.
void InitResources();
// Releases everything (under the lock): the colour engine, the resource
// document, the path settings, the device colour spaces, then the lock.
void ReleaseResources();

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
// The decoded program of a predefined CMap, owned by the caller; null when
// the resource document is not open (this does not open it). A name that is
// not predefined raises the object layer's required-key error; callers ask
// IsRecognizedCMap first.
std::unique_ptr<Filters::Filter> GetCMapStream(const char* name);

// Decoding streams over the built-in profiles, owned by the caller.
std::unique_ptr<Filters::Filter> GetDefaultRGBProfile();
std::unique_ptr<Filters::Filter> GetDefaultCMYKProfile();
void GetDefaultCMYKProfile(std::unique_ptr<Filters::Filter>& out);
// The still-compressed (Flate) one-byte identity CMap program.
std::unique_ptr<Filters::Filter> GetIdentityCMapStream();

// Where the colour-management code joins resource set-up and release and the
// SDK's colour settings. Every member may be empty (then it is skipped, and
// no engine is taken to exist). All run under the resources lock.
struct ColorManagementHooks {
    // At resource set-up: makes the device colour-space set when missing and
    // brings the engine to the selected kind.
    std::function<void()> init;
    // At release, first: deletes the engine.
    std::function<void()> release_engine;
    // At release, after the path settings: deletes the device colour spaces.
    std::function<void()> release_device_color_spaces;
    // Selects the engine kind (0 the ICC engine, other values none).
    std::function<void(int32_t kind)> set_color_management;
    // Whether an engine exists now.
    std::function<bool()> has_engine;
    // Makes a profile from `stream` (`size` bytes) and installs it as the
    // engine's default CMYK (cmyk true) or RGB profile; throws "Bad profile"
    // when the bytes are no profile.
    std::function<void(bool cmyk, Filters::Filter& stream, uint64_t size)> install_default_profile;
};
ColorManagementHooks& GetColorManagementHooks();

} // namespace Resource
} // namespace PDF
} // namespace vqz
