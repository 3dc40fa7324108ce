// Checks of the option values made once per run, before any folder or file
// is created: values that would make the whole run wrong are refused there
// (code 1) instead of being reported again for every document.
#pragma once

#include "Apps/Mornicle/ConverterOptions.h"

namespace imprillo {

// Refuses, with a message, an unknown output format, a prefix that is not a
// plain file name (a path separator, "." or ".."), a clip that is not four
// numbers around an area, and size limits below 1; returns
// e_result_usage then, else 0. Also says what --cmyk does where the output
// cannot be CMYK (formats other than TIFF, grey and 1-bit output).
int CheckOptions(ConverterOptions& options);

} // namespace imprillo
