#include "Apps/Mornicle/StagedOutputFile.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "Apps/Mornicle/InterruptCleanup.h"
#include "Apps/Mornicle/SdkPath.h"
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
    const size_t slash = m_final_path.find_last_of('/');
    const std::string folder = slash == std::string::npos ? std::string() : m_final_path.substr(0, slash + 1);
    // Hidden while it is being written, and short whatever the final name.
    const std::string pattern = folder + ".imprXXXXXX";
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back(0);
    m_slot = ArmFileRemoval(pattern);
    char* name = m_slot >= 0 ? ArmedFilePath(m_slot) : buffer.data();
    const int fd = mkstemp(name);
    if (fd < 0) {
        const int error = errno;
        DisarmFileRemoval(m_slot);
        m_slot = -1;
        VQZ_THROW("%s", std::strerror(error));
    }
    m_temp_path = name;
    // mkstemp makes the file private (0600); image files get the usual mode.
    if (fchmod(fd, DefaultFileMode()) != 0) {
        // Not fatal: the file is then only readable by its owner.
    }
    // Kept open: the SDK may reach the file through it (SdkPath).
    m_fd = fd;
}

StagedOutputFile::~StagedOutputFile()
{
    CloseFile();
    if (!m_committed)
        std::remove(m_temp_path.c_str());
    DisarmFileRemoval(m_slot);
}

void StagedOutputFile::CloseFile()
{
    if (m_fd >= 0)
        close(m_fd);
    m_fd = -1;
}

std::string StagedOutputFile::SdkPath() const
{
    return imprillo::SdkPath(m_temp_path, m_fd);
}

void StagedOutputFile::Commit()
{
    CloseFile();
    if (std::rename(m_temp_path.c_str(), m_final_path.c_str()) != 0)
        VQZ_THROW("%s", std::strerror(errno));
    m_committed = true;
    DisarmFileRemoval(m_slot);
    m_slot = -1;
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
