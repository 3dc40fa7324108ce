#include "Apps/Mornicle/InputWalk.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <exception>
#include <filesystem>
#include <memory>
#include <set>
#include <utility>

#include "Apps/Mornicle/ConvertDocument.h"
#include "Apps/Mornicle/OutputNaming.h"
#include "Apps/Mornicle/ReadOptions.h"
#include "Apps/Mornicle/SdkPath.h"
#include "Common/Exception.h"
#include "Common/UString.h"
#include "PDF/PDFDoc.h"

namespace imprillo {

namespace fs = std::filesystem;

namespace {

bool EndsWithSeparator(const std::string& s)
{
    return !s.empty() && (s.back() == '/' || s.back() == '\\');
}

// Reports a document that could not be opened or converted while walking:
// its path and what went wrong.
void ReportEntryFailure(const fs::path& entry, const std::exception& e, ConverterOptions& options)
{
    options.Error(MessageSubject{entry.string()}, e.what());
    options.Fail(e_result_document);
}

// What a path names when it is not a regular file (after links); empty for
// a regular file.
std::string NotARegularFile(const std::string& path)
{
    struct stat st {};
    if (stat(path.c_str(), &st) != 0)
        return std::strerror(errno);
    if (S_ISREG(st.st_mode))
        return {};
    if (S_ISFIFO(st.st_mode))
        return "a pipe (FIFO)";
    if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode))
        return "a device";
    if (S_ISSOCK(st.st_mode))
        return "a socket";
    if (S_ISDIR(st.st_mode))
        return "a folder";
    return "not a regular file";
}

// The system's reason for a failed file-system operation.
std::string Reason(const std::exception& e)
{
    if (const auto* fs_error = dynamic_cast<const fs::filesystem_error*>(&e))
        return fs_error->code().message();
    return e.what();
}

// The folders of one walk, by file-system identity, so that a link back up
// the tree or a loop of links is not followed a second time.
class VisitedFolders {
public:
    // False when the folder was visited before (or cannot be identified).
    bool Enter(const std::string& folder)
    {
        struct stat st {};
        if (stat(folder.c_str(), &st) != 0)
            return false;
        return m_seen.insert({st.st_dev, st.st_ino}).second;
    }

private:
    std::set<std::pair<dev_t, ino_t>> m_seen;
};

void WalkDirectory(const std::string& folder, std::string relative_path, VisitedFolders& visited,
                   ConverterOptions& options);

} // namespace

bool ProcessInputs(const std::string& output_folder, const std::vector<std::string>& names,
                   ConverterOptions& options)
{
    if (!output_folder.empty()) {
        fs::path folder;
        try {
            folder = fs::absolute(fs::path(output_folder));
            options.m_output_folder = folder.string();
            if (!folder.empty() && !fs::exists(folder))
                fs::create_directories(folder);
        } catch (const std::exception& e) {
            options.Error("Failed to create the output directory: " +
                          (folder.empty() ? output_folder : folder.string()) + ": " + Reason(e));
            options.Fail(e_result_output_file);
            return false;
        }
    }

    if (options.Verbose())
        options.Info("Processing... \n");

    for (const std::string& name : names) {
        options.m_named_input = name;
        fs::path path = fs::absolute(fs::path(name));
        std::error_code ec;
        if (!fs::exists(path, ec) && FileExtension(name).empty())
            path = fs::absolute(fs::path(name + options.m_extension));
        if (!fs::exists(path, ec)) {
            // A named input that is missing is a document not converted:
            // said at every verbosity.
            options.Error("Wrong input filename or path: " + name + (ec ? ": " + ec.message() : std::string()));
            options.Fail(e_result_document);
            continue;
        }
        try {
            if (fs::is_directory(path, ec))
                ProcessDirectory(path.string(), std::string(), options);
            else
                ProcessFile(path.string(), std::string(), options, true);
        } catch (const std::exception& e) {
            // A document named on the command line that cannot be opened is
            // reported like one inside a folder, and the run goes on.
            ReportEntryFailure(path, e, options);
        }
    }
    return true;
}

