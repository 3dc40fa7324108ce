/*
 * Keeps three folder paths in one object made on demand, and passes the temporary folder through
 * to the system temp path functions. The free getters go through GetPathSettings, so even a read
 * creates the object. Each folder's mutex guards only its string: ReleasePathSettings destroys the
 * mutexes along with the paths, so a reference from GetPathSettings must not be used after a
 * release.
 */
#include "Common/PathSettings.h"

#include <memory>

#include "Common/SystemTempPath.h"

namespace vqz {
namespace PDF {
namespace Resource {

UString PathSettings::Folder::Get() const {
    // The return value is built before the guard is destroyed, so path is still read under the
    // mutex.
    std::lock_guard<std::mutex> lock(mutex);
    return path;
}

void PathSettings::Folder::Set(const UString& value) {
    std::lock_guard<std::mutex> lock(mutex);
    path = value;
}

UString PathSettings::GetResourcesPath() const { return m_resources.Get(); }
UString PathSettings::GetPersistentCachePath() const { return m_persistent_cache.Get(); }
UString PathSettings::GetFallbackPath() const { return m_fallback.Get(); }
void PathSettings::SetResourcesPath(const UString& path) { m_resources.Set(path); }
void PathSettings::SetPersistentCachePath(const UString& path) { m_persistent_cache.Set(path); }
void PathSettings::SetFallbackPath(const UString& path) { m_fallback.Set(path); }

namespace {

// Creation and release happen under the resources lock (set-up and release),
// so the holder needs no lock of its own.
std::unique_ptr<PathSettings>& SettingsHolder() {
    static std::unique_ptr<PathSettings> settings;
    return settings;
}

} // namespace

PathSettings& GetPathSettings() {
    std::unique_ptr<PathSettings>& holder = SettingsHolder();
    if (!holder)
        holder = std::make_unique<PathSettings>();
    return *holder;
}

void ReleasePathSettings() { SettingsHolder().reset(); }

UString GetResourcesPath() { return GetPathSettings().GetResourcesPath(); }
UString GetPersistentCachePath() { return GetPathSettings().GetPersistentCachePath(); }
UString GetFallbackPath() { return GetPathSettings().GetFallbackPath(); }

UString GetTempPath() { return Folian::GetSystemTempPath(); }
void SetTempPath(const UString& path) { Folian::SetSystemTempPath(path); }

UString JoinPath(const UString& folder, const UString& path) {
    if (folder.IsEmpty())
        return path;
    std::string joined = folder.ToUtf8();
    // back() needs a non-empty string, hence the early return for an empty folder. "/a" and "/a/"
    // both give "/a/b" for "b", but a leading slash in path is kept: "/a" with "/b" gives "/a//b".
    if (joined.back() != '/')
        joined += '/';
    joined += path.ToUtf8();
    return UString(joined);
}

} // namespace Resource
} // namespace PDF
} // namespace vqz
