#include "Apps/Mornicle/OutputRegistry.h"

#include <sys/stat.h>

#include <utility>

namespace imprillo {

void OutputRegistry::Add(const std::string& path, OutputSource source)
{
    struct stat st {};
    if (stat(path.c_str(), &st) == 0)
        m_written[{st.st_dev, st.st_ino}] = std::move(source);
}

const OutputSource* OutputRegistry::WrittenFrom(const std::string& path) const
{
    struct stat st {};
    if (stat(path.c_str(), &st) != 0)
        return nullptr;
    const auto it = m_written.find({st.st_dev, st.st_ino});
    return it == m_written.end() ? nullptr : &it->second;
}

} // namespace imprillo
