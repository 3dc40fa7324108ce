#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <thread>
#include <vector>

#include "CMS/CMSBase.h"
#include "CMS/DefaultProfiles.h"
#include "CMS/LittleCMS.h"
#include "Filters/MemoryFilter.h"

namespace vqz::CMS {
namespace {

std::unique_ptr<Filters::Filter> StreamOf(const std::vector<uint8_t>& bytes) {
    auto f = std::make_unique<Filters::MemoryFilter>(bytes.size(), true);
    if (!bytes.empty()) std::memcpy(f->Begin(), bytes.data(), bytes.size());
    return f;
}

// The whole built-in RGB profile as bytes.
std::vector<uint8_t> RGBProfileBytes() {
    auto f = OpenBuiltInRGBProfile();
    std::vector<uint8_t> out(f->Size());
    std::memcpy(out.data(), f->Begin(), out.size());
    f->Consume(out.size());
    return out;
}

TEST(CreateCMS, OnlyKindZeroMakesAnEngine) {
    auto lcms = CreateCMS(0);
    ASSERT_TRUE(lcms);
    EXPECT_EQ(lcms->GetEngineType(), 0);
    // The platform colour system is not on this system; other kinds are none.
    EXPECT_FALSE(CreateCMS(1));
    EXPECT_FALSE(CreateCMS(2));
    EXPECT_FALSE(CreateCMS(-1));
}

TEST(LittleCMS, DefaultProfilesDescribeThemselves) {
    auto cms = CreateCMS(0);
    struct Case {
        ColorProfile* profile;
        int channels, space, device_class;
    } cases[] = {
        {cms->GetDeviceRGBProfile(), 3, ColorProfile::e_rgb, ColorProfile::e_display},
        {cms->GetDeviceCMYKProfile(), 4, ColorProfile::e_cmyk, ColorProfile::e_output},
        {cms->GetDeviceGrayProfile(), 1, ColorProfile::e_gray, ColorProfile::e_display},
    };
    for (const auto& c : cases) {
        ASSERT_NE(c.profile, nullptr);
        EXPECT_TRUE(c.profile->IsValid());
        EXPECT_EQ(c.profile->GetChannelCount(), c.channels);
        EXPECT_EQ(c.profile->GetColorSpaceType(), c.space);
        EXPECT_EQ(c.profile->GetDeviceClass(), c.device_class);
    }
    // Made once and kept.
    EXPECT_EQ(cms->GetDeviceRGBProfile(), cases[0].profile);
    EXPECT_EQ(cms->GetDeviceGrayProfile(), cases[2].profile);
    uint8_t major = 0, minor = 0;
    EXPECT_EQ(cms->GetDeviceRGBProfile()->GetVersion(major, minor), 2);
    EXPECT_EQ(major, 2);
}

TEST(LittleCMS, CreateProfileReadsTheWholeStreamInSmallChunks) {
    auto cms = CreateCMS(0);
    // A size hint below the smallest chunk still reads the whole profile.
    auto profile = cms->CreateProfile(StreamOf(RGBProfileBytes()), 1);
    ASSERT_TRUE(profile);
    EXPECT_EQ(profile->GetColorSpaceType(), ColorProfile::e_rgb);

    std::vector<uint8_t> junk(300, 0x41);
    EXPECT_FALSE(cms->CreateProfile(StreamOf(junk), 4096));
    EXPECT_FALSE(cms->CreateProfile(StreamOf({}), 4096));
    auto truncated = RGBProfileBytes();
    truncated.resize(truncated.size() / 2);
    // The library reads tags on demand: a cut-off profile may open, but it
    // cannot be joined into a transform.
    if (auto cut = cms->CreateProfile(StreamOf(truncated), 4096)) {
        EXPECT_FALSE(cms->CreateTransform(cut.get(), cms->GetDeviceCMYKProfile()));
    }
}

// The engine's stream reading, opened up for the test.
struct ProfileReader : LittleCMS {
    using CMSBase::ReadProfileData;
};

TEST(LittleCMS, TheSizeHintNeverSizesTheBufferAlone) {
    // A stream's /Length may claim anything: a tiny stream with a huge hint
    // reads its bytes without reserving the hint.
    std::vector<uint8_t> bytes(300, 7);
    auto stream = StreamOf(bytes);
    const std::vector<uint8_t> data = ProfileReader::ReadProfileData(*stream, UINT32_MAX);
    EXPECT_EQ(data, bytes);
    EXPECT_LE(data.capacity(), size_t{256} << 10);
    // A long stream with a small hint is read to its end.
    const std::vector<uint8_t> big = RGBProfileBytes();
    auto whole = StreamOf(big);
    EXPECT_EQ(ProfileReader::ReadProfileData(*whole, 128), big);
}

TEST(LittleCMS, DefaultTransformsAreMadeOnceWithTheirChannelCounts) {
    auto cms = CreateCMS(0);
    struct Case {
        ColorTransform* (CMSBase::*get)();
        int in, out;
    } cases[] = {
        {&CMSBase::GetRGB2CMYKTransform, 3, 4},
        {&CMSBase::GetCMYK2RGBTransform, 4, 3},
        {&CMSBase::GetGray2RGBTransform, 1, 3},
        {&CMSBase::GetGray2CMYKTransform, 1, 4},
    };
    for (const auto& c : cases) {
        ColorTransform* t = (cms.get()->*c.get)();
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(t->GetInputChannels(), c.in);
        EXPECT_EQ(t->GetOutputChannels(), c.out);
        EXPECT_EQ((cms.get()->*c.get)(), t);
    }
    EXPECT_EQ(cms->GetGray2CMYKTransformPtr().get(), cms->GetGray2CMYKTransform());
}

TEST(LittleCMS, DefaultGreyToRGBGivesWhatTheProfilesGive) {
    // The default transform comes from a table while the RGB profile is the
    // built-in one; Little CMS's own transform between the two profiles must
    // give the same bytes for every grey, and the same single colours.
    auto cms = CreateCMS(0);
    ColorTransform* fast = cms->GetGray2RGBTransform();
    ASSERT_NE(fast, nullptr);
    auto built = cms->CreateTransform(cms->GetDeviceGrayProfile(), cms->GetDeviceRGBProfile());
    ASSERT_TRUE(built);
    std::vector<uint8_t> grey(256), want(768), got(768);
    for (int i = 0; i < 256; ++i) grey[i] = static_cast<uint8_t>(i);
    built->TransformRow(grey.data(), 256, want.data());
    fast->TransformRow(grey.data(), 256, got.data());
    EXPECT_EQ(got, want);
    for (double v : {-0.5, 0.0, 0.2, 0.5, 0.999, 1.0, 3.0, std::nan("")}) {
        double a[3], b[3];
        built->TransformColor(&v, a);
        fast->TransformColor(&v, b);
        for (int i = 0; i < 3; ++i) EXPECT_EQ(a[i], b[i]) << v;
    }
    // In place, as a row that grows into its own buffer.
    std::vector<uint8_t> row(768);
    std::copy(grey.begin(), grey.end(), row.begin());
    fast->TransformRow(row.data(), 256, row.data());
    EXPECT_EQ(row, want);

    // An installed RGB profile is used as it is.
    cms->SetDeviceRGBProfile(cms->CreateLabProfile(0.9642, 1.0, 0.8249));
    ColorTransform* lab = cms->GetGray2RGBTransform();
    ASSERT_NE(lab, nullptr);
    auto lab_built = cms->CreateTransform(cms->GetDeviceGrayProfile(), cms->GetDeviceRGBProfile());
    lab->TransformRow(grey.data(), 256, got.data());
    lab_built->TransformRow(grey.data(), 256, want.data());
    EXPECT_EQ(got, want);
}

TEST(LittleCMS, DefaultCMYKToRGBIsWithinOneOfWhatTheProfilesGive) {
    // While both profiles are the built-in ones the default transform
    // interpolates a table made at build time; Little CMS's own transform
    // between the two profiles gives every byte within one of it: on a
    // lattice through every cell corner and edge, and on pixels anywhere.
    auto cms = CreateCMS(0);
    ColorTransform* fast = cms->GetCMYK2RGBTransform();
    ASSERT_NE(fast, nullptr);
    auto built = cms->CreateTransform(cms->GetDeviceCMYKProfile(), cms->GetDeviceRGBProfile());
    ASSERT_TRUE(built);
    std::vector<uint8_t> cmyk;
    const int steps[] = {0, 1, 15, 16, 17, 64, 96, 127, 128, 200, 239, 240, 254, 255};
    for (int c : steps)
        for (int m : steps)
            for (int y : steps)
                for (int k : steps)
                    cmyk.insert(cmyk.end(), {uint8_t(c), uint8_t(m), uint8_t(y), uint8_t(k)});
    uint32_t seed = 82;
    for (int i = 0; i < 4 * 50000; ++i) {
        seed = seed * 1664525u + 1013904223u;
        cmyk.push_back(static_cast<uint8_t>(seed >> 24));
    }
    const int bytes = static_cast<int>(cmyk.size());
    std::vector<uint8_t> want(bytes / 4 * 3), got(bytes / 4 * 3);
    built->TransformRow(cmyk.data(), bytes, want.data());
    fast->TransformRow(cmyk.data(), bytes, got.data());
    int off = 0;
    for (size_t i = 0; i < want.size(); ++i) {
        ASSERT_LE(std::abs(got[i] - want[i]), 1) << "pixel " << i / 3 << " channel " << i % 3;
        off += got[i] != want[i];
    }
    EXPECT_LT(off, static_cast<int>(want.size() / 1000)) << off;  // a rounding here and there
    // No ink is paper white.
    const uint8_t white[4] = {0, 0, 0, 0};
    uint8_t rgb[3];
    fast->TransformRow(white, 4, rgb);
    EXPECT_EQ(std::vector<uint8_t>(rgb, rgb + 3), std::vector<uint8_t>(3, 255));

    // Single colours go through the same bytes; a row converts in place.
    for (const auto& v : std::vector<std::array<double, 4>>{{0, 0, 0, 0}, {0.5, 0.2, 0.9, 0.1}, {1, 1, 1, 1},
                                                            {-1, 2, std::nan(""), 0.3}}) {
        uint8_t px[4];
        for (int i = 0; i < 4; ++i) px[i] = !(v[i] > 0) ? 0 : v[i] >= 1 ? 255 : uint8_t(255 * v[i]);
        fast->TransformRow(px, 4, rgb);
        double out[3];
        fast->TransformColor(v.data(), out);
        for (int i = 0; i < 3; ++i) EXPECT_EQ(out[i], rgb[i] / 255.0);
    }
    std::vector<uint8_t> row(cmyk);
    fast->TransformRow(row.data(), bytes, row.data());
    row.resize(got.size());
    EXPECT_EQ(row, got);

    // An installed CMYK profile is used as it is, through Little CMS.
    cms->SetDeviceCMYKProfile(cms->CreateProfile(OpenBuiltInCMYKProfile(), 4096));
    ColorTransform* joined = cms->GetCMYK2RGBTransform();
    ASSERT_NE(joined, nullptr);
    joined->TransformRow(cmyk.data(), bytes, got.data());
    EXPECT_EQ(got, want);
}

TEST(LittleCMS, ThreadsRacingForDefaultsGetOneOfEach) {
    auto cms = CreateCMS(0);
    constexpr int kThreads = 8;
    std::vector<ColorProfile*> grey(kThreads), rgb(kThreads);
    std::vector<ColorTransform*> gray2cmyk(kThreads);
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i)
        threads.emplace_back([&, i] {
            grey[i] = cms->GetDeviceGrayProfile();
            gray2cmyk[i] = cms->GetGray2CMYKTransform();
            rgb[i] = cms->GetDeviceRGBProfile();
        });
    for (auto& t : threads) t.join();
    for (int i = 0; i < kThreads; ++i) {
        EXPECT_EQ(grey[i], grey[0]);
        EXPECT_EQ(rgb[i], rgb[0]);
        EXPECT_EQ(gray2cmyk[i], gray2cmyk[0]);
    }
    EXPECT_NE(gray2cmyk[0], nullptr);
}

// CMYK to CIE Lab (D50) through the engine, decoded from the 8-bit Lab encoding.
void CMYKToLab(CMSBase& cms, const double cmyk[4], double lab[3]) {
    auto lab_profile = cms.CreateLabProfile(0.9642, 1.0, 0.8249);
    ASSERT_TRUE(lab_profile);
    EXPECT_EQ(lab_profile->GetColorSpaceType(), ColorProfile::e_lab);
    auto t = cms.CreateTransform(cms.GetDeviceCMYKProfile(), lab_profile.get());
    ASSERT_TRUE(t);
    double out[3];
    t->TransformColor(cmyk, out);
    lab[0] = out[0] * 100.0;
    lab[1] = out[1] * 255.0 - 128.0;
    lab[2] = out[2] * 255.0 - 128.0;
}

TEST(LittleCMS, PureCyanLandsNearItsPressValue) {
    // The press characterisation data measure 100 % cyan at L* 56.99,
    // a* -37.23, b* -44.95. The engine renders perceptually, whose table maps
    // the press gamut a little lighter, so allow a colour difference of 8.
    auto cms = CreateCMS(0);
    const double cyan[4] = {1, 0, 0, 0};
    double lab[3] = {};
    CMYKToLab(*cms, cyan, lab);
    const double delta_e = std::hypot(lab[0] - 56.99, lab[1] + 37.23, lab[2] + 44.95);
    EXPECT_LT(delta_e, 8.0) << lab[0] << " " << lab[1] << " " << lab[2];

    // And through the default transform into sRGB it is a clear cyan.
    double rgb[3];
    cms->GetCMYK2RGBTransform()->TransformColor(cyan, rgb);
    EXPECT_LT(rgb[0], 0.2);
    EXPECT_GT(rgb[1], 0.55);
    EXPECT_GT(rgb[2], 0.8);
}

TEST(LittleCMS, TransformColorQuantisesToBytesAndRowsMatch) {
    auto cms = CreateCMS(0);
    ColorTransform* t = cms->GetRGB2CMYKTransform();
    // 0.5 becomes byte 127 (truncated), so 0.5 and 127/255 give one result.
    double a[4], b[4];
    const double half[3] = {0.5, 0.5, 0.5};
    const double b127[3] = {127 / 255.0, 127 / 255.0, 127 / 255.0};
    t->TransformColor(half, a);
    t->TransformColor(b127, b);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(a[i], b[i]);

    // A row gives the same bytes as the colours one by one; out-of-range
    // components are limited to [0, 1].
    const uint8_t row[6] = {127, 127, 127, 255, 0, 0};
    uint8_t out[8];
    t->TransformRow(row, 6, out);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(out[i], static_cast<uint8_t>(std::lround(a[i] * 255)));
    const double red_over[3] = {1.7, -0.3, 0};
    double red[4];
    t->TransformColor(red_over, red);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(out[4 + i], static_cast<uint8_t>(std::lround(red[i] * 255)));
}

TEST(LittleCMS, ASingleColourIsItsTransformsOwnWhateverCameBefore) {
    // Each thread remembers its last single colour: a colour converted again
    // at once, by the same transform or by another one of the same inputs,
    // or by a transform made where a deleted one was, gives each
    // transform's own bytes.
    auto cms = CreateCMS(0);
    auto lab = cms->CreateLabProfile(0.9642, 1.0, 0.8249);
    ASSERT_TRUE(lab);
    auto to_lab = cms->CreateTransform(cms->GetDeviceRGBProfile(), lab.get());
    ColorTransform* to_cmyk = cms->GetRGB2CMYKTransform();
    ASSERT_TRUE(to_lab && to_cmyk);
    const double rgb[3] = {0.2, 0.6, 0.9};
    const uint8_t bytes[3] = {51, 153, 229};
    auto expect_row = [&](ColorTransform& t) {
        uint8_t row[4] = {};
        t.TransformRow(bytes, 3, row);
        double out[4] = {};
        t.TransformColor(rgb, out);
        for (int i = 0; i < t.GetOutputChannels(); ++i) EXPECT_EQ(out[i], row[i] / 255.0) << i;
    };
    for (int round = 0; round < 2; ++round) {
        expect_row(*to_cmyk);
        expect_row(*to_cmyk);
        expect_row(*to_lab);
        expect_row(*to_lab);
    }
    for (int i = 0; i < 4; ++i) {
        to_lab.reset();
        to_lab = cms->CreateTransform(cms->GetDeviceRGBProfile(), i % 2 ? lab.get() : cms->GetDeviceCMYKProfile());
        ASSERT_TRUE(to_lab);
        expect_row(*to_lab);
    }
}

TEST(LittleCMS, RowsGiveEveryPixelItsOwnColourWhateverItsNeighbours) {
    // Rows are converted run by run where one colour repeats, whole where
    // colours change often: either way each pixel gets the bytes it gets
    // alone, also converted in place.
    auto cms = CreateCMS(0);
    ColorProfile* gray = cms->GetDeviceGrayProfile();
    ColorProfile* rgb = cms->GetDeviceRGBProfile();
    ColorProfile* cmyk = cms->GetDeviceCMYKProfile();
    const struct {
        ColorProfile* from;
        ColorProfile* to;
    } cases[] = {{gray, rgb}, {rgb, cmyk}, {cmyk, rgb}, {rgb, gray}, {rgb, rgb}};
    for (const auto& c : cases) {
        auto t = cms->CreateTransform(c.from, c.to);
        ASSERT_TRUE(t);
        const int in = t->GetInputChannels(), out = t->GetOutputChannels();
        // Runs of 1 to 40 pixels of a few colours, then pixels all different.
        std::vector<uint8_t> row;
        uint32_t seed = 7;
        for (int length = 1; length <= 40; length += 3) {
            seed = seed * 1664525u + 1013904223u;
            for (int i = 0; i < length; ++i)
                for (int k = 0; k < in; ++k) row.push_back(static_cast<uint8_t>(seed >> (8 * k)));
        }
        const size_t runs_end = row.size();
        for (int i = 0; i < 300 * in; ++i) row.push_back(static_cast<uint8_t>(i * 37 + i / in));
        for (const auto& [first, end] : {std::pair<size_t, size_t>{0, runs_end}, {runs_end, row.size()},
                                         {0, row.size()}}) {
            const int pixels = static_cast<int>((end - first) / in);
            std::vector<uint8_t> got(static_cast<size_t>(pixels) * out), want(got.size());
            t->TransformRow(row.data() + first, pixels * in, got.data());
            for (int p = 0; p < pixels; ++p) t->TransformRow(row.data() + first + p * in, in, want.data() + p * out);
            EXPECT_EQ(got, want) << in << " to " << out << " channels, bytes " << first << " to " << end;
            if (in == out) {
                std::vector<uint8_t> same(row.begin() + first, row.begin() + end);
                t->TransformRow(same.data(), pixels * in, same.data());
                EXPECT_EQ(same, want) << "in place";
            }
        }
    }
}

TEST(LittleCMS, ReplacingAProfileRebuildsTransformsAndKeepsSharedCopies) {
    auto cms = CreateCMS(0);
    auto old_transform = cms->GetCMYK2RGBTransformPtr();
    ASSERT_TRUE(old_transform);
    const double cmyk[4] = {0.2, 0.7, 0.1, 0.05};
    double before[3];
    old_transform->TransformColor(cmyk, before);

    // A Lab identity profile in place of the RGB profile changes what CMYK
    // converts to.
    cms->SetDeviceRGBProfile(cms->CreateLabProfile(0.9642, 1.0, 0.8249));
    auto new_transform = cms->GetCMYK2RGBTransformPtr();
    ASSERT_TRUE(new_transform);
    EXPECT_NE(new_transform.get(), old_transform.get());
    double after_new[3], after_old[3];
    new_transform->TransformColor(cmyk, after_new);
    old_transform->TransformColor(cmyk, after_old);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(after_old[i], before[i]);
    EXPECT_NE(std::vector<double>(after_new, after_new + 3), std::vector<double>(before, before + 3));

    // With no profile installed the built-in one is opened again.
    ColorTransform* gray2cmyk = cms->GetGray2CMYKTransform();
    cms->SetDeviceRGBProfile(nullptr);
    ASSERT_NE(cms->GetDeviceRGBProfile(), nullptr);
    EXPECT_EQ(cms->GetDeviceRGBProfile()->GetColorSpaceType(), ColorProfile::e_rgb);
    double restored[3];
    cms->GetCMYK2RGBTransform()->TransformColor(cmyk, restored);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(restored[i], before[i]);
    // Grey to CMYK does not depend on the RGB profile and is kept.
    EXPECT_EQ(cms->GetGray2CMYKTransform(), gray2cmyk);
}

} // namespace
} // namespace vqz::CMS
