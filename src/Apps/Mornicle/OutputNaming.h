// Names of the converter's output files.
//
// A page's file is <folder>/<base><counter>.<extension>: the base is the
// prefix option or the input file's stem; the counter is the page number
// (not its position in the selection), zero-padded to `digits` when that is
// 1 to 9, else "_<n>" when more than one page is selected, else absent.
#pragma once

#include <cstdint>
#include <string>

namespace imprillo {

// The prefix when not empty, else the input file's last element without its
// extension.
std::string OutputBaseName(const std::string& prefix, const std::string& input_file);

// The extension of a file's last element, its dot included: from the last
// dot on, so ".pdf" is all extension; empty for none and for "." and "..".
std::string FileExtension(const std::string& file);

// output_folder with one trailing "\" or "/" removed, then the separator,
// then the base name.
std::string OutputBasePath(const std::string& output_folder, const std::string& separator,
                           const std::string& base_name);

// Whether a name given on the command line ends with a "/" ("docs/", as tab
// completion writes it, or "/" itself): such a folder has its files written
// into the output folder itself.
bool NamedWithTrailingSlash(const std::string& name);

// The name without its trailing "/"s ("/" stays "/").
std::string WithoutTrailingSlash(const std::string& name);

// Whether a name given on the command line ends with a last element "."
// ("docs/.", "." itself): like a trailing "/", it stands for the folder's
// files, which are written into the output folder itself.
bool NamedWithTrailingDot(const std::string& name);

// The name without its trailing "/"s and "/."s ("docs/./" and "docs/." are
// "docs"; "/." is "/", and "." stays ".").
std::string WithoutTrailingSlashOrDot(const std::string& name);

// The name under which a folder given on the command line is mirrored below
// the output folder: its last element, with ".." resolved to the folder it
// stands for (".." from top/docs is "top"; ".." after a link is the parent
// of the link's target; a link is named by itself). Empty when its files go
// into the output folder itself: for a name with a trailing "/" or a last
// element "." ("." and "docs/." stand for "./" and "docs/"), and for the
// root folder, which has no name. Never "." or "..", so an output path never
// leaves the output folder.
std::string MirroredFolderName(const std::string& name);

// The counter rule of one document.
class PageCounter {
public:
    PageCounter(int32_t digits, size_t selected_pages);
    // The counter text for page n ("" when the document has no counter).
    std::string Format(int32_t page_number) const;
    bool Empty() const { return m_width == 0 && !m_underscore; }

private:
    int32_t m_width = 0;      // 1..9: zero-padded to this width
    bool m_underscore = false;
};

// base_path + counter + "." + extension.
std::string PageFileName(const std::string& base_path, const PageCounter& counter, int32_t page_number,
                         const char* extension);

} // namespace imprillo
