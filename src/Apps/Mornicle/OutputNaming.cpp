/*
 * Builds output paths by cutting and joining strings: OutputBaseName and OutputBasePath give the
 * part that a document's pages share, and PageFileName adds the counter text and extension for
 * each page. The helpers for trailing "/" and "/." look at spelling alone. MirroredFolderName
 * consults the file system, because ".." has no name of its own until it is resolved.
 */
#include "Apps/Mornicle/OutputNaming.h"

#include <cstdio>
#include <filesystem>

namespace imprillo {

std::string OutputBaseName(const std::string& prefix, const std::string& input_file)
{
    if (!prefix.empty())
        return prefix;
    // A name that is all extension (".pdf") has an empty stem.
    const std::string name = std::filesystem::path(input_file).filename().string();
    // FileExtension works on the same last element, so its result is a suffix of name and the
    // subtraction cannot go below zero: "scan.tar.gz" loses 3 characters and gives "scan.tar".
    return name.substr(0, name.size() - FileExtension(input_file).size());
}

std::string FileExtension(const std::string& file)
{
    const std::string name = std::filesystem::path(file).filename().string();
    if (name == "." || name == "..")
        return {};
    const size_t dot = name.rfind('.');
    return dot == std::string::npos ? std::string() : name.substr(dot);
}

bool NamedWithTrailingSlash(const std::string& name)
{
    return !name.empty() && name.back() == '/';
}

std::string WithoutTrailingSlash(const std::string& name)
{
    const size_t last = name.find_last_not_of('/');
    return last == std::string::npos ? name.substr(0, 1) : name.substr(0, last + 1);
}

bool NamedWithTrailingDot(const std::string& name)
{
    return name == "." || (name.size() >= 2 && name.compare(name.size() - 2, 2, "/.") == 0);
}

std::string WithoutTrailingSlashOrDot(const std::string& name)
{
    std::string s = name;
    // Each pass removes one character, since the two endings can alternate: "docs/./" becomes
    // "docs/.", "docs/", then "docs". The size checks keep a lone "/" or ".".
    for (;;) {
        if (s.size() > 1 && s.back() == '/')
            s.pop_back();
        else if (s.size() > 1 && NamedWithTrailingDot(s))
            s.pop_back();  // its "/" goes next
        else
            return s;
    }
}

std::string MirroredFolderName(const std::string& name)
{
    namespace fs = std::filesystem;
    if (name.empty() || NamedWithTrailingSlash(name))
        return {};
    const fs::path path = fs::absolute(fs::path(name));
    std::string element = path.filename().string();
    // "docs/." stands for "docs/": its files go into the output folder itself.
    if (element == ".")
        return {};
    if (element != "..")
        return element;
    // The folder the file system reads: ".." after a link is the parent of
    // the link's target.
    std::error_code ec;
    fs::path real = fs::canonical(path, ec);
    if (ec) {
        // Without a folder to resolve, ".." is worked out on the text. "/top/docs/.." normalises
        // to "/top/", whose last element is empty, hence the step to the parent path.
        real = path.lexically_normal();
        if (!real.has_filename())
            real = real.parent_path();
    }
    element = real.filename().string();
    return element == "." || element == ".." ? std::string() : element;
}

std::string OutputBasePath(const std::string& output_folder, const std::string& separator,
                           const std::string& base_name)
{
    std::string folder = output_folder;
    if (!folder.empty() && (folder.back() == '/' || folder.back() == '\\'))
        folder.pop_back();
    return folder + separator + base_name;
}

PageCounter::PageCounter(int32_t digits, size_t selected_pages)
{
    // Digits outside 1 to 9 leave m_width at 0, which Format takes as no padding.
    if (digits >= 1 && digits <= 9)
        m_width = digits;
    else
        m_underscore = selected_pages > 1;
}

std::string PageCounter::Format(int32_t page_number) const
{
    char text[32];
    // The width is a minimum: with 3 digits page 7 gives "007" and page 1234 stays "1234".
    if (m_width > 0)
        std::snprintf(text, sizeof text, "%0*d", static_cast<int>(m_width), static_cast<int>(page_number));
    else if (m_underscore)
        std::snprintf(text, sizeof text, "_%d", static_cast<int>(page_number));
    else
        text[0] = 0;
    return text;
}

std::string PageFileName(const std::string& base_path, const PageCounter& counter, int32_t page_number,
                         const char* extension)
{
    return base_path + counter.Format(page_number) + "." + extension;
}

} // namespace imprillo
