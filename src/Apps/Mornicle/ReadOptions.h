// Copies the options that the table does not bind into ConverterOptions.
#pragma once

#include <string>

#include <boost/program_options/variables_map.hpp>

#include "Apps/Mornicle/ConverterOptions.h"

namespace imprillo {

// output, subfolders, pass, extension (normalised), prefix and the switches noprompt,
// printmode, transparent_page, noannots, nosmooth, multipage, gray, mono,
// cmyk and dither. output_folder receives the `output` value (unchanged when
// the option is absent). Switches become true when given and false when not.
// The options given are echoed by OptionTable::EchoGiven.
// The extension rule's form of an `extension` value: lower case, with its
// leading dot (".PDF", "PDF" and "pdf" all give ".pdf"); empty stays empty.
std::string NormalizeExtension(const std::string& value);

// Lower-cases "A"-"Z" only, as the C locale's tolower does.
std::string LowerAscii(std::string s);

void ReadOptions(std::string& output_folder, const boost::program_options::variables_map& values,
                 ConverterOptions& options);

} // namespace imprillo
