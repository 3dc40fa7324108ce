#include "SDF/Save/SDFLinarDoc.h"

#include "Common/Exception.h"
#include "Filters/Filter.h"
#include "SDF/Save/DocumentSave.h"
#include "SDF/Save/SaveFlags.h"

namespace vqz {
namespace SDF {

namespace {

constexpr const char* kLinearizationError = "An error occurred during linearization: ";
constexpr const char* kNotSupported = "Saving linearized files is not supported yet";

} // namespace

SDFLinarDoc::SDFLinarDoc() { InstallDocSaver(); }

SDFLinarDoc::SDFLinarDoc(std::unique_ptr<Filters::Filter> input, bool check_root)
    : SDFDoc(std::move(input), check_root) {
    InstallDocSaver();
}

SDFLinarDoc::~SDFLinarDoc() = default;

void SDFLinarDoc::Save(const uint8_t*& out_buf, size_t& out_size, uint32_t flags,
                       ProgressMonitor* progress, const char* header) {
    if (!(flags & e_save_linearized)) {
        SaveToMemory(GetImpl(), flags, progress, header, out_buf, out_size);
        return;
    }
    const bool exception_during_lin = true;
    VQZ_CHECK(!exception_during_lin, "%s%s", kLinearizationError, kNotSupported);
}

void SDFLinarDoc::Save(const UString& path, uint32_t flags, ProgressMonitor* progress,
                       const char* header) {
    if (!(flags & e_save_linearized)) {
        SaveToPath(GetImpl(), path, flags, progress, header);
        return;
    }
    const bool exception_during_lin = true;
    VQZ_CHECK(!exception_during_lin, "%s%s", kLinearizationError, kNotSupported);
}

void SDFLinarDoc::LinO() { VQZ_THROW("%s%s", kLinearizationError, kNotSupported); }

} // namespace SDF
} // namespace vqz
