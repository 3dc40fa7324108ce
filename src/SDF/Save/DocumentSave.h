// Saving a document to a file or into memory: the outer shell around the body
// writer (DocWriter). It decides whether an update can be appended, chooses
// where the bytes go, signs the pending signatures once the output is
// complete, and reattaches the document to what was written, so that the
// document afterwards reads from the saved result.
//
// A save to a path writes a new file in the target's folder and renames it
// over the target when it is complete (SaveLock); an incremental update
// copies the bytes the document was read from into the new file first. A
// memory save writes into a buffer that the document keeps as its input.
//
// While a save runs, the document is locked against other threads (its
// document lock, exclusively, and the lock of its object table). A save that
// fails leaves the document reading its old input as before, and the target
// file as it was. Every failure is raised as one SDK exception whose message
// starts with kSaveErrorPrefix and goes on with the cause.
#pragma once

#include <cstddef>
#include <cstdint>

#include "Common/UString.h"

namespace vqz {
namespace SDF {

class DocImpl;
class ProgressMonitor;

inline constexpr const char* kSaveErrorPrefix =
    "An error occurred while trying to save the file.\n\tThe file might be locked, corrupt, or "
    "unavailable.\nDetailed error:\n\t";
inline constexpr const char* kUnknownSaveError =
    "An unknown exception encountered during the file save.";

// The flags with e_save_incremental cleared when an update cannot be
// appended: the security settings changed, encryption is being removed, the
// document was made empty rather than read, it has no input, a linearized
// file is asked for, or its input cannot take an update whose offsets
// readers would find: its cross-reference data was rebuilt (the update's
// /Prev would lead to the broken section) or bytes come before its header
// (readers count offsets from the header).
uint32_t EligibleSaveFlags(DocImpl& doc, uint32_t flags);

// Writes the document (flags as in SaveFlags) into memory and returns the
// start and size of what was written; with e_save_incremental and
// e_save_update_only, only the appended update. The buffer belongs to the
// document and stays valid until it is saved again, reattached or destroyed.
void SaveToMemory(DocImpl& doc, uint32_t flags, ProgressMonitor* progress, const char* header,
                  const uint8_t*& out_buf, size_t& out_size);

// Writes the document to `path` (the document's own file or another one).
// Afterwards the document reads from that file and carries its name.
void SaveToPath(DocImpl& doc, const UString& path, uint32_t flags, ProgressMonitor* progress,
                const char* header);

// Makes the two saves above the ones behind DocImpl::Save (SDF/DocSaver.h).
void InstallDocSaver();

} // namespace SDF
} // namespace vqz
