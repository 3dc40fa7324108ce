// The PDF/X conformance text of a document's information dictionary, and
// the text of a PDF string object.
#pragma once

#include "Common/UString.h"

namespace vqz {
namespace SDF {
class Obj;
} // namespace SDF

namespace PDF {

// The trailer's /Info /GTS_PDFXConformance object, or null when the trailer
// has no /Info or /Info lacks the key.
SDF::Obj* FindPDFXConformance(SDF::Obj* trailer);
// Its text when it is a string; empty otherwise.
UString GetPDFXConformance(SDF::Obj* trailer);
// The text of a string object decoded as a PDF text string; empty for null
// and for every other kind of object.
UString ObjToUString(SDF::Obj* obj);

} // namespace PDF
} // namespace vqz
