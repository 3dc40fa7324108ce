// Checks of the option values made once per run, before any folder or file
// is created: values that would make the whole run wrong are refused there
// (code 1) instead of being reported again for every document, and values
// that the conversion replaces or cannot honour are named once, with what
// is used instead.
#pragma once

#include <boost/program_options/variables_map.hpp>

#include "Apps/Mornicle/ConverterOptions.h"

namespace imprillo {

// Refuses, with an error, an unknown output format, a prefix that is not a
// plain file name (a path separator, "." or ".."), a clip that is not four
// numbers around an area, a resolution that is not a finite number, and
// size limits below 1: returns e_result_usage
// then. An illegal overprint value ends the run at verbosity 2 (returns
// e_result_init), as before any document is converted.
// Warns (verbosity 1 and above) about values that are replaced: an illegal
// rotation, box or overprint value, a JPEG quality outside 10..100,
// --digits outside 1..9, --gamma outside (0, 4), --dpi below 1, sizes of
// 0 or less, page-list tokens read only in part; and about options the
// output format cannot honour (--cmyk, --mono, --transparent_page,
// --multipage, --dither). Returns 0 when the run goes on.
int CheckOptions(ConverterOptions& options, const boost::program_options::variables_map& values);

// A --verb value outside 0..2 is named with the value used instead (the
// nearest one), whatever the verbosity, and replaced by it. Made first, as
// every message depends on it.
void CheckVerbosity(ConverterOptions& options);

} // namespace imprillo
