#include "CMS/CMSBase.h"

#include <algorithm>
#include <atomic>

#include "CMS/DefaultProfiles.h"
#include "CMS/LittleCMS.h"
#include "Common/Exception.h"
#include "Filters/Filter.h"
#include "Filters/FilterReader.h"

namespace vqz {
namespace CMS {

namespace {
// Chunk size for reading the built-in profiles.
constexpr uint32_t kDefaultProfileSizeHint = 4096;
// Smallest and largest first read chunk for a profile stream.
constexpr uint32_t kMinProfileChunk = 128;
constexpr size_t kMaxFirstProfileChunk = size_t{256} << 10;
// Largest profile read into memory: far above real profiles (a few MB at most),
// low enough that a hostile stream cannot exhaust memory.
constexpr size_t kMaxProfileBytes = size_t{64} << 20;
} // namespace

namespace {

std::atomic<uint64_t> g_settings_generation{1};

} // namespace

CMSBase::CMSBase() { BumpSettingsGeneration(); }

uint64_t CMSBase::GetSettingsGeneration() { return g_settings_generation.load(std::memory_order_acquire); }

void CMSBase::BumpSettingsGeneration() { g_settings_generation.fetch_add(1, std::memory_order_acq_rel); }

std::vector<uint8_t> CMSBase::ReadProfileData(Filters::Filter& stream, uint32_t size_hint) {
    // The hint (from a stream's /Length, which a file may set to anything)
    // only sizes the first read; later reads double while data keep coming,
    // so memory follows the bytes actually read.
    size_t chunk = std::clamp<size_t>(size_hint, kMinProfileChunk, kMaxFirstProfileChunk);
    Filters::FilterReader reader(stream);
    std::vector<uint8_t> data;
    for (;;) {
        const size_t have = data.size();
        data.resize(have + chunk);
        const uint64_t got = reader.Read(data.data() + have, chunk);
        data.resize(have + static_cast<size_t>(got));
        VQZ_CHECK(data.size() <= kMaxProfileBytes, "ICC profile is too large");
        if (got < chunk) break;
        // Never more than one byte past the limit, which tells a stream that
        // is exactly at it from one that goes on.
        chunk = std::min(chunk * 2, kMaxProfileBytes + 1 - data.size());
    }
    return data;
}

CMSBase::~CMSBase() {
    BumpSettingsGeneration();
    // Transforms first: they may refer to the profiles.
    mp_cmyk2rgb.reset();
    mp_rgb2cmyk.reset();
    mp_gray2rgb.reset();
    mp_gray2cmyk.reset();
    mp_cmyk_profile.reset();
    mp_rgb_profile.reset();
}

ColorProfile* CMSBase::GetDeviceRGBProfile() { return MakeDefaultRGBProfile(); }
ColorProfile* CMSBase::GetDeviceCMYKProfile() { return MakeDefaultCMYKProfile(); }

ColorProfile* CMSBase::MakeDefaultCMYKProfile() {
    std::lock_guard<std::mutex> lock(m_profile_mutex);
    if (!mp_cmyk_profile)
        mp_cmyk_profile = CreateProfile(OpenBuiltInCMYKProfile(), kDefaultProfileSizeHint);
    return mp_cmyk_profile.get();
}

ColorProfile* CMSBase::MakeDefaultRGBProfile() {
    std::lock_guard<std::mutex> lock(m_profile_mutex);
    if (!mp_rgb_profile) mp_rgb_profile = CreateBuiltInRGBProfile();
    return mp_rgb_profile.get();
}

std::unique_ptr<ColorProfile> CMSBase::CreateBuiltInRGBProfile() {
    return CreateProfile(OpenBuiltInRGBProfile(), kDefaultProfileSizeHint);
}

std::shared_ptr<ColorTransform>& CMSBase::DefaultTransform(std::shared_ptr<ColorTransform>& slot,
                                                           ProfileGetter src, ProfileGetter dest) {
    // Called with the transform lock held.
    if (!slot) {
        ColorProfile* from = (this->*src)();
        ColorProfile* to = (this->*dest)();
        if (from && to) slot = CreateTransform(from, to);
    }
    return slot;
}

ColorTransform* CMSBase::GetRGB2CMYKTransform() { return GetRGB2CMYKTransformPtr().get(); }
ColorTransform* CMSBase::GetCMYK2RGBTransform() { return GetCMYK2RGBTransformPtr().get(); }
ColorTransform* CMSBase::GetGray2RGBTransform() { return GetGray2RGBTransformPtr().get(); }
ColorTransform* CMSBase::GetGray2CMYKTransform() { return GetGray2CMYKTransformPtr().get(); }

std::shared_ptr<ColorTransform> CMSBase::GetRGB2CMYKTransformPtr() {
    std::lock_guard<std::mutex> lock(m_transform_mutex);
    return DefaultTransform(mp_rgb2cmyk, &CMSBase::GetDeviceRGBProfile,
                            &CMSBase::GetDeviceCMYKProfile);
}

std::shared_ptr<ColorTransform> CMSBase::GetCMYK2RGBTransformPtr() {
    std::lock_guard<std::mutex> lock(m_transform_mutex);
    if (!mp_cmyk2rgb) {
        bool installed;
        {
            std::lock_guard<std::mutex> profiles(m_profile_mutex);
            installed = m_rgb_profile_installed || m_cmyk_profile_installed;
        }
        if (!installed) mp_cmyk2rgb = MakeBuiltInCMYK2RGBTransform();
    }
    return DefaultTransform(mp_cmyk2rgb, &CMSBase::GetDeviceCMYKProfile,
                            &CMSBase::GetDeviceRGBProfile);
}

std::unique_ptr<ColorTransform> CMSBase::MakeBuiltInGray2RGBTransform() { return nullptr; }

std::unique_ptr<ColorTransform> CMSBase::MakeBuiltInCMYK2RGBTransform() { return nullptr; }

std::shared_ptr<ColorTransform> CMSBase::GetGray2RGBTransformPtr() {
    std::lock_guard<std::mutex> lock(m_transform_mutex);
    if (!mp_gray2rgb) {
        bool installed;
        {
            std::lock_guard<std::mutex> profiles(m_profile_mutex);
            installed = m_rgb_profile_installed;
        }
        if (!installed) mp_gray2rgb = MakeBuiltInGray2RGBTransform();
    }
    return DefaultTransform(mp_gray2rgb, &CMSBase::GetDeviceGrayProfile,
                            &CMSBase::GetDeviceRGBProfile);
}

std::shared_ptr<ColorTransform> CMSBase::GetGray2CMYKTransformPtr() {
    std::lock_guard<std::mutex> lock(m_transform_mutex);
    return DefaultTransform(mp_gray2cmyk, &CMSBase::GetDeviceGrayProfile,
                            &CMSBase::GetDeviceCMYKProfile);
}

std::unique_ptr<ColorProfile> CMSBase::CreateLabProfile(double, double, double) { return nullptr; }

void CMSBase::SetDeviceRGBProfile(std::unique_ptr<ColorProfile> profile) {
    // The transforms are dropped under their own lock, taken before the
    // profile lock as the getters take them.
    std::lock_guard<std::mutex> transforms(m_transform_mutex);
    std::lock_guard<std::mutex> profiles(m_profile_mutex);
    mp_cmyk2rgb.reset();
    mp_rgb2cmyk.reset();
    mp_gray2rgb.reset();
    mp_rgb_profile = std::move(profile);
    // Without a profile the built-in one is opened again on the next request.
    m_rgb_profile_installed = mp_rgb_profile != nullptr;
    BumpSettingsGeneration();
}

void CMSBase::SetDeviceCMYKProfile(std::unique_ptr<ColorProfile> profile) {
    std::lock_guard<std::mutex> transforms(m_transform_mutex);
    std::lock_guard<std::mutex> profiles(m_profile_mutex);
    mp_cmyk2rgb.reset();
    mp_rgb2cmyk.reset();
    mp_gray2cmyk.reset();
    mp_cmyk_profile = std::move(profile);
    m_cmyk_profile_installed = mp_cmyk_profile != nullptr;
    BumpSettingsGeneration();
}

std::unique_ptr<CMSBase> CreateCMS(int kind) {
    if (kind == CMSBase::e_little_cms) return std::make_unique<LittleCMS>();
    // Kind 1, the platform colour system, does not exist on this system; it
    // behaves as "no engine", like every other kind.
    return nullptr;
}

} // namespace CMS
} // namespace vqz
