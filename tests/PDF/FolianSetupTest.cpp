// SDK set-up and shutdown: the order of the steps, once only, the re-entry
// rule, a failed component-runtime start-up, shutdown and set-up again, and
// the SDK-wide settings.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "CMS/CMSBase.h"
#include "Common/CryptoLibrary.h"
#include "Common/Exception.h"
#include "Common/FolianTaskQueue.h"
#include "Common/PathSettings.h"
#include "Filters/FilterReader.h"
#include "Filters/JPEGEncoder.h"
#include "Filters/MemoryFilter.h"
#include "FontSupport/FontServices.h"
#include "FontSupport/FreeTypeLibrary.h"
#include "FontSupport/FreeTypeLock.h"
#include "PDF/Folian.h"
#include "PDF/Resource.h"
#include "PDF/Resources.h"
#include "Platform/ComLayer.h"
#include "SDF/DCTFaxRegistration.h"
#include "SDF/Name.h"
#include "SDF/SecurityManager.h"
#include "SDF/StreamDecodeFilter.h"
#include "support/TestFiles.h"

using namespace vqz;
namespace Res = vqz::PDF::Resource;

namespace {

// Joins message, failed condition and function with " | " so that one comparison covers all three.
// An empty result means nothing was thrown; exceptions of other types pass through.
std::string Thrown(const std::function<void()>& f) {
    try {
        f();
    } catch (const Common::Exception& e) {
        return e.GetMessage() + " | " + e.GetConditionalExpression() + " | " + e.GetFunction();
    }
    return "";
}

// Records the name of each step the SDK reports and puts process-wide state back after each test,
// because the SDK's settings outlive the fixture.
class FolianSetupTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The callback holds `this`, so TearDown has to remove it before the fixture is destroyed.
        Folian::SetStepObserver([this](const char* step) { m_steps.push_back(step); });
    }
    void TearDown() override {
        // Terminate may still report steps, which is fine here as m_steps is alive. It does no
        // harm after a test that has already shut down.
        Folian::Terminate();
        Folian::SetStepObserver(nullptr);
        PDF::Fnt::GetFontServices() = PDF::Fnt::FontServices{};
        // This call drops the colour engine. The Folian function of the same name ignores the
        // value 2, so it could not stand in here.
        Res::SetColorManagement(2);
        Platform::Com::SetInitializeResult(std::nullopt);
        Res::SetResourceXRefReader(nullptr);
    }
    std::vector<std::string> m_steps;
};

// Compared as a whole, so names, order and number of steps all matter; a step added to Initialize
// has to be added here too.
const std::vector<std::string> kInitSteps = {
    "locale", "unicode", "font library", "base14 metrics", "crypto", "open file limit",
    "com", "resources", "metadata", "random seed"};
// Shutdown is not the set-up order reversed: "com" goes second here although it came up seventh,
// and "crypto" goes after the font steps.
const std::vector<std::string> kTerminateSteps = {
    "task queue", "com", "security handlers", "base14 fonts", "font families", "font library",
    "base14 metrics", "glyph names", "resources", "crypto", "metadata"};

} // namespace