void ProcessDirectory(const std::string& folder, std::string relative_path, ConverterOptions& options)
{
    VisitedFolders visited;
    visited.Enter(folder);
    WalkDirectory(folder, std::move(relative_path), visited, options);
}

namespace {

void WalkDirectory(const std::string& folder, std::string relative_path, VisitedFolders& visited,
                   ConverterOptions& options)
{
    if (options.VeryVerbose())
        options.Info("Processing directory: " + folder + "...\n");

    const std::string element = fs::path(folder).filename().string();
    if (!element.empty() && element[0] != '\\' && element[0] != '/') {
        if (relative_path.empty() || !EndsWithSeparator(relative_path))
            relative_path += options.m_separator;
    }
    relative_path += element;

    for (fs::directory_iterator it(folder), end; it != end; ++it) {
        const fs::path entry = it->path();
        try {
            std::error_code ec;
            if (fs::is_directory(entry, ec)) {
                if (!options.m_subfolders)
                    continue;
                if (visited.Enter(entry.string()))
                    WalkDirectory(entry.string(), relative_path, visited, options);
                else
                    options.Warning(MessageSubject{entry.string()},
                                    "skipped: the folder was visited already (a link back into the tree)");
            } else {
                ProcessFile(entry.string(), relative_path, options);
            }
        } catch (const std::exception& e) {
            ReportEntryFailure(entry, e, options);
        }
    }
}

} // namespace

void ProcessFile(const std::string& file, const std::string& relative_path, ConverterOptions& options,
                 bool named)
{
    if (LowerAscii(FileExtension(file)) != LowerAscii(options.m_extension)) {
        // Files of a folder are chosen by their extension; a file the user
        // named is expected to be converted, so skipping it is an error.
        if (named) {
            options.Error(file + ": not converted, its extension is not \"" + options.m_extension +
                          "\" (see --extension)");
            options.Fail(e_result_document);
        }
        return;
    }

    // Only regular files are read: a pipe or a device would block the run
    // or never end.
    if (const std::string what = NotARegularFile(file); !what.empty()) {
        if (named) {
            options.Error(MessageSubject{file}, "not converted: it is " + what + ", not a regular file");
            options.Fail(e_result_document);
        } else {
            options.Warning(MessageSubject{file}, "skipped: it is " + what + ", not a regular file");
        }
        return;
    }

    if (options.Verbose())
        options.Info(file + "\n");

    std::string folder = options.m_output_folder;
    if (!relative_path.empty()) {
        fs::path target;
        try {
            target = fs::absolute(fs::path(options.m_output_folder + relative_path)).lexically_normal();
            folder = target.string();
            std::error_code ec;
            if (!fs::exists(target, ec) || ec)
                fs::create_directories(target);
        } catch (const std::exception& e) {
            options.Error(MessageSubject{file},
                          "Failed to create the output sub-directory: " + target.string() + ": " + Reason(e));
            options.Fail(e_result_subfolder);
            return;
        }
    }
    ConvertFile(file, folder, options);
}

bool ConvertFile(const std::string& file, const std::string& output_folder, ConverterOptions& options)
{
    // Warnings while the document is opened are about this file.
    const SubjectScope on_file(options, file);
    // A name that is not UTF-8 reaches the SDK through a descriptor, kept
    // open while the document is.
    struct Descriptor {
        int fd = -1;
        ~Descriptor()
        {
            if (fd >= 0)
                close(fd);
        }
    } held;
    if (!IsUtf8(file)) {
        held.fd = open(file.c_str(), O_RDONLY | O_CLOEXEC);
        if (held.fd < 0)
            VQZ_THROW("%s", std::strerror(errno));
    }
    auto document = std::make_unique<vqz::PDF::PDFDoc>(vqz::UString(SdkPath(file, held.fd)));
    return ConvertDocument(*document, file, output_folder, options);
}

} // namespace imprillo
