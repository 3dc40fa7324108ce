// Converts one opened document: authorisation, set-up of the drawing object
// from the options, page selection, output naming, and one image file per
// selected page or one multi-page TIFF file for the whole selection.
//
// Every problem is reported through the options' callback and recorded in
// m_result; conversion goes on with the next page where it can. Image files
// are written under a temporary name and renamed into place when complete,
// so no empty or partial file is left behind, and an output file never
// replaces the input file.
#pragma once

#include <string>

#include "Apps/Mornicle/ConverterOptions.h"

namespace vqz {
namespace PDF {
class PDFDoc;
}
} // namespace vqz

namespace imprillo {

// True when the page loop ran to its end (pages may still have failed: see
// m_result); false when the document was refused or aborted.
bool ConvertDocument(vqz::PDF::PDFDoc& document, const std::string& file, const std::string& output_folder,
                     ConverterOptions& options);

} // namespace imprillo