TEST_F(FolianSetupTest, InitializeRunsItsStepsOnceAndTerminateUndoesThem) {
    Folian::Initialize();
    EXPECT_EQ(m_steps, kInitSteps);
    // Holding this reference keeps the first library object alive past Terminate. Its address
    // therefore cannot be reused, and the comparison with the new library at the end of the test
    // means something.
    const std::shared_ptr<FT::FreeTypeLibrary> library = FT::GetGlobalFreeTypeLibrary();
    ASSERT_NE(library, nullptr);
    EXPECT_EQ(library->GetFaceLock(), &FT::GetFreeTypeLock());
    EXPECT_TRUE(Folian::IsInitialized());
    // The resource document opens on its first lookup, not at set-up.
    EXPECT_EQ(Res::GetResourceDoc(), nullptr);
    EXPECT_NE(Res::GetBase14FontDict("Helvetica"), nullptr);
    EXPECT_NE(Res::GetResourceDoc(), nullptr);
    EXPECT_EQ(Platform::Com::ActiveCount(), 1);
    EXPECT_TRUE(PDF::CryptoLibrary::IsKnownAlgorithm("DES3"));
    EXPECT_TRUE(PDF::CryptoLibrary::IsKnownAlgorithm("RSA-SHA1-2"));

    m_steps.clear();
    Folian::Initialize();  // already up: nothing runs
    EXPECT_TRUE(m_steps.empty());
    EXPECT_EQ(FT::GetGlobalFreeTypeLibrary(), library);

    // A handler registered while the SDK runs is gone after Terminate: the
    // registry is rebuilt holding only "Standard".
    SDF::SecurityManager::GetInstance()->RegisterSecurityHandler("Custom", {"Custom", nullptr});

    // This is the address of the slot that holds the mutex pointer, not the mutex itself, so the
    // slot can still be read after Terminate has cleared it.
    Folian::GlobalMutex** global = Folian::GetGlobalMutex();
    Folian::Terminate();
    EXPECT_EQ(*global, nullptr);
    EXPECT_THROW(SDF::SecurityManager::GetInstance()->GetSecurityHandler("Custom", 128, 2),
                 Common::Exception);
    // The list was cleared before the second Initialize, which added nothing, so it holds the
    // shutdown steps alone.
    EXPECT_EQ(m_steps, kTerminateSteps);
    EXPECT_FALSE(Folian::IsInitialized());
    EXPECT_EQ(Res::GetResourceDoc(), nullptr);
    EXPECT_EQ(Platform::Com::ActiveCount(), 0);
    EXPECT_FALSE(PDF::CryptoLibrary::IsKnownAlgorithm("DES3"));
    // The global reference is gone even though the test still holds the library itself.
    EXPECT_EQ(FT::GetGlobalFreeTypeLibrary(), nullptr);

    // Up again: every step runs again over a new lock.
    m_steps.clear();
    Folian::Initialize();
    EXPECT_EQ(m_steps, kInitSteps);
    EXPECT_TRUE(Folian::IsInitialized());
    EXPECT_NE(*Folian::GetGlobalMutex(), nullptr);
    EXPECT_NE(Res::GetBase14FontDict("Courier"), nullptr);
    EXPECT_NE(FT::GetGlobalFreeTypeLibrary(), nullptr);
    EXPECT_NE(FT::GetGlobalFreeTypeLibrary(), library);
}

// Terminate on an SDK that is not up returns early: it runs no step and leaves the global mutex in
// place, unlike a real shutdown, which sets it to null.
TEST_F(FolianSetupTest, TerminateWithoutInitializeKeepsTheLock) {
    Folian::Terminate();
    EXPECT_TRUE(m_steps.empty());
    EXPECT_NE(*Folian::GetGlobalMutex(), nullptr);
}

TEST_F(FolianSetupTest, IsInitializedIsFalseWhileInitializeRuns) {
    std::vector<bool> seen;
    // This observer replaces the fixture's and runs inside Initialize on the same thread, so the
    // query must answer there without blocking. "metadata" and "random seed" are the last two
    // steps, so the SDK counts as up only once the whole sequence is done.
    Folian::SetStepObserver([&](const char* step) {
        if (std::string(step) == "metadata" || std::string(step) == "random seed")
            seen.push_back(Folian::IsInitialized());
    });
    Folian::Initialize();
    // Removed before `seen` goes out of scope; otherwise the Terminate in TearDown would call a
    // lambda that refers to a dead vector.
    Folian::SetStepObserver(nullptr);
    EXPECT_EQ(seen, (std::vector<bool>{false, false}));
    EXPECT_TRUE(Folian::IsInitialized());
}

