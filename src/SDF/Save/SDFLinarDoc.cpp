/*
 * Passes a document's saves on to SaveToMemory and SaveToPath and gives failures of linearized
 * ones their own wording. Plain saves go straight through with their exceptions untouched; with
 * e_save_linearized the same call runs inside RunLinearizedSave, which catches what it throws and
 * raises a new error built from the cause. LinO plans the object order without writing and uses
 * the same two messages.
 */
#include "SDF/Save/SDFLinarDoc.h"

#include <cstring>
#include <string>

#include "Common/Exception.h"
#include "Filters/Filter.h"
#include "SDF/DocLockGuard.h"
#include "SDF/SDFDocImpl.h"
#include "SDF/Save/DocumentSave.h"
#include "SDF/Save/LinearizationPlanner.h"
#include "SDF/Save/SaveFlags.h"

namespace vqz {
namespace SDF {

namespace {

constexpr const char* kLinearizationError = "An error occurred during linearization: ";
constexpr const char* kUnknownLinearizationError = "An unknown error occurred during linearization.";

// The cause of a failed save, without the save error's own preamble.
std::string CauseOf(const Common::Exception& e) {
    std::string message = e.GetMessage();
    const size_t prefix = std::strlen(kSaveErrorPrefix);
    // A message shorter than the prefix compares unequal here, so it comes back whole.
    if (message.compare(0, prefix, kSaveErrorPrefix) == 0)
        message.erase(0, prefix);
    return message;
}

// Runs a linearized save, turning its failure into the linearization error.
template <typename Save>
void RunLinearizedSave(Save&& save) {
    std::string message;
    try {
        save();
        return;
    } catch (const Common::Exception& e) {
        message = CauseOf(e);
        // The saving layer's unknown-error text names no cause; emptying it leads to the
        // unknown-error message below, as does an exception of another type.
        if (message == kUnknownSaveError)
            message.clear();
    } catch (...) {
    }
    // Being true, it makes either check below fail, so a failed save always leaves by a throw: the
    // first for an empty message, the second otherwise.
    const bool exception_during_lin = true;
    if (message.empty())
        VQZ_CHECK(!exception_during_lin, "%s", kUnknownLinearizationError);
    VQZ_CHECK(!exception_during_lin, "%s%s", kLinearizationError, message.c_str());
}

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
    RunLinearizedSave([&] { SaveToMemory(GetImpl(), flags, progress, header, out_buf, out_size); });
}

void SDFLinarDoc::Save(const UString& path, uint32_t flags, ProgressMonitor* progress,
                       const char* header) {
    if (!(flags & e_save_linearized)) {
        SaveToPath(GetImpl(), path, flags, progress, header);
        return;
    }
    RunLinearizedSave([&] { SaveToPath(GetImpl(), path, flags, progress, header); });
}

void SDFLinarDoc::LinO() {
    try {
        // Held while the plan is made; unwinding releases it before either handler below runs.
        DocLockGuard lock(GetImpl(), true);
        LinearizationPlanner(GetImpl()).Plan();
    } catch (const Common::Exception& e) {
        VQZ_THROW("%s%s", kLinearizationError, e.GetMessage().c_str());
    } catch (...) {
        VQZ_THROW("%s", kUnknownLinearizationError);
    }
}

} // namespace SDF
} // namespace vqz
