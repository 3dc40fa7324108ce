/*
 * Moves parsed command-line values into ConverterOptions. Text values share one local string,
 * which ReadString leaves untouched for a missing option, so each assignment depends on its
 * result. The plain switches come from a table and are overwritten on each call.
 */
#include "Apps/Mornicle/ReadOptions.h"

namespace imprillo {

namespace po = boost::program_options;

namespace {

// Returns false, with out unchanged, when the option is absent or empty; a stored type other than
// std::string makes as() throw.
bool ReadString(const po::variables_map& values, const char* name, std::string& out)
{
    auto it = values.find(name);
    if (it == values.end() || it->second.empty())
        return false;
    out = it->second.as<std::string>();
    return true;
}

} // namespace

std::string NormalizeExtension(const std::string& value)
{
    std::string ext = LowerAscii(value);
    // The empty check guards ext[0] and keeps an empty value from turning into a lone dot.
    if (!ext.empty() && ext[0] != '.')
        ext.insert(ext.begin(), '.');
    return ext;
}

std::string LowerAscii(std::string s)
{
    for (char& c : s)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return s;
}

void ReadOptions(std::string& output_folder, const po::variables_map& values, ConverterOptions& options)
{
    std::string value;
    if (ReadString(values, "output", value))
        output_folder = value;
    // Unlike the switches below, absence leaves the caller's value in place.
    if (values.count("subfolders"))
        options.m_subfolders = true;
    if (ReadString(values, "pass", value)) {
        // Comes before the assignment, which may reallocate and free the old buffer with its bytes
        // still in it.
        WipeString(options.m_password);
        options.m_password = value;
        WipeString(value);
    }
    if (ReadString(values, "extension", value))
        options.m_extension = NormalizeExtension(value);
    if (ReadString(values, "prefix", value))
        options.m_prefix = value;

    const struct {
        const char* name;
        bool ConverterOptions::*field;
    } switches[] = {
        {"noprompt", &ConverterOptions::m_noprompt},
        {"printmode", &ConverterOptions::m_printmode},
        {"transparent_page", &ConverterOptions::m_transparent_page},
        {"noannots", &ConverterOptions::m_noannots},
        {"nosmooth", &ConverterOptions::m_nosmooth},
        {"multipage", &ConverterOptions::m_multipage},
        {"gray", &ConverterOptions::m_gray},
        {"mono", &ConverterOptions::m_mono},
        {"cmyk", &ConverterOptions::m_cmyk},
        {"dither", &ConverterOptions::m_dither},
    };
    // Presence alone decides: count looks up the name, not a stored value.
    for (const auto& s : switches)
        options.*s.field = values.count(s.name) > 0;
}

} // namespace imprillo
