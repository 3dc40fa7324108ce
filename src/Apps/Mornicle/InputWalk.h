// The walk over the input names: files and folders (recursively with the
// subfolders option), the extension rule, and the output folders that
// mirror the input folders.
//
// Paths are bytes (UTF-8 or not); the output folder of a file is
// m_output_folder + the relative path built while walking ("/<folder>" for a
// folder named on the command line, by its mirrored name, nothing for one
// named with a trailing "/"; one more "/<name>" per sub-folder). Each
// folder's entries are taken in the order of their names' bytes.
#pragma once

#include <string>
#include <vector>

#include "Apps/Mornicle/ConverterOptions.h"

namespace imprillo {

// Makes the output folder (when output_folder is not empty) absolute and
// creates it; then resolves and walks every input name in order. Returns
// false, after the message "Failed to create the output directory: ...",
// when the output folder cannot be created (nothing is converted then).
bool ProcessInputs(const std::string& output_folder, const std::vector<std::string>& names,
                   ConverterOptions& options);

// Walks one folder whose files go to m_output_folder + relative_path. With
// the subfolders option the walk goes down the tree, real folders first and
// then the links to folders met on the way, and never enters a folder
// twice: a link to a folder walked already (back up the tree, a loop of
// links) is skipped with a message. A folder that cannot be walked (its path
// is longer than the system takes, it cannot be read) is an error with the
// system's reason, and the walk goes on. A folder that holds no file of the
// extension but has subfolders that are not walked (no subfolders option)
// says so in a warning.
void ProcessDirectory(const std::string& folder, const std::string& relative_path, ConverterOptions& options);

// Converts one file when its extension equals m_extension, letter case
// aside. A file that does not match is skipped silently inside a folder; a
// file named on the command line (`named`) is reported and counts as a
// document not processed. One that matches but is no regular file (a pipe,
// a link to a missing file, a loop of links) is skipped with a warning in a
// folder and is an error when named; one that cannot be looked at is an
// error either way. The output sub-folder of relative_path is created when
// missing; when it cannot be (a file is in its place), the file is not
// converted and the code is 1.
void ProcessFile(const std::string& file, const std::string& relative_path, ConverterOptions& options,
                 bool named = false);

// Opens the file as a PDF document and converts it (ConvertDocument).
// Exceptions from opening the document are passed on.
bool ConvertFile(const std::string& file, const std::string& output_folder, ConverterOptions& options);

} // namespace imprillo
