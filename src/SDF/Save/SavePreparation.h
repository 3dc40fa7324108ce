// The steps every save takes before it writes objects, and the copy of an
// unchanged document.
#pragma once

namespace vqz {
namespace Filters {
class Filter;
}
namespace SDF {

class DocImpl;
class Obj;
class ProgressMonitor;

// The catalog, or null when the trailer has no /Root dictionary.
Obj* FindCatalog(Obj& trailer);

// Runs FinalizeFonts (which removes the SDK's private keys); gives the
// trailer of an unencrypted document without /ID one of two equal 16-byte
// identifiers; removes /Rights from the catalog's /ViewerPreferences and /UR3
// from its /Perms (both sign a file as it was, which no longer holds); has
// the write security handler fill the encryption dictionary, or, without a
// handler, removes /Encrypt; and sets the progress range to one step per
// cross-reference entry. Returns the encryption dictionary to write, or null.
Obj* PrepareForSave(DocImpl& doc, ProgressMonitor* progress);

// Copies the document's whole input into `output` and flushes the output and
// every filter behind it.
void CopyOriginalFile(DocImpl& doc, Filters::Filter& output);

} // namespace SDF
} // namespace vqz
