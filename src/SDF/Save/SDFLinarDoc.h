// The low-level document class every PDF document is held in: an SDFDoc
// whose saves are those of the saving layer (SaveToMemory, SaveToPath),
// which also writes linearized files (flag e_save_linearized, see
// LinearizedWriter), laid out for fast display of the first page. A
// linearized save that fails raises "An error occurred during linearization: "
// and its cause (or "An unknown error occurred during linearization.") and
// leaves the document as a failed save does.
//
// Making one installs the saving layer's saver behind DocImpl::Save, so that
// plain SDFDoc handles save the same way.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "SDF/SDFDoc.h"

namespace vqz {
namespace SDF {

class SDFLinarDoc : public SDFDoc {
public:
    // A new empty document.
    SDFLinarDoc();
    // Opens a document over `input` (see SDFDoc).
    SDFLinarDoc(std::unique_ptr<Filters::Filter> input, bool check_root);
    ~SDFLinarDoc() override;

    using SDFDoc::Save;
    void Save(const uint8_t*& out_buf, size_t& out_size, uint32_t flags, ProgressMonitor* progress,
              const char* header = nullptr) override;
    void Save(const UString& path, uint32_t flags, ProgressMonitor* progress,
              const char* header = nullptr) override;
    // Plans the order of objects for a linearized file (LinearizationPlanner),
    // which pushes inherited page attributes down to the pages.
    void LinO() override;
};

} // namespace SDF
} // namespace vqz
