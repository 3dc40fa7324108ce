/*
 * Makes the private folder of a store and takes it down again together with the entries' workers.
 * On destruction each unfinished entry is marked closed and its thread joined before the folder is
 * removed, so no entry's worker is still writing there. The join waits as long as the worker runs,
 * so a worker has to look at IsClosed regularly.
 */
#include "SDF/TempStore.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

#include "Common/Exception.h"
#include "Common/SystemTempPath.h"
#include "SDF/TempFile.h"

namespace vqz {
namespace SDF {

void TempStoreEntry::MarkClosed() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_closed = true;
}

bool TempStoreEntry::IsClosed() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_closed;
}

TempStore::TempStore(uint64_t byte_budget, bool create_folder)
    : m_byte_budget(byte_budget), m_create_folder(create_folder) {
    if (!m_create_folder)
        return;
    std::string temp = Folian::GetSystemTempPath().ToUtf8();
    if (temp.empty() || temp.back() != '/')
        temp += '/';
    RemoveStaleTempFilesOnce();
    const std::string folder = temp + MakeTempEntryName(kTempFolderPrefix);
    std::error_code ec;
    std::filesystem::create_directories(temp, ec);
    VQZ_CHECK(!ec, "%s: \"%s\"", ec.message().c_str(), temp.c_str());
    // A new name: an existing entry there is not ours and is not reused.
    VQZ_CHECK(::mkdir(folder.c_str(), 0700) == 0, "%s: \"%s\"", std::strerror(errno), folder.c_str());
    m_folder = UString(folder);
}

TempStore::~TempStore() {
    for (auto& [key, entry] : m_entries) {
        if (!entry)
            continue;
        // A finished worker needs no signal but must still be joined, because destroying a
        // joinable std::thread terminates the program.
        if (!entry->finished.load())
            entry->MarkClosed();
        if (entry->worker.joinable())
            entry->worker.join();
        entry.reset();
    }
    if (!m_folder.IsEmpty())
        RemoveTreeNoFollow(m_folder.ToUtf8());
    m_index.clear();
    m_folder = UString();
    m_entries.clear();
}

} // namespace SDF
} // namespace vqz
