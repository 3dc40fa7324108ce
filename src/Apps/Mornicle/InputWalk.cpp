#include "Apps/Mornicle/InputWalk.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <algorithm>
#include <deque>
#include <exception>
#include <filesystem>
#include <map>
#include <memory>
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
    // Null when the folder is new to the walk (it is recorded as walked
    // under `folder`); else the path under which it was walked before.
    const std::string* Enter(const std::string& folder)
    {
        struct stat st {};
        if (stat(folder.c_str(), &st) != 0)
            VQZ_THROW("%s", std::strerror(errno));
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
        m_visited.Enter(folder);
        Walk(folder, relative_path);
        // Links come after the real folders, so that a folder reached both
        // ways is walked as itself, and the link is the one skipped.
        while (!m_links.empty()) {
            const FolderLink link = std::move(m_links.front());
            m_links.pop_front();
            try {
                Enter(link.path, link.relative_path, true);
            } catch (const std::exception& e) {
                ReportEntryFailure(link.path, e, m_options);
            }
        }
    }

private:
    void Enter(const std::string& folder, const std::string& relative_path, bool link)
    {
        if (const std::string* earlier = m_visited.Enter(folder)) {
            m_options.Warning(MessageSubject{folder}, link ? "skipped: it is a link to " + *earlier +
                                                                 ", a folder walked already"
                                                           : "skipped: it is " + *earlier +
                                                                 " again, a folder walked already");
            return;
        }
        Walk(folder, relative_path);
    }

    void Walk(const std::string& folder, const std::string& relative_path)
    {
        if (m_options.VeryVerbose())
            m_options.Info("Processing directory: " + folder + "...\n");

        // In the order of their names' bytes, whatever order the file system
        // lists them in: the order of work, and which of two documents of
        // one output name is converted, do not depend on it.
        std::vector<fs::path> entries;
        for (fs::directory_iterator it(folder), end; it != end; ++it)
            entries.push_back(it->path());
        std::sort(entries.begin(), entries.end(),
                  [](const fs::path& a, const fs::path& b) { return a.filename().native() < b.filename().native(); });

        for (const fs::path& entry : entries) {
            try {
                std::error_code ec;
                if (fs::is_directory(entry, ec)) {
                    if (!m_options.m_subfolders)
                        continue;
                    const std::string below = relative_path + m_options.m_separator + entry.filename().string();
                    if (fs::is_symlink(entry, ec))
                        m_links.push_back({entry.string(), below});
                    else
                        Enter(entry.string(), below, false);
                } else {
                    ProcessFile(entry.string(), relative_path, m_options);
                }
            } catch (const std::exception& e) {
                ReportEntryFailure(entry, e, m_options);
            }
        }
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
            options.Error("Wrong input filename or path: " + name + (ec ? ": " + ec.message() : std::string()));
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
