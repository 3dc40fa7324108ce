// The SDK's process-wide selection of the colour-management engine, guarded
// by the resources lock (PDF/ResourcesLock.h); the built-in resources
// (PDF/Resources.h) bring it up and release it with the others.
//
// Engine kinds: 0 Little CMS, 1 the platform colour system (absent on this
// system, so it gives no engine), 2 or any other value no engine. The kind
// starts at 2: until a kind is selected there is no colour management.
#pragma once

namespace vqz {
namespace CMS {
class CMSBase;
}
namespace PDF {
namespace Resource {

// The engine of the selected kind, or null when colour management is off.
// Reads the engine without locking once it exists.
CMS::CMSBase* GetCMS();
// Stores the kind and updates the engine (under the resources lock).
void SetColorManagement(int kind);
// With the resources lock held: drops an engine of another kind, makes one of
// the selected kind when there is none. A new Little CMS engine builds its
// four default transforms at once.
void UpdateCMS();

// Deletes the engine (the kind stays stored). Resource release runs it first.
void ReleaseCMS();

} // namespace Resource
} // namespace PDF
} // namespace vqz
