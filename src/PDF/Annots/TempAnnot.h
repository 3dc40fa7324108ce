// Copies of annotations in a scratch document, where appearances can be
// generated without touching the document being rendered.
#pragma once

#include "PDF/Annots/Annot.h"

namespace vqz {
namespace PDF {

class PDFDoc;

namespace Annots {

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
