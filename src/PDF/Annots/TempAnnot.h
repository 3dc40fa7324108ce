// Copies of annotations in a scratch document, where appearances can be
// generated without touching the document being rendered.
#pragma once

namespace vqz {
namespace SDF {
class Obj;
} // namespace SDF

namespace PDF {

class PDFDoc;

namespace Annots {

// Copies the annotation dictionary and the objects it refers to into
// `target` (without following /Parent and without copying the page /P) and
// returns the copy, a dictionary of `target`. A null target throws "Unable to
// create temprorary annotation, missing temproary doc target.".
SDF::Obj* CreateTempAnnot(PDFDoc* target, SDF::Obj* annot);

} // namespace Annots
} // namespace PDF
} // namespace vqz
