#include "Apps/Mornicle/InputWalk.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>

#include <algorithm>
#include <deque>
#include <exception>
#include <filesystem>
#include <map>
#include <memory>
#include <stdexcept>
#include <system_error>
#include <utility>
#include <vector>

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

// Reports a document that could not be opened or converted while walking:
// its path and what went wrong.
void ReportEntryFailure(const fs::path& entry, const std::exception& e, ConverterOptions& options)
{
    options.Error(MessageSubject{entry.string()}, e.what());
    options.Fail(e_result_document);
}

// Whether a file is one the walk converts: its extension is the configured
// one, whatever the letter case.
bool HasDocumentExtension(const std::string& file, const ConverterOptions& options)
{
    return LowerAscii(FileExtension(file)) == LowerAscii(options.m_extension);
}

// The system's reason for an error, with the length of the path when it is
// longer than the system takes.
std::string SystemReason(const std::error_code& error, const std::string& path)
{
    std::string reason = error.message();
    if (error == std::errc::filename_too_long && path.size() >= PATH_MAX)
        reason += " (the path is " + std::to_string(path.size()) + " bytes long; the system takes at most " +
                  std::to_string(PATH_MAX - 1) + ")";
    return reason;
}

// What a link that leads to no file is: a link to a missing file or a loop
// of links; empty when `path` is not such a link. `stat_error` is what
// following it gave.
std::string BrokenLink(const std::string& path, int stat_error)
{
    struct stat st {};
    if (lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode))
        return {};
    if (stat_error == ELOOP)
        return "it is a loop of links";
    if (stat_error != ENOENT && stat_error != ENOTDIR)
        return {};
    std::error_code ec;
    const fs::path target = fs::read_symlink(path, ec);
    return "it is a link to a missing file" + (ec ? std::string() : ", " + target.string());
}

// Why a path is not read as a document, when it is not a regular file
// (after links): what it is ("it is a pipe (FIFO), not a regular file",
// "it is a loop of links"), or that it cannot be looked at.
struct NotAFile {
    std::string text;  // empty for a regular file
    // It could not be looked at (for a reason other than a broken link):
    // it may be a document that is not converted.
    bool unreadable = false;
};

NotAFile NotARegularFile(const std::string& path)
{
    struct stat st {};
    if (stat(path.c_str(), &st) != 0) {
        const int error = errno;
        if (std::string link = BrokenLink(path, error); !link.empty())
            return {link};
        return {"it cannot be read: " + SystemReason(std::error_code(error, std::generic_category()), path), true};
    }
    if (S_ISREG(st.st_mode))
        return {};
    if (S_ISFIFO(st.st_mode))
        return {"it is a pipe (FIFO), not a regular file"};
    if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode))
        return {"it is a device, not a regular file"};
    if (S_ISSOCK(st.st_mode))
        return {"it is a socket, not a regular file"};
    if (S_ISDIR(st.st_mode))
        return {"it is a folder, not a regular file"};
    return {"it is not a regular file"};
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
    // Null when the folder is new to the walk (it is recorded as walked
    // under `folder`); else the path under which it was walked before.
    // Sets `error` when the folder cannot be looked at.
    const std::string* Enter(const std::string& folder, std::error_code& error)
    {
        error.clear();
        struct stat st {};
        if (stat(folder.c_str(), &st) != 0) {
            error.assign(errno, std::generic_category());
            return nullptr;
        }
        const auto [it, added] = m_seen.insert({{st.st_dev, st.st_ino}, folder});
        return added ? nullptr : &it->second;
    }

private:
    std::map<std::pair<dev_t, ino_t>, std::string> m_seen;
};

// A link to a folder met during a walk, walked once every real folder of
// the tree has been: its output path below the output folder.
struct FolderLink {
    std::string path;
    std::string relative_path;
};

class FolderWalk {
public:
    explicit FolderWalk(ConverterOptions& options) : m_options(options) {}

    // The folder, its files, and with the subfolders option the real
    // folders below it, then the links to folders found on the way.
    void Run(const std::string& folder, const std::string& relative_path)
    {
        Enter(folder, relative_path, false, true);
        // Links come after the real folders, so that a folder reached both
        // ways is walked as itself, and the link is the one skipped.
        while (!m_links.empty()) {
            const FolderLink link = std::move(m_links.front());
            m_links.pop_front();
            Enter(link.path, link.relative_path, true, false);
        }
    }

private:
    // Reports a folder that cannot be walked (too deep, unreadable, ...):
    // what it holds is not converted.
    void FolderFailed(const std::string& folder, const std::error_code& error)
    {
        m_options.Error(MessageSubject{folder}, "the folder cannot be walked: " + SystemReason(error, folder));
        m_options.Fail(e_result_document);
    }

    // `named`: the folder was named on the command line.
    void Enter(const std::string& folder, const std::string& relative_path, bool link, bool named)
    {
        std::error_code error;
        if (const std::string* earlier = m_visited.Enter(folder, error)) {
            m_options.Warning(MessageSubject{folder}, link ? "skipped: it is a link to " + *earlier +
                                                                 ", a folder walked already"
                                                           : "skipped: it is " + *earlier +
                                                                 " again, a folder walked already");
            return;
        }
        if (error) {
            FolderFailed(folder, error);
            return;
        }
        Walk(folder, relative_path, named);
    }

