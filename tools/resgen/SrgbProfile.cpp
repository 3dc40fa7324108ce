// One of the two files of the generator that include Little CMS (with
// CmykToRgbTable.cpp).
#include "SrgbProfile.h"

#include "Common/Exception.h"

#include <lcms2.h>

#include <memory>

namespace vqz::ResGen {

namespace {

struct ProfileCloser {
    void operator()(void* p) const { cmsCloseProfile(p); }
};
struct MluFreer {
    void operator()(cmsMLU* p) const { cmsMLUfree(p); }
};

// ICC header: dateTimeNumber of the creation (6 big-endian 16-bit numbers).
constexpr size_t kDateOffset = 24;
constexpr unsigned short kFixedDate[6] = {2000, 1, 1, 0, 0, 0};
// ICC header: profile ID (MD5), all zero when not computed.
constexpr size_t kProfileIdOffset = 84;
constexpr size_t kProfileIdSize = 16;

} // namespace

Bytes MakeSrgbProfile() {
    std::unique_ptr<void, ProfileCloser> profile(cmsCreate_sRGBProfile());
    VQZ_CHECK(profile, "Cannot create the sRGB profile");
    cmsSetProfileVersion(profile.get(), 2.1);

    std::unique_ptr<cmsMLU, MluFreer> desc(cmsMLUalloc(nullptr, 1));
    VQZ_CHECK(desc && cmsMLUsetASCII(desc.get(), "en", "US", "sRGB IEC61966-2.1"),
              "Cannot set the sRGB profile description");
    VQZ_CHECK(cmsWriteTag(profile.get(), cmsSigProfileDescriptionTag, desc.get()),
              "Cannot write the sRGB profile description");

    cmsUInt32Number size = 0;
    VQZ_CHECK(cmsSaveProfileToMem(profile.get(), nullptr, &size) && size > 128,
              "Cannot size the sRGB profile");
    Bytes out(size);
    VQZ_CHECK(cmsSaveProfileToMem(profile.get(), out.data(), &size), "Cannot save the sRGB profile");
    out.resize(size);

    for (size_t i = 0; i < 6; ++i) {
        out[kDateOffset + 2 * i] = static_cast<unsigned char>(kFixedDate[i] >> 8);
        out[kDateOffset + 2 * i + 1] = static_cast<unsigned char>(kFixedDate[i] & 0xFF);
    }
    for (size_t i = 0; i < kProfileIdSize; ++i)
        VQZ_CHECK(out[kProfileIdOffset + i] == 0, "Unexpected profile ID in the sRGB profile");
    return out;
}

} // namespace vqz::ResGen
