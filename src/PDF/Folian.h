// The SDK's process-wide set-up and shutdown, and its SDK-wide settings.
//
// Initialize brings every process-wide service up once, in a fixed order,
// under the global lock; Terminate takes them down again, so that a later
// Initialize starts afresh. The converter calls Initialize before it opens
// any document and Terminate once at exit.
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>

#include "Common/FolianTaskQueue.h"
#include "Common/SystemTempPath.h"
#include "Common/UString.h"

namespace vqz {
namespace XML {
class XMLParser;
}
namespace Folian {

using GlobalMutex = std::recursive_timed_mutex;  // the same type as PDF::ProcessMutex

// Brings the SDK up (see Folian.cpp for the steps); a call after a completed
// one changes nothing. Throws on failure; steps already done stay done.
void Initialize();
// Takes the SDK down when it is initialised and deletes the global lock;
// otherwise only takes and releases the lock. Reports nothing.
void Terminate();
// True when set-up has completed and is not running now.
bool IsInitialized();

// The address of the global lock pointer; the lock is made when the pointer
// is null (also after Terminate has deleted it).
GlobalMutex** GetGlobalMutex();

// Copy of the persistent cache folder setting.
UString GetPersistentCachePath();

// 0 selects the ICC colour-management engine; every other value is accepted
// and changes nothing.
void SetColorManagement(int32_t type);

// Installs an ICC profile file as the engine's default RGB (CMYK) device
// profile. Does nothing without an engine. A path that cannot be opened is
// tried once more inside the fallback folder; then "Unable to open file".
// Bytes that are no profile give "Bad profile".
void SetDefaultDeviceRGBProfile(const UString& path);
void SetDefaultDeviceCMYKProfile(const UString& path);

// Deletes the cached standard-14 font objects and clears their built flag.
void ClearBase14Fonts();

// Called with the name of each set-up and shutdown step as it starts
// (diagnostics and tests); empty by default.
void SetStepObserver(std::function<void(const char* step)> observer);

// The configuration file and the substitution registries (ConfigFile.cpp).

// Reads a font-substitution configuration file (UTF-8 path). Throws "Failed
// to find specified Folian configuration file." when it does not exist and
// the XML reader's "XML Parsing error" for malformed XML (entries read
// before stay registered).
void LoadConfigFile(const std::string& path);
// Reads the substitution entries of the level the reader is on, starting
// with the element it has just delivered, then moves the reader up one
// level. Returns the reader's last result.
bool ParseFontSubstConfig(XML::XMLParser& parser);
// Registers a substitute font file for a font name; false when the file
// cannot be opened (also inside the fallback folder) or holds no usable font.
bool AddFontSubst(const std::string& font_name, const UString& path);
// Sets the substitute font file of a CID ordering (0 identity, 1 Japan1,
// 2 Japan2, 3 GB1, 4 CNS1, 5 Korea1); false when the file cannot be opened.
bool AddFontSubstForOrdering(int32_t ordering, const UString& path);
// Empties the font-family registry.
void ClearFontFamilies();

} // namespace Folian
} // namespace vqz
