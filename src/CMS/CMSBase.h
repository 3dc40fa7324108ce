// The process-wide colour-management engine.
//
// An engine opens ICC profiles, joins two profiles into a transform, and keeps
// the default device profiles (RGB, CMYK and, where the engine has one, grey)
// with the four default transforms between them, each made on first use and
// then reused. The default RGB and CMYK profiles come from the SDK's built-in
// profiles unless a caller installs others.
//
// Locks: the transform lock guards the four default transforms, the profile
// lock the default RGB and CMYK profiles. A transform getter takes the profile
// lock inside the transform lock, never the other way round.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "CMS/ColorProfile.h"
#include "CMS/ColorTransform.h"

namespace vqz {
namespace Filters {
class Filter;
}
namespace CMS {

class CMSBase {
public:
    // Engine kinds.
    enum EngineType : int { e_little_cms = 0, e_windows = 1 };

    CMSBase();
    CMSBase(const CMSBase&) = delete;
    CMSBase& operator=(const CMSBase&) = delete;
    virtual ~CMSBase();

    virtual int GetEngineType() const = 0;

    // Default profiles, owned by the engine (null when the engine has none).
    virtual ColorProfile* GetDeviceGrayProfile() = 0;
    virtual ColorProfile* GetDeviceRGBProfile();
    virtual ColorProfile* GetDeviceCMYKProfile();

    // Reads the whole stream (consumed) and opens it as a profile; null when it
    // is not a profile the engine can open. `size_hint` sizes the first read
    // chunk only (see ReadProfileData).
    virtual std::unique_ptr<ColorProfile> CreateProfile(std::unique_ptr<Filters::Filter> stream,
                                                        uint32_t size_hint) = 0;
    // A transform from `src` to `dest` (perceptual intent), or null.
    virtual std::unique_ptr<ColorTransform> CreateTransform(ColorProfile* src,
                                                            ColorProfile* dest) = 0;

    // The default transforms, owned by the engine and made on first use; null
    // when a profile is missing or the two cannot be joined (tried again on the
    // next request). A raw pointer is valid until its profile is replaced.
    virtual ColorTransform* GetRGB2CMYKTransform();
    virtual ColorTransform* GetCMYK2RGBTransform();
    virtual ColorTransform* GetGray2RGBTransform();
    virtual ColorTransform* GetGray2CMYKTransform();
    // The same transforms as shared copies, which outlive a profile change.
    virtual std::shared_ptr<ColorTransform> GetRGB2CMYKTransformPtr();
    virtual std::shared_ptr<ColorTransform> GetCMYK2RGBTransformPtr();
    virtual std::shared_ptr<ColorTransform> GetGray2RGBTransformPtr();
    virtual std::shared_ptr<ColorTransform> GetGray2CMYKTransformPtr();

    // A Lab identity profile with the given white point; null unless the
    // engine has Lab profiles.
    virtual std::unique_ptr<ColorProfile> CreateLabProfile(double x, double y, double z);

    // Installs a new default profile. The transforms made from the old one are
    // dropped (shared copies handed out earlier keep converting with it).
    void SetDeviceRGBProfile(std::unique_ptr<ColorProfile> profile);
    void SetDeviceCMYKProfile(std::unique_ptr<ColorProfile> profile);

    // A number that changes whenever the colour conversions the engines give
    // may change: an engine made or deleted, a default profile installed.
    // Results derived from conversions are keyed by it to be reused safely.
    static uint64_t GetSettingsGeneration();

protected:
    // Reads a whole profile stream into one growing buffer until a read comes
    // back short: a first chunk of size_hint bytes (at least 128, at most
    // 256 KiB), each further chunk twice the one before. Throws when the data
    // pass the profile size limit (64 MiB).
    static std::vector<uint8_t> ReadProfileData(Filters::Filter& stream, uint32_t size_hint);

    // Under the profile lock: the default profile, opened from the built-in
    // data when there is none yet.
    virtual ColorProfile* MakeDefaultCMYKProfile();
    virtual ColorProfile* MakeDefaultRGBProfile();
    // Opens the built-in RGB profile (MakeDefaultRGBProfile, before anyone
    // else has it); null when it cannot be opened.
    virtual std::unique_ptr<ColorProfile> CreateBuiltInRGBProfile();

    // The grey-to-RGB transform for the built-in profiles, made without
    // opening them (null: build it from the profiles). Used while no RGB
    // profile has been installed.
    virtual std::unique_ptr<ColorTransform> MakeBuiltInGray2RGBTransform();
    // Likewise the CMYK-to-RGB transform, used while neither an RGB nor a
    // CMYK profile has been installed.
    virtual std::unique_ptr<ColorTransform> MakeBuiltInCMYK2RGBTransform();

private:
    static void BumpSettingsGeneration();

    using ProfileGetter = ColorProfile* (CMSBase::*)();
    std::shared_ptr<ColorTransform>& DefaultTransform(std::shared_ptr<ColorTransform>& slot,
                                                      ProfileGetter src, ProfileGetter dest);

    std::unique_ptr<ColorProfile> mp_cmyk_profile;
    std::unique_ptr<ColorProfile> mp_rgb_profile;
    std::shared_ptr<ColorTransform> mp_cmyk2rgb;
    std::shared_ptr<ColorTransform> mp_rgb2cmyk;
    std::shared_ptr<ColorTransform> mp_gray2rgb;
    std::shared_ptr<ColorTransform> mp_gray2cmyk;
    std::mutex m_transform_mutex;
    std::mutex m_profile_mutex;
    bool m_rgb_profile_installed = false;   // guarded by m_profile_mutex
    bool m_cmyk_profile_installed = false;  // guarded by m_profile_mutex
};

// Makes an engine of the given kind: 0 Little CMS; any other kind gives none
// (the platform colour system, kind 1, is not available on this system).
std::unique_ptr<CMSBase> CreateCMS(int kind);

} // namespace CMS
} // namespace vqz
