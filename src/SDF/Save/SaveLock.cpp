#include "SDF/Save/SaveLock.h"

#include <unistd.h>

#include <string>

#include "Common/Exception.h"
#include "Filters/MappedFile.h"
#include "Filters/StdFile.h"

namespace vqz {
namespace SDF {

SaveLock::SaveLock(const UString& path, bool same_file)
    : m_path(path), m_same_file(same_file ? 1 : 0) {
    std::string error;
    if (!m_replacement.Create(path.ToUtf8(), error))
        VQZ_THROW("Unable to open the file. %s", error.c_str());
    // The stream has a descriptor of its own; the replacement keeps the
    // original one for writing the file to the disk and closing it.
    const int fd = ::dup(m_replacement.Fd());
    m_stream = fd >= 0 ? ::fdopen(fd, "w+b") : nullptr;
    if (!m_stream && fd >= 0)
        ::close(fd);
    VQZ_CHECK(m_stream != NULL, "Unable to open the file %s", path.ToUtf8().c_str());
    m_file = std::make_unique<Filters::StdFile>(m_stream);
}

SaveLock::~SaveLock() {
    m_file.reset();
    if (m_stream)
        std::fclose(m_stream);
}

std::unique_ptr<Filters::Filter> SaveLock::MapWritten() {
    m_file->Flush();
    return std::make_unique<Filters::MappedFile>(UString(m_replacement.TempPath()));
}

void SaveLock::Commit() {
    m_file->Flush();
    m_file.reset();
    const bool closed = std::fclose(m_stream) == 0;
    m_stream = nullptr;
    VQZ_CHECK(closed, "Error writing to the file %s", m_path.ToUtf8().c_str());
    std::string error;
    const bool success = m_replacement.Commit(error);
    VQZ_CHECK(success, "%s", error.c_str());
}

} // namespace SDF
} // namespace vqz
