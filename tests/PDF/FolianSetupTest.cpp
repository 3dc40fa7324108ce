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

#include "Common/Exception.h"
#include "ClassicXRefReader.h"
#include "Common/FolianTaskQueue.h"
#include "PDF/CryptoLibrary.h"
#include "PDF/Folian.h"
#include "PDF/FontServices.h"
#include "PDF/PathSettings.h"
#include "PDF/Resources.h"
#include "Platform/ComLayer.h"
#include "support/TestFiles.h"

using namespace vqz;
namespace Res = vqz::PDF::Resource;

namespace {

std::string Thrown(const std::function<void()>& f) {
    try {
        f();
    } catch (const Common::Exception& e) {
        return e.GetMessage() + " | " + e.GetConditionalExpression() + " | " + e.GetFunction();
    }
    return "";
}

class FolianSetupTest : public ::testing::Test {
protected:
    void SetUp() override {
        Res::SetResourceXRefReader(&m_reader);
        Folian::SetStepObserver([this](const char* step) { m_steps.push_back(step); });
    }
    void TearDown() override {
        Folian::Terminate();
        Folian::SetStepObserver(nullptr);
        PDF::Fnt::GetFontServices() = PDF::Fnt::FontServices{};
        Res::GetColorManagementHooks() = Res::ColorManagementHooks{};
        Platform::Com::SetInitializeResult(std::nullopt);
        Res::SetResourceXRefReader(nullptr);
    }
    test::ClassicXRefReader m_reader;
    std::vector<std::string> m_steps;
};

const std::vector<std::string> kInitSteps = {
    "locale", "unicode", "font library", "base14 metrics", "crypto", "open file limit",
    "com", "resources", "metadata", "random seed", "stale temporary files"};
const std::vector<std::string> kTerminateSteps = {
    "task queue", "com", "base14 fonts", "font families", "font library",
    "base14 metrics", "glyph names", "resources", "crypto", "metadata"};

} // namespace

TEST_F(FolianSetupTest, InitializeRunsItsStepsOnceAndTerminateUndoesThem) {
    int library_made = 0;
    PDF::Fnt::GetFontServices().init_library = [&](const UString&, Folian::TaskQueueHolder*) {
        ++library_made;
    };
    Folian::Initialize();
    EXPECT_EQ(m_steps, kInitSteps);
    EXPECT_TRUE(Folian::IsInitialized());
    EXPECT_NE(Res::GetResourceDoc(), nullptr);
    EXPECT_EQ(Platform::Com::ActiveCount(), 1);
    EXPECT_TRUE(PDF::CryptoLibrary::IsKnownAlgorithm("DES3"));
    EXPECT_TRUE(PDF::CryptoLibrary::IsKnownAlgorithm("RSA-SHA1-2"));

    m_steps.clear();
    Folian::Initialize();  // already up: nothing runs
    EXPECT_TRUE(m_steps.empty());
    EXPECT_EQ(library_made, 1);

    Folian::GlobalMutex** global = Folian::GetGlobalMutex();
    Folian::Terminate();
    EXPECT_EQ(*global, nullptr);
    EXPECT_EQ(m_steps, kTerminateSteps);
    EXPECT_FALSE(Folian::IsInitialized());
    EXPECT_EQ(Res::GetResourceDoc(), nullptr);
    EXPECT_EQ(Platform::Com::ActiveCount(), 0);
    EXPECT_FALSE(PDF::CryptoLibrary::IsKnownAlgorithm("DES3"));

    // Up again: every step runs again over a new lock.
    m_steps.clear();
    Folian::Initialize();
    EXPECT_EQ(m_steps, kInitSteps);
    EXPECT_TRUE(Folian::IsInitialized());
    EXPECT_NE(*Folian::GetGlobalMutex(), nullptr);
    EXPECT_NE(Res::GetResourceDoc(), nullptr);
    EXPECT_EQ(library_made, 2);
}

TEST_F(FolianSetupTest, TerminateWithoutInitializeKeepsTheLock) {
    Folian::Terminate();
    EXPECT_TRUE(m_steps.empty());
    EXPECT_NE(*Folian::GetGlobalMutex(), nullptr);
}

TEST_F(FolianSetupTest, IsInitializedIsFalseWhileInitializeRuns) {
    std::vector<bool> seen;
    Folian::SetStepObserver([&](const char* step) {
        if (std::string(step) == "metadata" || std::string(step) == "stale temporary files")
            seen.push_back(Folian::IsInitialized());
    });
    Folian::Initialize();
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
    PDF::Fnt::GetFontServices().init_base14_metrics = [] { VQZ_THROW("no metrics"); };
    EXPECT_EQ(Thrown([] { Folian::Initialize(); }).substr(0, 10), "no metrics");
    EXPECT_FALSE(Folian::IsInitialized());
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
    const rlim_t expected = std::min<rlim_t>(2048, before.rlim_max);
    EXPECT_GE(after.rlim_cur, std::min(expected, std::max(before.rlim_cur, expected)));
    EXPECT_LE(after.rlim_cur, after.rlim_max);
}

TEST_F(FolianSetupTest, ColourSettingsGoThroughTheColourHooks) {
    Res::ColorManagementHooks& hooks = Res::GetColorManagementHooks();
    std::vector<int32_t> kinds;
    hooks.set_color_management = [&](int32_t kind) { kinds.push_back(kind); };
    Folian::SetColorManagement(2);
    Folian::SetColorManagement(1);
    Folian::SetColorManagement(0);
    EXPECT_EQ(kinds, std::vector<int32_t>{0});

    // Without an engine the profile setters do nothing, whatever the path.
    const UString missing(std::string("/no/such/profile.icc"));
    EXPECT_EQ(Thrown([&] { Folian::SetDefaultDeviceRGBProfile(missing); }), "");

    bool engine = true;
    std::vector<std::pair<bool, uint64_t>> installed;
    hooks.has_engine = [&] { return engine; };
    hooks.install_default_profile = [&](bool cmyk, Filters::Filter&, uint64_t size) {
        if (size < 128)
            VQZ_THROW("Bad profile");
        installed.emplace_back(cmyk, size);
    };
    test::ScratchDir dir;
    test::WriteFileBytes(dir.Path() + "/good.icc", std::string(300, 'p'));
    test::WriteFileBytes(dir.Path() + "/short.icc", std::string(10, 'p'));

    Folian::Initialize();
    EXPECT_EQ(Thrown([&] { Folian::SetDefaultDeviceCMYKProfile(missing); }),
              "Unable to open file | false | vqz::Folian::SetDefaultDeviceCMYKProfile");
    EXPECT_EQ(Thrown([&] {
                  Folian::SetDefaultDeviceRGBProfile(
                      UString(dir.Path() + "/short.icc"));
              }).substr(0, 11),
              "Bad profile");
    // A relative name is found inside the fallback folder.
    Res::GetPathSettings().SetFallbackPath(UString(dir.Path()));
    Folian::SetDefaultDeviceRGBProfile(UString(std::string("good.icc")));
    Folian::SetDefaultDeviceCMYKProfile(UString(dir.Path() + "/good.icc"));
    EXPECT_EQ(installed, (std::vector<std::pair<bool, uint64_t>>{{false, 300}, {true, 300}}));
}

TEST_F(FolianSetupTest, TemporaryFolderIsAskedForOnce) {
    const UString first = Folian::GetSystemTempPath();
    EXPECT_FALSE(first.IsEmpty());
    EXPECT_EQ(Res::GetTempPath().ToUtf8(), first.ToUtf8());
}
