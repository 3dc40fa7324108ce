#include "Apps/Mornicle/OutputRegistry.h"

#include <sys/stat.h>

#include <filesystem>
#include <utility>
#include <vector>

#include "Apps/Mornicle/OutputNaming.h"
#include "Apps/Mornicle/StagedOutputFile.h"

namespace imprillo {

namespace {

namespace fs = std::filesystem;

std::string Folder(const std::string& file)
{
    return fs::path(file).parent_path().string();
}

bool NamedFolder(const OutputSource& source)
{
    std::error_code ec;
    return fs::is_directory(fs::path(source.named), ec);
}

// Whether the named input is a folder whose files are written into the
// output folder itself because of how it was named: with a trailing "/"
// ("docs/") or a last element "." ("docs/.").
bool NamedIntoOutputFolder(const OutputSource& source)
{
    return (NamedWithTrailingSlash(source.named) || NamedWithTrailingDot(source.named)) && NamedFolder(source);
}

// The folder below the output folder that the source's named input would go
// to if it were named without a trailing "/" or "/.": its mirrored name for
// a folder, none for a file.
std::string TopWithoutSlash(const OutputSource& source)
{
    return NamedFolder(source) ? MirroredFolderName(WithoutTrailingSlashOrDot(source.named)) : std::string();
}

// How to keep both when a folder's name sends its files into the output
// folder itself; empty when renaming would not help.
std::string SlashAdvice(const OutputSource& earlier, const OutputSource& later)
{
    std::vector<std::string> named;
    bool slash = false;
    bool dot = false;
    for (const std::string& name : {earlier.named, later.named}) {
        const OutputSource source{name, name};
        // A name that keeps going into the output folder itself without
        // its "/" or "/." (".", "/") is no way out.
        if (!NamedIntoOutputFolder(source) || TopWithoutSlash(source).empty() ||
            (!named.empty() && named[0] == name))
            continue;
        named.push_back(name);
        (NamedWithTrailingSlash(name) ? slash : dot) = true;
    }
    if (named.empty())
        return {};
    std::string as_typed;
    std::string without;
    for (const std::string& name : named) {
        as_typed += (as_typed.empty() ? "" : " and ") + name;
        without += (without.empty() ? "" : " ") + WithoutTrailingSlashOrDot(name);
    }
    const char* how = slash && dot ? "a trailing slash or a last element \".\"" : slash ? "a trailing slash"
                                                                                     : "a last element \".\"";
    const char* what = slash && dot ? "it" : slash ? "the slash" : "the \"/.\"";
    return std::string("a folder named with ") + how + ", as " + as_typed +
           ", has its files written into the output folder itself; name " + (named.size() > 1 ? "them" : "it") +
           " without " + what + ", as " + without + ", to keep both";
}

} // namespace

std::string CollisionAdvice(const OutputSource& earlier, const OutputSource& later, const std::string& prefix)
{
    if (IsSameExistingFile(earlier.input, later.input))
        return "the same document was given twice";
    if (!prefix.empty())
        return "--prefix gives every document the same names; leave it out, or convert one document per run with "
               "a prefix of its own, to keep both";
    const std::string other_ways = "convert them into different output folders (-o) to keep both";
    if (IsSameExistingFile(Folder(earlier.input), Folder(later.input))) {
        if (OutputBaseName("", earlier.input) == OutputBaseName("", later.input))
            return "both files are in one folder and their names differ only in the extension; rename one to keep "
                   "both";
        return "the page number added to one name gives the other; " + other_ways;
    }
    const bool slashed = NamedIntoOutputFolder(earlier) || NamedIntoOutputFolder(later);
    // Named without the slash, the folders are mirrored below the output
    // folder, apart unless they have one name.
    if (slashed && TopWithoutSlash(earlier) != TopWithoutSlash(later))
        if (std::string advice = SlashAdvice(earlier, later); !advice.empty())
            return advice;
    const bool folders = NamedFolder(earlier) && NamedFolder(later);
    if (!NamedFolder(earlier) && !NamedFolder(later) &&
        fs::path(Folder(earlier.input)).filename() != fs::path(Folder(later.input)).filename())
        return "an output folder per input folder keeps both: name the folders, not the files";
    if (folders && !slashed && !TopWithoutSlash(later).empty() && TopWithoutSlash(earlier) == TopWithoutSlash(later))
        return "folders of one name, " + TopWithoutSlash(later) + ", are mirrored into one output folder; " +
               other_ways;
    return other_ways;
}

void OutputRegistry::Add(const std::string& path, OutputSource source)
{
    struct stat st {};
    if (stat(path.c_str(), &st) == 0)
        m_written[{st.st_dev, st.st_ino}] = std::move(source);
}

const OutputSource* OutputRegistry::WrittenFrom(const std::string& path) const
{
    struct stat st {};
    if (stat(path.c_str(), &st) != 0)
        return nullptr;
    const auto it = m_written.find({st.st_dev, st.st_ino});
    return it == m_written.end() ? nullptr : &it->second;
}

} // namespace imprillo
