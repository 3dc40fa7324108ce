// The SDK-wide folder settings: the resources folder, the persistent cache
// folder, the fallback folder (the second place a file named by a caller is
// looked for) and the temporary folder. Each starts empty and is read as a
// copy under its own mutex. The set lives with the built-in resources: it is
// made by resource set-up and deleted by resource release.
#pragma once

#include <mutex>

#include "Common/UString.h"

namespace vqz {
namespace PDF {
namespace Resource {

class PathSettings {
public:
    UString GetResourcesPath() const;
    UString GetPersistentCachePath() const;
    UString GetFallbackPath() const;
    void SetResourcesPath(const UString& path);
    void SetPersistentCachePath(const UString& path);
    void SetFallbackPath(const UString& path);

private:
    struct Folder {
        mutable std::mutex mutex;
        UString path;
        UString Get() const;
        void Set(const UString& value);
    };
    Folder m_resources;
    Folder m_persistent_cache;
    Folder m_fallback;
};

// The process-wide settings, made on first use (also after a release).
PathSettings& GetPathSettings();
// Deletes the settings (resource release); the next use makes empty ones.
void ReleasePathSettings();

// Copies of the settings; empty when never set.
UString GetResourcesPath();
UString GetPersistentCachePath();
UString GetFallbackPath();

// The temporary folder: the configured one, else the system's, which is then
// kept (the same setting as vqz::Folian::GetSystemTempPath).
UString GetTempPath();
void SetTempPath(const UString& path);

// `folder` and `path` joined with one '/' between them (none added when the
// folder is empty or already ends with one).
UString JoinPath(const UString& folder, const UString& path);

} // namespace Resource
} // namespace PDF
} // namespace vqz
