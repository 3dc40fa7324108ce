// A named scratch file in the temporary folder, and the sweep that removes
// the temporary files and folders of processes that have ended.
//
// Names are "<prefix>-<pid>-<start time>-<uuid>": the process identity tells
// a later process whose entry it is. Files are created new (never reusing or
// following an existing name) and readable by their owner alone, since data
// decrypted from encrypted documents may be written there.
//
// The open file is a Filters::GrowingFile: one file descriptor for every
// writer, and one mapping, grown with the file, for every reader. When the
// temporary folder cannot take the file (missing, not writable, too many
// open files) or its bytes (a full disk, a file-size limit), they are kept
// in memory instead, and MemoryReason tells why.
#pragma once

#include <initializer_list>
#include <memory>
#include <string>

#include "Common/UString.h"

namespace vqz {
namespace Filters {
class Filter;
class GrowingFile;
} // namespace Filters
namespace SDF {

class TempFile {
public:
    TempFile() = default;
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;
    // Closes and removes the file.
    ~TempFile();

    // Names the file once (the name never changes afterwards).
    void MakeFileName();
    // Names the file and creates it (empty) unless it is open. When it
    // cannot be created, its bytes are kept in memory.
    void OpenTempFile();
    // A new independent reader over the file as written so far (and as
    // written later); it stays readable after Close.
    std::unique_ptr<Filters::Filter> GetMappedFile();
    // A new output filter at the end of the open file; it does not close the
    // file, and what it holds is in the file once it is flushed.
    std::unique_ptr<Filters::Filter> GetOutputFilter();
    // Closes and removes the file; false when either step failed.
    bool Close();
    // Copies the file over `destination` (replacing it); on failure answers
    // false and keeps the reason for GetErrorMessage.
    bool CopyTo(const UString& destination);
    UString GetErrorMessage() const { return m_error; }

    const UString& GetPath() const { return m_path; }
    bool IsOpen() const { return mp_file != nullptr; }

    // Why the file's bytes (all of them, or those past what the folder
    // took) are kept in memory: an errno value; 0 while the folder takes
    // every byte, or before the file is opened.
    int MemoryReason() const;
    // Bytes written wait in memory until `bytes` of them have gathered, and
    // then go to the file together (Filters::GrowingFile::SetWriteBehind);
    // 0, as made: each flush of a writer goes to the file.
    void SetWriteBehind(uint64_t bytes);
    // "the temporary folder <folder> cannot be used (<system's reason>)"
    // for that reason, or empty without one.
    std::string DescribeMemoryReason() const;

private:
    std::shared_ptr<Filters::GrowingFile> mp_file;
    UString m_path;
    UString m_error;
    // Whether the file at m_path was made here (only such a file is removed).
    bool m_created = false;
    uint64_t m_write_behind = 0;
};

// The prefixes of the SDK's temporary files and of its temporary folders.
inline constexpr const char* kTempFilePrefix = "Vqz";
inline constexpr const char* kTempFolderPrefix = "Veltrax";

// "<prefix>-<process identity text>-<random version-4 UUID>".
std::string MakeTempEntryName(const char* prefix);

// A random version-4 UUID in its 36-character lower-case text form, from the
// secure random source.
std::string MakeRandomUuid();

// Whether `name` is "<prefix>-<digits>-<digits>-<anything>"; gives the first
// number (the process id) when it fits in 32 bits.
bool MatchTempEntryName(const std::string& name, const std::string& prefix, uint32_t& pid);

// Removes a file, or a folder with everything in it, never following
// symbolic links (a link is removed itself, never its target). False when
// anything stayed.
bool RemoveTreeNoFollow(const std::string& path);

// Removes the entries of the temporary folder named with one of `prefixes`
// whose process has ended, in one pass over the folder. Entries of other
// users, symbolic links and entries whose process cannot be queried stay;
// removal errors are skipped.
void RemoveStaleTempFiles(std::initializer_list<const char*> prefixes);
inline void RemoveStaleTempFiles(const char* prefix) { RemoveStaleTempFiles({prefix}); }

// Removes the stale entries of every prefix the SDK names its temporary
// files and folders with, once per process: called before the process makes
// its first temporary entry, so that runs which never need one do not pay
// for reading the temporary folder.
void RemoveStaleTempFilesOnce();

} // namespace SDF
} // namespace vqz