    void Walk(const std::string& folder, const std::string& relative_path, bool named)
    {
        if (m_options.VeryVerbose())
            m_options.Info("Processing directory: " + folder + "...\n");

        // In the order of their names' bytes, whatever order the file system
        // lists them in: the order of work, and which of two documents of
        // one output name is converted, do not depend on it. A listing that
        // fails part way is reported, and what was listed is still walked.
        std::vector<fs::directory_entry> entries;
        std::error_code error;
        for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
            entries.push_back(*it);
        if (error)
            FolderFailed(folder, error);
        std::sort(entries.begin(), entries.end(), [](const fs::directory_entry& a, const fs::directory_entry& b) {
            return a.path().filename().native() < b.path().filename().native();
        });

        size_t documents = 0;
        size_t subfolders_left = 0;
        for (const fs::directory_entry& entry : entries) {
            try {
                // The type comes from the listing where it can, so that a
                // folder too deep to be looked at is still known as one.
                std::error_code type_error;
                const bool is_folder = entry.is_directory(type_error);
                if (type_error && m_options.m_subfolders &&
                    BrokenLink(entry.path().string(), type_error.value()).empty()) {
                    // It may be a folder as well as a document.
                    m_options.Error(MessageSubject{entry.path().string()},
                                    "it cannot be read: " + SystemReason(type_error, entry.path().string()));
                    m_options.Fail(e_result_document);
                    continue;
                }
                if (is_folder) {
                    if (!m_options.m_subfolders) {
                        ++subfolders_left;
                        continue;
                    }
                    const std::string below = relative_path + m_options.m_separator + entry.path().filename().string();
                    if (entry.is_symlink(type_error))
                        m_links.push_back({entry.path().string(), below});
                    else
                        Enter(entry.path().string(), below, false, false);
                } else {
                    if (HasDocumentExtension(entry.path().string(), m_options))
                        ++documents;
                    ProcessFile(entry.path().string(), relative_path, m_options);
                }
            } catch (const std::exception& e) {
                ReportEntryFailure(entry.path(), e, m_options);
            }
        }

        // A folder named on the command line that holds no document of its
        // own converts nothing: when it has subfolders, the user may have
        // meant them.
        if (named && documents == 0 && subfolders_left > 0)
            m_options.Warning(MessageSubject{folder},
                              "it holds no " + m_options.m_extension + " file of its own, and its " +
                                  std::to_string(subfolders_left) +
                                  (subfolders_left == 1 ? " subfolder is" : " subfolders are") +
                                  " not walked (--subfolders walks them)");
    }

    ConverterOptions& m_options;
    VisitedFolders m_visited;
    std::deque<FolderLink> m_links;
};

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
            std::string why = ec ? ": " + ec.message() : std::string();
            if (const std::string link = BrokenLink(path.string(), ec ? ec.value() : ENOENT); !link.empty())
                why = ": " + link;
            options.Error("Wrong input filename or path: " + name + why);
            options.Fail(e_result_document);
            continue;
        }
        try {
            if (fs::is_directory(path, ec)) {
                const std::string mirrored = MirroredFolderName(name);
                ProcessDirectory(path.string(), mirrored.empty() ? std::string() : options.m_separator + mirrored,
                                 options);
            } else {
                ProcessFile(path.string(), std::string(), options, true);
            }
        } catch (const std::exception& e) {
            // A document named on the command line that cannot be opened is
            // reported like one inside a folder, and the run goes on.
            ReportEntryFailure(path, e, options);
        }
    }
    return true;
}

void ProcessDirectory(const std::string& folder, const std::string& relative_path, ConverterOptions& options)
{
    FolderWalk(options).Run(folder, relative_path);
}

void ProcessFile(const std::string& file, const std::string& relative_path, ConverterOptions& options,
                 bool named)
{
    if (!HasDocumentExtension(file, options)) {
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
    if (const NotAFile what = NotARegularFile(file); !what.text.empty()) {
        if (named || what.unreadable) {
            options.Error(MessageSubject{file}, "not converted: " + what.text);
            options.Fail(e_result_document);
        } else {
            options.Warning(MessageSubject{file}, "skipped: " + what.text);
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
            if (!fs::is_directory(target, ec)) {
                // Something else of that name (a file, a link that leads
                // nowhere) takes the folder's place.
                if (fs::exists(fs::symlink_status(target, ec)))
                    throw std::runtime_error("a file of that name is in the way");
                fs::create_directories(target);
            }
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
        // In the words of the SDK's own open, whatever the file's name.
        if (held.fd < 0)
            VQZ_THROW("Unknown Exception while trying to open file. (%s)", std::strerror(errno));
    }
    auto document = std::make_unique<vqz::PDF::PDFDoc>(vqz::UString(SdkPath(file, held.fd)));
    return ConvertDocument(*document, file, output_folder, options);
}

} // namespace imprillo
