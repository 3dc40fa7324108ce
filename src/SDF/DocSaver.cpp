/*
 * Both DocImpl::Save overloads forward to one process-wide saver held in an atomic pointer, which
 * must be installed before the first save.
 */
#include "SDF/DocSaver.h"

#include <atomic>

#include "Common/Exception.h"
#include "SDF/SDFDocImpl.h"

namespace vqz {
namespace SDF {

namespace {

std::atomic<DocSaver*> g_saver{nullptr};

DocSaver& InstalledSaver() {
    DocSaver* saver = g_saver.load(std::memory_order_acquire);
    // Raised before any output argument is touched.
    VQZ_CHECK(saver != nullptr,
              "Saving a document is not supported here: the saving layer is not set up");
    return *saver;
}

} // namespace

// The release store pairs with the acquire loads: a thread that sees the pointer also sees what
// was written to the saver before it was installed.
void SetDocSaver(DocSaver* saver) { g_saver.store(saver, std::memory_order_release); }

DocSaver* GetDocSaver() { return g_saver.load(std::memory_order_acquire); }

void DocImpl::Save(const uint8_t*& out_buf, size_t& out_size, uint32_t flags,
                   ProgressMonitor* progress, const char* header) {
    InstalledSaver().Save(*this, out_buf, out_size, flags, progress, header);
}

void DocImpl::Save(const UString& path, uint32_t flags, ProgressMonitor* progress,
                   const char* header) {
    InstalledSaver().Save(*this, path, flags, progress, header);
}

} // namespace SDF
} // namespace vqz
