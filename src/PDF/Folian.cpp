#include "PDF/Folian.h"

#include <sys/resource.h>

#include <algorithm>
#include <clocale>
#include <cstdlib>
#include <ctime>
#include <memory>

#include "CMS/CMSBase.h"
#include "Common/CryptoLibrary.h"
#include "Common/Exception.h"
#include "Common/MetadataToolkit.h"
#include "Common/PathSettings.h"
#include "Common/ProcessLock.h"
#include "Common/UnicodeUtils.h"
#include "Filters/StdFile.h"
#include "FontSupport/FontFamilyRegistry.h"
#include "FontSupport/FontServices.h"
#include "FontSupport/FreeTypeLibrary.h"
#include "FontSupport/FreeTypeLock.h"
#include "PDF/PageIterator.h"
#include "PDF/Resource.h"
#include "PDF/Resources.h"
#include "Platform/ComLayer.h"
#include "SDF/CryptHandler.h"
#include "SDF/DCTFaxRegistration.h"
#include "SDF/DecodeFilterRegistration.h"
#include "SDF/SecurityManager.h"

namespace vqz {
namespace Folian {

namespace {

// Open files the SDK asks the system for (more when the hard limit allows
// none; never more than the hard limit).
constexpr rlim_t kOpenFileLimit = 2048;
// Buffer of the file stream that reads a profile file.
constexpr uint64_t kProfileReadBuffer = 65536;
// Largest read-size hint handed to the engine with a profile file; the file
// size is only a hint, the engine bounds the profile itself.
constexpr uint64_t kProfileSizeHintLimit = 1u << 20;

GlobalMutex* g_global_mutex = nullptr;
bool g_initialized = false;
bool g_initializing = false;
int32_t g_com_result = Platform::Com::kOk;

std::function<void(const char*)>& StepObserver() {
    static std::function<void(const char*)> observer;
    return observer;
}

void Step(const char* name) {
    if (StepObserver())
        StepObserver()(name);
}

template <typename F>
void RunIfSet(const F& hook) {
    if (hook)
        hook();
}

// Raises the soft limit of open files to kOpenFileLimit, or to the hard limit
// when that is lower. Failures leave the limit as it was.
void RaiseOpenFileLimit() {
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0)
        return;
    rlim_t wanted = kOpenFileLimit;
    if (limit.rlim_max != RLIM_INFINITY && limit.rlim_max < wanted)
        wanted = limit.rlim_max;
    if (limit.rlim_cur != RLIM_INFINITY && limit.rlim_cur >= wanted)
        return;
    limit.rlim_cur = wanted;
    setrlimit(RLIMIT_NOFILE, &limit);
}

// Restores the re-entry flag when Initialize leaves, also by an exception.
class ReentryGuard {
public:
    ReentryGuard() : m_saved(g_initializing) { g_initializing = true; }
    ~ReentryGuard() { g_initializing = m_saved; }
    ReentryGuard(const ReentryGuard&) = delete;
    ReentryGuard& operator=(const ReentryGuard&) = delete;

private:
    bool m_saved;
};

// Opens a profile file and measures it; nullptr when it cannot be opened.
std::unique_ptr<Filters::Filter> OpenMeasured(const UString& path, uint64_t& size) {
    try {
        auto file = std::make_unique<Filters::StdFile>(path, Filters::StdFile::e_read_mode,
                                                       kProfileReadBuffer);
        file->Seek(0, Filters::Filter::e_end);
        size = static_cast<uint64_t>(file->Tell());
        file->Seek(0, Filters::Filter::e_begin);
        return file;
    } catch (const Common::Exception&) {
        return nullptr;
    }
}

void SetDefaultDeviceProfile(const UString& path, bool cmyk, const char* function) {
    CMS::CMSBase* engine = PDF::Resource::GetCMS();
    if (!engine)
        return;
    const UString fallback = PDF::Resource::GetFallbackPath();
    auto lock = PDF::Resource::LockResources();
    uint64_t size = 0;
    std::unique_ptr<Filters::Filter> file = OpenMeasured(path, size);
    if (!file)
        file = OpenMeasured(PDF::Resource::JoinPath(fallback, path), size);
    if (!file)
        throw Common::Exception("false", __LINE__, __FILE__, function, "Unable to open file", 0);
    const auto hint = static_cast<uint32_t>(std::min(size, kProfileSizeHintLimit));
    std::unique_ptr<CMS::ColorProfile> prof = engine->CreateProfile(std::move(file), hint);
    VQZ_CHECK(prof.get(), "Bad profile");
    if (cmyk)
        engine->SetDeviceCMYKProfile(std::move(prof));
    else
        engine->SetDeviceRGBProfile(std::move(prof));
}

} // namespace

GlobalMutex** GetGlobalMutex() { return PDF::EnsureProcessMutex(g_global_mutex); }

void SetStepObserver(std::function<void(const char*)> observer) {
    StepObserver() = std::move(observer);
}

void Initialize() {
    std::unique_lock<GlobalMutex> lock(**GetGlobalMutex());
    ReentryGuard reentry;
    if (g_initialized)
        return;

    Step("locale");
    std::setlocale(LC_ALL, "C");

    if (Platform::Com::Failed(g_com_result) && g_com_result != Platform::Com::kChangedMode)
        throw Common::Exception(
            "(FAILED(gl_coInitializeEx) && gl_coInitializeEx != RPC_E_CHANGED_MODE) == false",
            __LINE__, __FILE__, "vqz::Folian::Initialize", "Unable to init COM", 0);

    Step("unicode");
    Uni::InitConversionTables();
    // The decode-chain builder's image decoders (registering again changes
    // nothing).
    SDF::RegisterDCTAndCCITTFaxDecoders();
    Img::RegisterImageDecodeFilters();
    SDF::RegisterCryptDecodeFilter();

    PDF::Fnt::FontServices& fonts = PDF::Fnt::GetFontServices();
    Step("font library");
    // The SDK's task queue (and its thread) is made when work is first
    // queued, not here.
    auto library = std::make_shared<FT::FreeTypeLibrary>(PDF::Resource::GetPersistentCachePath(),
                                                         nullptr);
    library->SetFaceLock(&FT::GetFreeTypeLock());
    FT::SetGlobalFreeTypeLibrary(std::move(library));

    Step("base14 metrics");
    RunIfSet(fonts.init_base14_metrics);

    Step("crypto");
    PDF::CryptoLibrary::Initialize();

    Step("open file limit");
    RaiseOpenFileLimit();

    Step("com");
    g_com_result = Platform::Com::Initialize(Platform::Com::kApartmentThreaded |
                                             Platform::Com::kDisableOle1Dde);

    Step("resources");
    PDF::Resource::InitResources();
    PDF::InstallPageWalk();

    g_initialized = true;

    Step("metadata");
    PDF::MetadataToolkit::Initialize();

    Step("random seed");
    // The C generator serves only non-security uses (identifiers and keys
    // come from the kernel's secure source).
    std::srand(static_cast<unsigned>(std::time(nullptr)));
    // The temporary files left by ended processes are removed when this
    // process first makes one (SDF::RemoveStaleTempFilesOnce), not here: most
    // runs never need one.
}

void Terminate() {
    std::unique_lock<GlobalMutex> lock(**GetGlobalMutex());
    if (!g_initialized)
        return;

    Step("task queue");
    ReleaseTaskQueue(true);

    Step("com");
    if (g_com_result != Platform::Com::kChangedMode && !Platform::Com::Failed(g_com_result))
        Platform::Com::Uninitialize();

    Step("security handlers");
    SDF::SecurityManager::DestroyInstance();

    PDF::Fnt::FontServices& fonts = PDF::Fnt::GetFontServices();
    Step("base14 fonts");
    ClearBase14Fonts();
    Step("font families");
    PDF::FontFamilyRegistry::Instance().ClearFamilies();
    Step("font library");
    FT::SetGlobalFreeTypeLibrary(nullptr);
    Step("base14 metrics");
    RunIfSet(fonts.free_base14_metrics);
    Step("glyph names");
    RunIfSet(fonts.clear_glyph_name_maps);

    Step("resources");
    PDF::Resource::ReleaseResources();

    Step("crypto");
    PDF::CryptoLibrary::Release();

    Step("metadata");
    PDF::MetadataToolkit::Terminate();

    g_initialized = false;

    // The lock goes last.
    PDF::DeleteHeldProcessMutex(lock, g_global_mutex);
}

bool IsInitialized() {
    std::unique_lock<GlobalMutex> lock(**GetGlobalMutex());
    return g_initialized && !g_initializing;
}

UString GetPersistentCachePath() { return PDF::Resource::GetPersistentCachePath(); }

void SetColorManagement(int32_t type) {
    if (type != 0)
        return;
    PDF::Resource::SetColorManagement(0);
}

void SetDefaultDeviceRGBProfile(const UString& path) {
    SetDefaultDeviceProfile(path, false, "vqz::Folian::SetDefaultDeviceRGBProfile");
}

void SetDefaultDeviceCMYKProfile(const UString& path) {
    SetDefaultDeviceProfile(path, true, "vqz::Folian::SetDefaultDeviceCMYKProfile");
}

void ClearBase14Fonts() { RunIfSet(PDF::Fnt::GetFontServices().clear_base14_fonts); }

} // namespace Folian
} // namespace vqz
