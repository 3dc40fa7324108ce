#include "Apps/Mornicle/InputWalk.h"

#include <cctype>
#include <exception>
#include <memory>

#include <boost/filesystem.hpp>

#include "Apps/Mornicle/ConvertDocument.h"
#include "Common/UString.h"
#include "PDF/PDFDoc.h"

namespace imprillo {

namespace fs = boost::filesystem;

namespace {

// Lower-cases "A"-"Z" only, as the C locale's tolower does.
std::string LowerAscii(std::string s)
{
    for (char& c : s)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return s;
}

bool EndsWithSeparator(const std::string& s)
{
    return !s.empty() && (s.back() == '/' || s.back() == '\\');
}

// Reports a document that could not be opened or converted while walking:
// the entry's last element directly followed by the exception's text.
void ReportEntryFailure(const fs::path& entry, const std::exception& e, ConverterOptions& options)
{
    options.Error(entry.filename().string() + e.what());
    options.Fail(e_result_document);
}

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
        } catch (const std::exception&) {
            options.Error("Failed to create the output directory: " +
                          (folder.empty() ? output_folder : folder.string()));
            options.Fail(e_result_output_file);
            return false;
        }
    }

    if (options.Verbose())
        options.Info("Processing... \n");

    for (const std::string& name : names) {
        fs::path path = fs::absolute(fs::path(name));
        boost::system::error_code ec;
        if (!fs::exists(path, ec) && !fs::path(name).has_extension())
            path = fs::absolute(fs::path(name + options.m_extension));
        if (!fs::exists(path, ec)) {
            if (options.Verbose())
                options.Error("Wrong input filename or path: " + name);
            // A named input that is missing is a document not converted.
            options.Fail(e_result_document);
            continue;
        }
        try {
            if (fs::is_directory(path, ec))
                ProcessDirectory(path.string(), std::string(), options);
            else
                ProcessFile(path.string(), std::string(), options);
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
            boost::system::error_code ec;
            if (fs::is_directory(entry, ec)) {
                if (options.m_subfolders)
                    ProcessDirectory(entry.string(), relative_path, options);
            } else {
                ProcessFile(entry.string(), relative_path, options);
            }
        } catch (const std::exception& e) {
            ReportEntryFailure(entry, e, options);
        }
    }
}

void ProcessFile(const std::string& file, const std::string& relative_path, ConverterOptions& options)
{
    if (LowerAscii(fs::path(file).extension().string()) != options.m_extension)
        return;

    if (options.Verbose()) {
        options.Info(file);
        options.Info("\n");
    }

    std::string folder = options.m_output_folder;
    if (!relative_path.empty()) {
        fs::path target;
        try {
            target = fs::absolute(fs::path(options.m_output_folder + relative_path)).lexically_normal();
            folder = target.string();
            boost::system::error_code ec;
            if (!fs::exists(target, ec) || ec)
                fs::create_directories(target);
        } catch (const std::exception&) {
            options.Error("Failed to create the output sub-directory: " + target.string());
            options.Fail(e_result_subfolder);
            return;
        }
    }
    ConvertFile(file, folder, options);
}

bool ConvertFile(const std::string& file, const std::string& output_folder, ConverterOptions& options)
{
    auto document = std::make_unique<vqz::PDF::PDFDoc>(vqz::UString(file));
    return ConvertDocument(*document, file, output_folder, options);
}

} // namespace imprillo
