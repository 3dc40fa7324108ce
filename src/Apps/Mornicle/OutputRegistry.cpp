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

// The folder below the output folder that the source's named input would go
// to if it were named without a trailing slash: its mirrored name for a
// folder, none for a file.
std::string TopWithoutSlash(const OutputSource& source)
{
    return NamedFolder(source) ? MirroredFolderName(WithoutTrailingSlash(source.named)) : std::string();
}

std::string SlashAdvice(const OutputSource& earlier, const OutputSource& later)
{
    std::vector<std::string> slashed;
    for (const std::string& name : {earlier.named, later.named})
        if (NamedWithTrailingSlash(name) && NamedFolder({name, name}) && (slashed.empty() || slashed[0] != name))
            slashed.push_back(name);
    std::string as_typed;
    std::string without;
    for (const std::string& name : slashed) {
        as_typed += (as_typed.empty() ? "" : " and ") + name;
        without += (without.empty() ? "" : " ") + WithoutTrailingSlash(name);
    }
    return "a folder named with a trailing slash, as " + as_typed +
           ", has its files written into the output folder itself; name " + (slashed.size() > 1 ? "them" : "it") +
           " without the slash, as " + without + ", to keep both";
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
    const bool slashed = (NamedWithTrailingSlash(earlier.named) && NamedFolder(earlier)) ||
                         (NamedWithTrailingSlash(later.named) && NamedFolder(later));
    // Named without the slash, the folders are mirrored below the output
    // folder, apart unless they have one name.
    if (slashed && TopWithoutSlash(earlier) != TopWithoutSlash(later))
        return SlashAdvice(earlier, later);
    const bool folders = NamedFolder(earlier) && NamedFolder(later);
    if (!NamedFolder(earlier) && !NamedFolder(later) &&
        fs::path(Folder(earlier.input)).filename() != fs::path(Folder(later.input)).filename())
        return "an output folder per input folder keeps both: name the folders, not the files";
    if (folders && !slashed && TopWithoutSlash(earlier) == TopWithoutSlash(later))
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
