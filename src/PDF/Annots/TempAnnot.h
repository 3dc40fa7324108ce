// Copies of annotations in a scratch document, where appearances can be
// generated without touching the document being rendered.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "PDF/Annots/Annot.h"

namespace vqz {
namespace PDF {

class PDFDoc;

namespace Annots {

// Bytes of generated appearances that wait in memory before they go to a
// scratch document's temporary file together.
inline constexpr uint64_t kScratchWriteBehind = 256 * 1024;

// A new empty document to hold such copies. The appearances generated in it
// are only drawn, never saved, so their content is kept uncompressed, and
// they reach its temporary file kScratchWriteBehind bytes at a time.
std::unique_ptr<PDFDoc> CreateScratchDoc();

// Once per process for each folder and reason: when the temporary folder
// cannot take the data of the appearances generated in `scratch` (so that
// they are kept in memory), the warning that says so, naming the folder
// and the system's reason; otherwise empty.
std::string TakeScratchMemoryWarning(PDFDoc& scratch);

// Copies the annotation and what it refers to into `tmpdoc`, leaving behind
// what PageVisitor skips (pages, /Parent, other annotations, streams, deep
// objects; references to them are dropped from the copy), and returns the
// copy. A widget's copy also gets what its form holds outside the widget:
// the form's /DR, /DA and /Q on the scratch document's /AcroForm, and the
// entries its field ancestors hand down (/FT, /Ff, /V, /DV, /DA, /Q, /Opt,
// /MaxLen, /T, /DR) on new /Parent dictionaries. The source document is
// not changed. A null `tmpdoc` throws "Unable to create temprorary
// annotation, missing temproary doc target."; errors of the import
// propagate (the scratch document may then hold part of a copy).
Annot CreateTempAnnot(PDFDoc* tmpdoc, const Annot& annot);

} // namespace Annots
} // namespace PDF
} // namespace vqz
