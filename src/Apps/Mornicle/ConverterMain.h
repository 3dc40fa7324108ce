// The converter's main routine and the services it shares with the rest of
// the converter.
//
// Result of ConverterMain (the process's exit status):
//   0  help or version printed, or every selected page of every document
//      written;
//   1  a command-line error (unknown option, missing or wrong value, unknown
//      output format), or an output sub-folder that could not be created;
//   2  SDK set-up failed, or an illegal overprint value ended the run (at
//      verbosity 2);
//   3  an output file or folder could not be created, or was written for an
//      earlier document of the run;
//   4  a document could not be found, opened or processed (also a named
//      input that is not a regular file);
//   5  a document was not opened for lack of a valid password;
//   6  a page was not converted (also a selected page that does not exist),
//      or writing a multi-page TIFF file failed.
// When several things failed, the last failure's code is returned.
#pragma once

#include <string>

#include "Apps/Mornicle/ConverterOptions.h"

namespace imprillo {

// argv holds UTF-8 arguments, argv[0] the program path. exe_folder is the
// executable's folder (null when unknown); a "config.xml" there is loaded
// when no config option is given. The caller terminates the SDK afterwards.
int ConverterMain(int argc, const char* const* argv, ConverterOptions& options, const std::string* exe_folder);

// Initialises the SDK once per process (later calls return true at once,
// also after a failed first attempt: false is returned only by the first).
bool InitializeLibrary(ConverterOptions& options);

// The parent folder of a path (the path without its last element).
std::string GetParentFolder(const std::string& path);

// The rasterizer's error-report procedure (and any SDK report procedure of
// the same shape): an element that could not be drawn leaves the page
// written, so the text goes to the ConverterOptions passed as data as a
// warning about the file and page being converted (m_subject).
void ForwardErrorToCallback(const char* text, void* options);

} // namespace imprillo
