// Saving belongs to the layer above the object layer (SDF/Save). The
// document's own save operations reach it through the saver that layer
// installs; without one they raise "Saving a document is not supported
// here: the saving layer is not set up".
#pragma once

#include <cstddef>
#include <cstdint>

#include "Common/UString.h"

namespace vqz {
namespace SDF {

class DocImpl;
class ProgressMonitor;

class DocSaver {
public:
    virtual ~DocSaver() = default;
    // Saves into memory owned by the document; see SDFDoc::Save.
    virtual void Save(DocImpl& doc, const uint8_t*& out_buf, size_t& out_size, uint32_t flags,
                      ProgressMonitor* progress, const char* header) = 0;
    // Saves to a file.
    virtual void Save(DocImpl& doc, const UString& path, uint32_t flags, ProgressMonitor* progress,
                      const char* header) = 0;
};

// Installs the process-wide saver (not owned; it must outlive every save).
void SetDocSaver(DocSaver* saver);
// The installed saver, or null.
DocSaver* GetDocSaver();

} // namespace SDF
} // namespace vqz
