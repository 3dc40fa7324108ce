// Helpers for tests that read files: the fixture folder, the shared corpus
// (absent on some machines: tests that need it skip), and scratch folders.
#pragma once

#include <string>
#include <vector>

namespace vqz {
namespace test {

// Absolute path of a fixture under tests/data.
std::string DataPath(const std::string& relative);

// The corpus folder ($FOLIAN_CORPUS overrides), or "" when absent.
std::string CorpusDir();

// Every *.pdf under the corpus (sorted), empty when the corpus is absent.
std::vector<std::string> CorpusFiles();

// A fresh private folder under the temporary folder; removed by the destructor.
class ScratchDir {
public:
    ScratchDir();
    ~ScratchDir();
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;
    const std::string& Path() const { return m_path; }
    std::string File(const std::string& name) const { return m_path + "/" + name; }

private:
    std::string m_path;
};

std::string ReadFileBytes(const std::string& path);
void WriteFileBytes(const std::string& path, const std::string& bytes);

} // namespace test
} // namespace vqz

// Skips the current test when the corpus is absent: the one reason a test
// of this project may skip.
#define FOLIAN_REQUIRE_CORPUS()                                                  \
    do {                                                                         \
        if (::vqz::test::CorpusDir().empty())                                    \
            GTEST_SKIP() << "the corpus (../shared/corpus or $FOLIAN_CORPUS) is " \
                            "not present";                                       \
    } while (0)
