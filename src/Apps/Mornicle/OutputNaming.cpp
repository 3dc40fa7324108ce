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
    if (digits >= 1 && digits <= 9)
        m_width = digits;
    else
        m_underscore = selected_pages > 1;
}

std::string PageCounter::Format(int32_t page_number) const
{
    char text[32];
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
