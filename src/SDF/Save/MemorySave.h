// Saving a document into memory: the document writes itself into a buffer it
// keeps and reads from that buffer afterwards, so that what it holds and what
// was written stay one. An incremental update copies the input's bytes first
// and appends the update.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vqz {
namespace SDF {

class DocImpl;
class ProgressMonitor;

// The flags with e_save_incremental cleared when an update cannot be
// appended: the security settings changed, encryption is being removed, the
// document was made empty rather than read, it has no input, or a linearized
// file is asked for.
uint32_t EligibleSaveFlags(DocImpl& doc, uint32_t flags);

// Writes the document (flags as in SaveFlags) and returns the start and size
// of what was written; with e_save_incremental and e_save_update_only, only
// the appended update. The buffer belongs to the document and stays valid
// until it is saved again, reattached or destroyed. On failure the document
// reads from its old input as before.
void SaveToMemory(DocImpl& doc, uint32_t flags, ProgressMonitor* progress, const char* header,
                  const uint8_t*& out_buf, size_t& out_size);

} // namespace SDF
} // namespace vqz
