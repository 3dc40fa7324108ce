// The converter's command-line options: the table, the parsed values, and the
// help and version texts.
//
// The table binds most options to fields of ConverterOptions; notifying the
// parsed values writes the given values or the defaults into those fields.
// Options that are not bound are read from the variables map by ReadOptions.
#pragma once

#include <string>

#include <boost/program_options.hpp>

#include "Apps/Mornicle/ConverterOptions.h"

namespace imprillo {

class OptionTable {
public:
    // Declares every option, bound to the fields of options (which must
    // outlive the table).
    explicit OptionTable(ConverterOptions& options);

    // Parses argv (argument 0 is the program path) into the variables map
    // and notifies it. Throws the option library's exceptions (an unknown
    // option, a missing value, a value of the wrong type...).
    void Parse(int argc, const char* const* argv);

    const boost::program_options::variables_map& Values() const { return m_values; }
    bool Has(const char* name) const { return m_values.count(name) > 0; }

    // "Usage: ...", the options as the library lays them out under the
    // caption "OPTIONS", and the examples.
    std::string HelpText() const;

    // At verbosity 2, names every option given on the command line (the
    // input names aside) with its value, in the order of the table:
    // "'name' parameter: value\n", "true" for a switch, the password
    // masked.
    void EchoGiven(const ConverterOptions& options) const;

private:
    boost::program_options::options_description m_main;
    boost::program_options::options_description m_extra;
    boost::program_options::options_description m_parsed;
    boost::program_options::options_description m_printed;
    boost::program_options::positional_options_description m_positional;
    boost::program_options::variables_map m_values;
};

// The program's name, version and notice, ending with an empty line.
std::string VersionText();

} // namespace imprillo
