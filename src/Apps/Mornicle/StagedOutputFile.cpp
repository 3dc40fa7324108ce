#include "Apps/Mornicle/StagedOutputFile.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "Common/Exception.h"

namespace imprillo {
namespace {

// The permissions a newly created file would get (0666 less the umask).
mode_t DefaultFileMode()
{
    const mode_t mask = umask(0);
    umask(mask);
    return static_cast<mode_t>(0666 & ~mask);
}

} // namespace

StagedOutputFile::StagedOutputFile(std::string final_path) : m_final_path(std::move(final_path))
{
    // "<folder>/.<name>.XXXXXX": hidden while it is being written.
    const size_t slash = m_final_path.find_last_of('/');
    const std::string folder = slash == std::string::npos ? std::string() : m_final_path.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? m_final_path : m_final_path.substr(slash + 1);
    std::string pattern = folder + "." + name + ".XXXXXX";
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back(0);
    const int fd = mkstemp(buffer.data());
    if (fd < 0)
        VQZ_THROW("Unable to create the file %s: %s", m_final_path.c_str(), std::strerror(errno));
    // mkstemp makes the file private (0600); image files get the usual mode.
    if (fchmod(fd, DefaultFileMode()) != 0) {
        // Not fatal: the file is then only readable by its owner.
    }
    close(fd);
    m_temp_path = buffer.data();
}

StagedOutputFile::~StagedOutputFile()
{
    if (!m_committed)
        std::remove(m_temp_path.c_str());
}

void StagedOutputFile::Commit()
{
    if (std::rename(m_temp_path.c_str(), m_final_path.c_str()) != 0)
        VQZ_THROW("Unable to create the file %s: %s", m_final_path.c_str(), std::strerror(errno));
    m_committed = true;
}

bool IsSameExistingFile(const std::string& path, const std::string& other)
{
    struct stat a {};
    struct stat b {};
    if (stat(path.c_str(), &a) != 0 || stat(other.c_str(), &b) != 0)
        return false;
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

} // namespace imprillo