TEST_F(FolianSetupTest, FailedComponentRuntimeStopsTheNextInitialize) {
    // A start-up that reports another threading model is accepted.
    Platform::Com::SetInitializeResult(Platform::Com::kChangedMode);
    Folian::Initialize();
    Folian::Terminate();
    Folian::Initialize();
    EXPECT_TRUE(Folian::IsInitialized());
    Folian::Terminate();

    // Any other failure is kept for the rest of the process and refuses the
    // next set-up before any step; so it runs in a child process.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // In the threadsafe style the child process runs this test again from its start up to this
    // statement. There the first Initialize goes through despite the failure and the second one
    // throws, having reported just "locale". If the lock were still held, the join would hang.
    // _Exit ends the child without running static destructors, and its code carries the verdict.
    EXPECT_EXIT(
        {
            Platform::Com::SetInitializeResult(Platform::Com::kOutOfMemory);
            Folian::Initialize();
            Folian::Terminate();
            m_steps.clear();
            const std::string error = Thrown([] { Folian::Initialize(); });
            bool ok = error == "Unable to init COM | (FAILED(gl_coInitializeEx) && "
                               "gl_coInitializeEx != RPC_E_CHANGED_MODE) == false | "
                               "vqz::Folian::Initialize";
            ok = ok && m_steps == std::vector<std::string>{"locale"} && !Folian::IsInitialized();
            // The lock was released: another thread can take it.
            std::thread other([] { Folian::IsInitialized(); });
            other.join();
            std::_Exit(ok ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST_F(FolianSetupTest, FailingStepPropagatesAndLeavesTheSdkDown) {
    // The hook throws in the fourth step, after locale, unicode and font library have been
    // reported, so the later Initialize has to cope with a set-up that was left half done.
    PDF::Fnt::GetFontServices().init_base14_metrics = [] { VQZ_THROW("no metrics"); };
    // The first ten characters are the message itself; the condition and function that follow it
    // are not compared.
    EXPECT_EQ(Thrown([] { Folian::Initialize(); }).substr(0, 10), "no metrics");
    EXPECT_FALSE(Folian::IsInitialized());
    // An empty hook is allowed: the step then passes without calling anything.
    PDF::Fnt::GetFontServices().init_base14_metrics = nullptr;
    Folian::Initialize();
    EXPECT_TRUE(Folian::IsInitialized());
}

TEST_F(FolianSetupTest, OpenFileLimitIsRaisedWithinTheHardLimit) {
    rlimit before{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &before), 0);
    Folian::Initialize();
    rlimit after{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &after), 0);
    // The target is 2048 or the hard limit if that is lower: a hard limit of 4096 gives 2048, one
    // of 512 gives 512. A soft limit that was already higher satisfies the check below as well.
    const rlim_t expected = std::min<rlim_t>(2048, before.rlim_max);
    EXPECT_GE(after.rlim_cur, std::min(expected, std::max(before.rlim_cur, expected)));
    EXPECT_LE(after.rlim_cur, after.rlim_max);
}

TEST_F(FolianSetupTest, ColourSettingsGoThroughTheEngine) {
    // Only kind 0 selects an engine; selecting it again keeps the same one.
    Folian::SetColorManagement(2);
    Folian::SetColorManagement(1);
    EXPECT_EQ(Res::GetCMS(), nullptr);
    Folian::SetColorManagement(0);
    CMS::CMSBase* engine = Res::GetCMS();
    ASSERT_NE(engine, nullptr);
    Folian::SetColorManagement(0);
    EXPECT_EQ(Res::GetCMS(), engine);
    Folian::SetColorManagement(2);  // accepted, changes nothing
    EXPECT_EQ(Res::GetCMS(), engine);

    test::ScratchDir dir;
    {
        // The built-in RGB profile is written out to serve as a valid profile file. The reader
        // gives a negative value at the end of the data, which stops the loop.
        auto builtin = Res::GetDefaultRGBProfile();
        Filters::FilterReader reader(*builtin);
        std::string bytes;
        for (int c = reader.Get(); c >= 0; c = reader.Get())
            bytes += static_cast<char>(c);
        test::WriteFileBytes(dir.Path() + "/good.icc", bytes);
    }
    // This file opens but holds no profile, so it fails at a later point than the missing file and
    // with another message.
    test::WriteFileBytes(dir.Path() + "/short.icc", std::string(300, 'p'));
    const UString missing(std::string("/no/such/profile.icc"));

    Folian::Initialize();
    // An engine chosen before Initialize is kept by it.
    EXPECT_EQ(Res::GetCMS(), engine);
    EXPECT_EQ(Thrown([&] { Folian::SetDefaultDeviceCMYKProfile(missing); }),
              "Unable to open file | false | vqz::Folian::SetDefaultDeviceCMYKProfile");
    EXPECT_EQ(Thrown([&] {
                  Folian::SetDefaultDeviceRGBProfile(
                      UString(dir.Path() + "/short.icc"));
              }).substr(0, 25),
              "Bad profile | prof.get() ");
    // A relative name is found inside the fallback folder; the engine takes
    // the new profile in place of its built-in one.
    CMS::ColorProfile* rgb_before = engine->GetDeviceRGBProfile();
    CMS::ColorProfile* cmyk_before = engine->GetDeviceCMYKProfile();
    // The bare name "good.icc" below can be found through this folder. The two pointers saved
    // above then show that the RGB profile was replaced and the CMYK one was not.
    Res::GetPathSettings().SetFallbackPath(UString(dir.Path()));
    Folian::SetDefaultDeviceRGBProfile(UString(std::string("good.icc")));
    EXPECT_NE(engine->GetDeviceRGBProfile(), rgb_before);
    EXPECT_EQ(engine->GetDeviceCMYKProfile(), cmyk_before);
    EXPECT_NE(engine->GetRGB2CMYKTransform(), nullptr);

    // Colour management off: no engine, and the setters do nothing, whatever
    // the path.
    Res::SetColorManagement(2);
    EXPECT_EQ(Res::GetCMS(), nullptr);
    // The same missing path threw while an engine was set; now no error comes back, so the path is
    // not reported as missing.
    EXPECT_EQ(Thrown([&] { Folian::SetDefaultDeviceRGBProfile(missing); }), "");
    EXPECT_EQ(Thrown([&] { Folian::SetDefaultDeviceCMYKProfile(missing); }), "");
}

namespace {

// Collects what the JPEG encoder writes.
class StringDestination : public Filters::JPEG::JPEGDestination {
public:
    uint8_t* Begin() override { return m_window; }
    uint64_t Size() override { return sizeof(m_window); }
    // The encoder gets the same 256-byte window each time, so the filled part must be copied out
    // here before it is overwritten. Longer output arrives in several pieces.
    void Consume(uint64_t n) override { bytes.append(reinterpret_cast<char*>(m_window), n); }
    std::string bytes;

private:
    uint8_t m_window[256];
};

} // namespace

TEST_F(FolianSetupTest, InitializeRegistersTheImageDecoders) {
    // Start from a builder that knows no DCT decoder.
    SDF::DecodeFilterRegistry::SetDCT({});
    StringDestination jpeg;
    {
        Filters::JPEG::JPEGEncoder encoder(jpeg);
        encoder.SetImage(8, 8, 1, Filters::JPEG::JPEGColorSpace::Grey);
        encoder.SetDefaults();
        encoder.Start();
        const std::vector<uint8_t> row(8, 200);
        for (int y = 0; y < 8; ++y)
            encoder.WriteRow(row.data());
        encoder.Finish();
        ASSERT_FALSE(encoder.Failed());
    }
    Folian::Initialize();
    // The encoded bytes are copied into the filter's own buffer, and the filter is then moved into
    // the decoder, so `source` must not be used afterwards.
    auto source = std::make_unique<Filters::MemoryFilter>(jpeg.bytes.size(), true);
    std::copy(jpeg.bytes.begin(), jpeg.bytes.end(), source->Begin());
    const SDF::Name dct("DCTDecode");
    auto decoded = SDF::StreamCreateDecodeFilter(&dct, nullptr, std::move(source), nullptr);
    Filters::FilterReader reader(*decoded);
    std::vector<int> pixels;
    for (int c = reader.Get(); c >= 0; c = reader.Get())
        pixels.push_back(c);
    // One byte for each pixel of the 8 by 8 grey image.
    ASSERT_EQ(pixels.size(), 64u);
    // JPEG is lossy, so the flat value 200 may come back slightly off.
    for (int p : pixels)
        EXPECT_NEAR(p, 200, 2);
}

TEST_F(FolianSetupTest, TemporaryFolderIsAskedForOnce) {
    // No Initialize comes first: the folder is available without set-up, and both ways of asking
    // must name the same one.
    const UString first = Folian::GetSystemTempPath();
    EXPECT_FALSE(first.IsEmpty());
    EXPECT_EQ(Res::GetTempPath().ToUtf8(), first.ToUtf8());
}
