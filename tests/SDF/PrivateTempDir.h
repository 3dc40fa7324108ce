// Points the SDK's temporary folder at a fresh private folder for the life of
// a test, so that temporary files and the sweep stay out of the real one.
#pragma once

#include <string>

#include "Common/SystemTempPath.h"
#include "support/TestFiles.h"

namespace vqz::SDF::testing {

class PrivateTempDir {
public:
    PrivateTempDir() { Folian::SetSystemTempPath(UString(m_dir.Path())); }
    ~PrivateTempDir() { Folian::SetSystemTempPath(UString()); }
    PrivateTempDir(const PrivateTempDir&) = delete;
    PrivateTempDir& operator=(const PrivateTempDir&) = delete;
    const std::string& Path() const { return m_dir.Path(); }
    std::string File(const std::string& name) const { return m_dir.File(name); }

private:
    test::ScratchDir m_dir;
};

} // namespace vqz::SDF::testing
