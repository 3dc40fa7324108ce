#include "PDF/Resource.h"

#include <atomic>
#include <memory>

#include "CMS/CMSBase.h"
#include "PDF/ResourcesLock.h"

namespace vqz {
namespace PDF {
namespace Resource {

namespace {

// Engine kind: 0 Little CMS, 1 platform colour system, anything else none.
constexpr int kNoEngine = 2;
std::atomic<int> g_cms_kind{kNoEngine};
// The engine of the current kind; owned here, read without the lock.
std::atomic<CMS::CMSBase*> g_cms{nullptr};

} // namespace

void UpdateCMS() {
    const int kind = g_cms_kind.load();
    if (CMS::CMSBase* engine = g_cms.load()) {
        if (engine->GetEngineType() == kind) return;
        g_cms.store(nullptr);
        delete engine;
    }
    // The default transforms are made on first use: a page that converts
    // between no two device models never pays for one.
    g_cms.store(CMS::CreateCMS(kind).release());
}

CMS::CMSBase* GetCMS() {
    CMS::CMSBase* engine = g_cms.load();
    if (engine || g_cms_kind.load() == kNoEngine) return engine;
    auto lock = LockResources();
    UpdateCMS();
    return g_cms.load();
}

void SetColorManagement(int kind) {
    auto lock = LockResources();
    g_cms_kind.store(kind);
    UpdateCMS();
}

void ReleaseCMS() {
    auto lock = LockResources();
    delete g_cms.exchange(nullptr);
}

} // namespace Resource
} // namespace PDF
} // namespace vqz
