/*
 * Keeps one process-wide resource document and answers font and CMap lookups from it. A lookup
 * takes the resources lock, opens the document over the built-in bytes if none is open, then finds
 * its entry through a dictionary in the trailer. These steps take the same lock again while it is
 * held, which works because the mutex is recursive. Release drops the document and the other
 * shared resources, after which a later lookup opens it afresh.
 */
#include "PDF/Resources.h"

#include <vector>

#include "CMS/DefaultProfiles.h"
#include "Common/Exception.h"
#include "Common/PathSettings.h"
#include "Common/ResourceData.h"
#include "Filters/ExtBufInputFilter.h"
#include "PDF/Resource.h"
#include "SDF/Name.h"
#include "SDF/Obj.h"

namespace vqz {
namespace PDF {
namespace Resource {

namespace ResImpl {
// The resource document, null until opened.
std::unique_ptr<SDF::SDFDoc> gl_folian_resources;
} // namespace ResImpl

namespace {

SDF::XRefReader* g_xref_reader = nullptr;

std::unique_ptr<Filters::Filter> OverBuiltIn(const unsigned char* bytes, std::size_t size) {
    return std::make_unique<Filters::ExtBufInputFilter>(bytes, size);
}

// Releases registered by higher layers (guarded by the resources lock).
std::vector<void (*)()>& ReleaseHooks() {
    static std::vector<void (*)()> hooks;
    return hooks;
}

// The trailer dictionary of the open resource document; `key` is required.
SDF::Obj* TrailerEntry(SDF::Names::NameId key) {
    SDF::Obj* trailer = ResImpl::gl_folian_resources->GetImpl().GetTrailer();
    VQZ_CHECK(trailer, "The resource document has no trailer");
    return trailer->Get(SDF::Name(key))->second;
}

} // namespace

void RegisterRelease(void (*release)()) {
    auto lock = LockResources();
    ReleaseHooks().push_back(release);
}

void InitResources() {
    auto lock = LockResources();
    GetPathSettings();
    UpdateCMS();
}

void ReleaseResources() {
    // The resources lock is itself deleted at the end, so a separate mutex that outlives it keeps
    // two releases from overlapping.
    static std::mutex release_mutex;
    std::lock_guard<std::mutex> release_guard(release_mutex);
    auto lock = LockResources();
    ReleaseCMS();
    ResImpl::gl_folian_resources.reset();
    ReleasePathSettings();
    // The list is emptied before the hooks run, so each registration runs once, and a hook
    // registered during the loop waits for the next release.
    std::vector<void (*)()> releases;
    releases.swap(ReleaseHooks());
    for (auto release : releases)
        release();
    // The lock goes last.
    DeleteHeldResourcesLock(lock);
}

void OpenResources() {
    auto lock = LockResources();
    if (ResImpl::gl_folian_resources)
        return;
    // The resources folder is a setting of its own, but the document always
    // comes from the program's own copy.
    OpenResourceDoc(OverBuiltIn(kResourceDoc, kResourceDocSize));
}

void OpenResourceDoc(std::unique_ptr<Filters::Filter> input) {
    auto lock = LockResources();
    // The old document goes first, so if opening throws, none is open, and objects taken from the
    // old one are no longer valid.
    ResImpl::gl_folian_resources.reset();
    if (!g_xref_reader) {
        ResImpl::gl_folian_resources = std::make_unique<SDF::SDFDoc>(std::move(input), false);
        return;
    }
    // The new document is published only after Parse returns; an exception on the way destroys it
    // and leaves the global null.
    auto doc = std::make_unique<SDF::SDFDoc>();
    SDF::DocImpl& impl = doc->GetImpl();
    impl.GetXRef().Clear();
    impl.ReOpen(std::move(input));
    g_xref_reader->Parse(impl);
    ResImpl::gl_folian_resources = std::move(doc);
}

SDF::SDFDoc* GetResourceDoc() { return ResImpl::gl_folian_resources.get(); }

// Takes effect at the next opening; a document that is already open is not parsed again.
void SetResourceXRefReader(SDF::XRefReader* reader) {
    auto lock = LockResources();
    g_xref_reader = reader;
}

namespace {

// Opens the document when needed; any failure becomes the one error callers
// report.
void OpenOnDemand(const char* function) {
    // The SDK exception is swallowed because the null check below turns the failure into the
    // common error; exceptions of other types pass through.
    if (!ResImpl::gl_folian_resources) {
        try {
            OpenResources();
        } catch (const Common::Exception&) {
        }
    }
    if (!ResImpl::gl_folian_resources)
        throw Common::Exception("ResImpl::gl_folian_resources", __LINE__, __FILE__, function,
                                "Cannot find or load Folian resources", 0);
}

} // namespace

SDF::Obj* GetBase14FontDict(const char* name) {
    auto lock = LockResources();
    OpenOnDemand("vqz::PDF::Resource::GetBase14Font");
    // FindObj gives null for an unknown font name, whereas the Get used for the trailer key treats
    // a missing key as an error.
    return TrailerEntry(SDF::Names::e_F)->FindObj(SDF::Name(name));
}

bool IsRecognizedCMap(const char* name) {
    auto lock = LockResources();
    OpenOnDemand("vqz::PDF::Resource::IsRecognizedCMap");
    SDF::Obj* cmaps = TrailerEntry(SDF::Names::e_C);
    return cmaps->Find(SDF::Name(name)) != cmaps->DictEnd();
}

std::unique_ptr<Filters::Filter> GetCMapStream(const char* name) {
    auto lock = LockResources();
    // Unlike the other lookups, this one does not use OpenOnDemand, since a failed opening must
    // give null here instead of an exception.
    if (!ResImpl::gl_folian_resources) {
        try {
            OpenResources();
        } catch (const Common::Exception&) {
            return nullptr;
        }
    }
    SDF::Obj* stream = TrailerEntry(SDF::Names::e_C)->Get(SDF::Name(name))->second;
    return stream->GetDecodedStream();
}

std::unique_ptr<Filters::Filter> GetDefaultRGBProfile() { return CMS::OpenBuiltInRGBProfile(); }

std::unique_ptr<Filters::Filter> GetDefaultCMYKProfile() { return CMS::OpenBuiltInCMYKProfile(); }

void GetDefaultCMYKProfile(std::unique_ptr<Filters::Filter>& out) { out = GetDefaultCMYKProfile(); }

std::unique_ptr<Filters::Filter> GetIdentityCMapStream() {
    return OverBuiltIn(kIdentityCMap, kIdentityCMapSize);
}

} // namespace Resource
} // namespace PDF
} // namespace vqz
