/*
 * Locates test input and moves whole files between disk and strings. CorpusFiles builds on
 * CorpusDir, whose empty result means there is no corpus and yields an empty list. Failures to
 * read, write or create a scratch folder throw std::runtime_error, whereas a missing corpus is an
 * ordinary result.
 */
#include "support/TestFiles.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace fs = std::filesystem;

namespace vqz {
namespace test {

std::string DataPath(const std::string& relative) { return std::string(FOLIAN_TEST_DATA) + "/" + relative; }

std::string CorpusDir()
{
    const char* env = std::getenv("FOLIAN_CORPUS");
    // A variable that is set but empty counts as unset.
    std::string dir = (env && *env) ? env : FOLIAN_CORPUS;
    std::error_code ec;
    return fs::is_directory(dir, ec) ? dir : std::string();
}

std::vector<std::string> CorpusFiles()
{
    std::vector<std::string> files;
    const std::string dir = CorpusDir();
    if (dir.empty())
        return files;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(dir, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
        // The match is case-sensitive, so "a.PDF" is left out.
        if (it->is_regular_file(ec) && it->path().extension() == ".pdf")
            files.push_back(it->path().string());
    }
    // Directory iteration has no specified order; sorting keeps runs comparable.
    std::sort(files.begin(), files.end());
    return files;
}

ScratchDir::ScratchDir()
{
    const char* env = std::getenv("TMPDIR");
    std::string base = (env && *env) ? env : "/tmp";
    std::string templ = base + "/folian-test-XXXXXX";
    // mkdtemp replaces the X's in place, so it needs the writable buffer of templ.
    if (!::mkdtemp(templ.data()))
        throw std::runtime_error("cannot create a scratch folder");
    m_path = templ;
}

ScratchDir::~ScratchDir()
{
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::error_code ec;
    fs::remove_all(m_path, ec);
}

std::string ReadFileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot read " + path);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void WriteFileBytes(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // A failed open also ends here, because write does nothing on a failed stream.
    if (!out)
        throw std::runtime_error("cannot write " + path);
}

} // namespace test
} // namespace vqz
