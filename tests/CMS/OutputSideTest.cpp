// Transforms to a destination whose output side the engine keeps (the
// built-in RGB profile from the build's data, other matrix profiles from the
// library on first use) give the bytes of the library's own transforms
// between fresh handles of the same profiles.
#include <gtest/gtest.h>
#include <lcms2.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "CMS/CMSBase.h"
#include "CMS/DefaultProfiles.h"
#include "Filters/FilterReader.h"
#include "Filters/MemoryFilter.h"

namespace vqz::CMS {
namespace {

using Bytes = std::vector<uint8_t>;

struct ProfileCloser {
    void operator()(void* p) const { cmsCloseProfile(p); }
};
using Handle = std::unique_ptr<void, ProfileCloser>;

Handle Open(const Bytes& bytes) {
    return Handle(cmsOpenProfileFromMem(bytes.data(), static_cast<cmsUInt32Number>(bytes.size())));
}

// The bytes of a profile made by the library, at the given ICC version; the
// handle is closed.
Bytes Saved(cmsHPROFILE profile, double version) {
    cmsSetProfileVersion(profile, version);
    cmsUInt32Number size = 0;
    cmsSaveProfileToMem(profile, nullptr, &size);
    Bytes bytes(size);
    cmsSaveProfileToMem(profile, bytes.data(), &size);
    cmsCloseProfile(profile);
    return bytes;
}

Bytes BuiltInRGB() {
    auto f = OpenBuiltInRGBProfile();
    Filters::FilterReader reader(*f);
    Bytes out;
    uint8_t chunk[4096];
    while (const uint64_t got = reader.Read(chunk, sizeof chunk)) out.insert(out.end(), chunk, chunk + got);
    return out;
}

// A gamma curve sampled into a table of `entries` values, which the library
// can only invert numerically.
cmsToneCurve* TableCurve(double gamma, int entries) {
    std::vector<cmsUInt16Number> table(entries);
    cmsToneCurve* exact = cmsBuildGamma(nullptr, gamma);
    for (int i = 0; i < entries; ++i) table[i] = cmsEvalToneCurve16(exact, static_cast<cmsUInt16Number>(i * 65535 / (entries - 1)));
    cmsFreeToneCurve(exact);
    return cmsBuildTabulatedToneCurve16(nullptr, entries, table.data());
}

// An RGB profile on wide primaries, D65 white, whose curves are tables.
Bytes WideRGB(double gamma, int entries, double version) {
    const cmsCIExyY white = {0.3127, 0.3290, 1.0};
    const cmsCIExyYTRIPLE primaries = {{0.64, 0.33, 1.0}, {0.21, 0.71, 1.0}, {0.15, 0.06, 1.0}};
    cmsToneCurve* curve = TableCurve(gamma, entries);
    cmsToneCurve* curves[3] = {curve, curve, curve};
    cmsHPROFILE p = cmsCreateRGBProfile(&white, &primaries, curves);
    cmsFreeToneCurve(curve);
    return Saved(p, version);
}

Bytes Grey(double gamma, int entries) {
    cmsToneCurve* curve = entries ? TableCurve(gamma, entries) : cmsBuildGamma(nullptr, gamma);
    cmsHPROFILE p = cmsCreateGrayProfile(cmsD50_xyY(), curve);
    cmsFreeToneCurve(curve);
    return Saved(p, 2.1);
}

std::unique_ptr<Filters::Filter> StreamOf(const Bytes& bytes) {
    auto f = std::make_unique<Filters::MemoryFilter>(bytes.size(), true);
    std::memcpy(f->Begin(), bytes.data(), bytes.size());
    return f;
}

// Pixels of `channels` bytes: a lattice through both ends of every channel,
// then pseudo-random ones.
Bytes Pixels(int channels) {
    Bytes px;
    if (channels == 1) {
        for (int v = 0; v < 256; ++v) px.push_back(static_cast<uint8_t>(v));
        return px;
    }
    const int steps = channels == 3 ? 32 : 10;
    int n = 1;
    for (int c = 0; c < channels; ++c) n *= steps;
    for (int i = 0; i < n; ++i)
        for (int c = 0, k = i; c < channels; ++c, k /= steps) px.push_back(static_cast<uint8_t>(k % steps * 255 / (steps - 1)));
    uint32_t seed = 2024;
    for (int i = 0; i < channels * 20000; ++i) {
        seed = seed * 1664525u + 1013904223u;
        px.push_back(static_cast<uint8_t>(seed >> 24));
    }
    return px;
}

cmsUInt32Number FormatOf(cmsHPROFILE p) {
    const cmsColorSpaceSignature space = cmsGetColorSpace(p);
    return COLORSPACE_SH(_cmsLCMScolorSpace(space)) | CHANNELS_SH(cmsChannelsOf(space)) | BYTES_SH(1);
}

TEST(LittleCMSOutputSide, TransformsGiveTheLibrarysOwnBytes) {
    auto cms = CreateCMS(0);
    const Bytes srgb = BuiltInRGB();
    struct Source {
        const char* name;
        Bytes bytes;
    } sources[] = {
        {"RGB gamma 1.8, tables", WideRGB(1.8, 1024, 2.1)},
        {"sRGB version 4, parametric", Saved(cmsCreate_sRGBProfile(), 4.3)},
        {"built-in sRGB", srgb},
        {"grey gamma 1.8", Grey(1.8, 0)},
        {"Lab", Saved(cmsCreateLab2Profile(cmsD50_xyY()), 2.1)},
    };
    struct Destination {
        const char* name;
        Bytes bytes;
        ColorProfile* profile;
    } destinations[] = {
        // Opened by the engine with the output side the build made.
        {"default RGB", srgb, cms->GetDeviceRGBProfile()},
        // The same profile opened from its bytes: the output side from the library.
        {"built-in sRGB opened", srgb, nullptr},
        {"RGB gamma 2.2, 256 entries", WideRGB(2.2, 256, 2.1), nullptr},
        {"grey gamma 2.2, 1024 entries", Grey(2.2, 1024), nullptr},
        // Version 4: made the library's way every time.
        {"RGB gamma 2.2, version 4", WideRGB(2.2, 256, 4.3), nullptr},
    };
    std::vector<std::unique_ptr<ColorProfile>> opened;
    for (auto& d : destinations)
        if (!d.profile) {
            opened.push_back(cms->CreateProfile(StreamOf(d.bytes), 4096));
            d.profile = opened.back().get();
            ASSERT_NE(d.profile, nullptr) << d.name;
        }
    for (const auto& s : sources) {
        auto from = cms->CreateProfile(StreamOf(s.bytes), 4096);
        ASSERT_TRUE(from) << s.name;
        const Bytes in = Pixels(from->GetChannelCount());
        for (const auto& d : destinations) {
            // Twice: the first transform keeps the output side, the second reads it.
            for (int round = 0; round < 2; ++round) {
                auto ours = cms->CreateTransform(from.get(), d.profile);
                ASSERT_TRUE(ours) << s.name << " to " << d.name;
                const Handle a = Open(s.bytes), b = Open(d.bytes);
                cmsHTRANSFORM theirs =
                    cmsCreateTransform(a.get(), FormatOf(a.get()), b.get(), FormatOf(b.get()), INTENT_PERCEPTUAL, 0);
                ASSERT_NE(theirs, nullptr) << s.name << " to " << d.name;
                const int pixels = static_cast<int>(in.size()) / ours->GetInputChannels();
                Bytes want(static_cast<size_t>(pixels) * ours->GetOutputChannels()), got(want.size());
                cmsDoTransform(theirs, in.data(), want.data(), static_cast<cmsUInt32Number>(pixels));
                cmsDeleteTransform(theirs);
                ours->TransformRow(in.data(), static_cast<int>(in.size()), got.data());
                size_t differ = 0, first = 0;
                for (size_t i = want.size(); i-- > 0;)
                    if (got[i] != want[i]) ++differ, first = i;
                EXPECT_EQ(differ, 0u) << s.name << " to " << d.name << ", round " << round << ": first at byte "
                                      << first << ", " << int(got[first]) << " for " << int(want[first]);
            }
        }
    }
}

} // namespace
} // namespace vqz::CMS
