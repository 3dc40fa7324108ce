// The file a save to a path writes: a new file in the target's folder,
// private until it is complete, that Commit puts in place of the target in
// one rename (Platform::ReplacementFile). The target itself is never opened
// for writing, so a failed save leaves it as it was, and a document or any
// other reader that still maps the old file keeps reading the old bytes.
// Destroying a lock that was not committed removes the new file.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>

#include "Common/UString.h"
#include "Platform/ReplacementFile.h"

namespace vqz {
namespace Filters {
class Filter;
class StdFile;
} // namespace Filters
namespace SDF {

class SaveLock {
public:
    // Creates the new file beside `path`; `same_file` tells that the path
    // names the document's own input. Throws "Unable to open the file" with
    // the reason when the folder cannot take a new file.
    SaveLock(const UString& path, bool same_file);
    ~SaveLock();
    SaveLock(const SaveLock&) = delete;
    SaveLock& operator=(const SaveLock&) = delete;

    // The output over the new file (a 65,536-byte buffer), seekable.
    Filters::StdFile& GetFile() { return *m_file; }
    // A new memory-mapped reader over what was written to the new file so
    // far; it goes on reading the file after Commit.
    std::unique_ptr<Filters::Filter> MapWritten();
    // Flushes the output, writes the file to the disk and renames it over
    // the target. Throws (condition "success") when that fails; the target
    // is then unchanged.
    void Commit();

    const UString& GetPath() const { return m_path; }
    bool IsSameFile() const { return m_same_file != 0; }

private:
    Platform::ReplacementFile m_replacement;
    FILE* m_stream = nullptr;
    std::unique_ptr<Filters::StdFile> m_file;
    UString m_path;
    int32_t m_same_file;
};

} // namespace SDF
} // namespace vqz
