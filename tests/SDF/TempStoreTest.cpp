/*
 * Checks what a temp store does to the disk and to its entries over its lifetime. Three of the
 * four tests let the store go out of scope in an inner block and then examine what is left behind.
 * The fixture gives each test an empty directory of its own, which serves as the system temp
 * folder unless the test sets another.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "Common/ProcessIdentity.h"
#include "Common/SystemTempPath.h"
#include "SDF/TempStore.h"
#include "SDF/PrivateTempDir.h"
#include "support/TestFiles.h"

namespace vqz::SDF {
namespace {

namespace fs = std::filesystem;

class TempStoreTest : public ::testing::Test {
protected:
    // Outlives the test body, so stores declared there are destroyed before their parent
    // directory.
    testing::PrivateTempDir m_dir;
};

TEST_F(TempStoreTest, WithoutTheFlagCreatesAndRemovesNothing) {
    {
        TempStore store(536870912, false);
        EXPECT_TRUE(store.GetFolder().IsEmpty());
        EXPECT_EQ(store.GetByteBudget(), 536870912u);
        EXPECT_EQ(store.GetEntryLimit(), 500u);
        EXPECT_EQ(store.GetCurrentPage(), -1);
    }
    EXPECT_TRUE(fs::is_empty(m_dir.Path()));
}

TEST_F(TempStoreTest, EachStoreHasItsOwnPrivateFolderRemovedWithIt) {
    std::string first_path;
    {
        TempStore first(1024, true);
        TempStore second(1024, true);
        first_path = first.GetFolder().ToUtf8();
        const fs::path a(first_path), b(second.GetFolder().ToUtf8());
        EXPECT_EQ(a.parent_path(), fs::path(m_dir.Path()));
        EXPECT_NE(a, b);
        const std::string stem = "Veltrax-" + Common::GetProcessIdentity().text + "-";
        EXPECT_EQ(a.filename().string().rfind(stem, 0), 0u);
        EXPECT_EQ(b.filename().string().rfind(stem, 0), 0u);
        EXPECT_EQ(a.filename().string().size(), stem.size() + 36);
        struct stat st;
        ASSERT_EQ(::stat(first_path.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0700u);
        // A nested file makes the folder non-empty, so removal has to be recursive.
        fs::create_directories(first_path + "/pages");
        test::WriteFileBytes(first_path + "/pages/1.bin", "bitmap");
    }
    EXPECT_FALSE(fs::exists(first_path));
    EXPECT_TRUE(fs::is_empty(m_dir.Path()));
}

TEST_F(TempStoreTest, FolderGoesInsideATempFolderWithNonAsciiName) {
    const std::string temp = m_dir.File("T\xC3\xA9mp \xE6\x96\x87");
    Folian::SetSystemTempPath(UString(temp));  // created with the store's folder
    TempStore store(1, true);
    EXPECT_EQ(fs::path(store.GetFolder().ToUtf8()).parent_path(), fs::path(temp));
    EXPECT_TRUE(fs::is_directory(store.GetFolder().ToUtf8()));
}

TEST_F(TempStoreTest, DestructionClosesUnfinishedEntriesAndWaitsForTheirWorkers) {
    auto done = std::make_shared<TempStoreEntry>();
    done->finished = true;
    auto working = std::make_shared<TempStoreEntry>();
    bool worker_saw_close = false;
    {
        TempStore store(1024, true);
        // The lambda takes a raw pointer: holding the shared pointer would make the entry own a
        // thread that owns the entry. The worker ends only on close, so a destructor that joined
        // before closing would hang here.
        working->worker = std::thread([&worker_saw_close, w = working.get()] {
            while (!w->IsClosed())
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            worker_saw_close = true;
        });
        store.Entries()[1] = done;
        store.Entries()[2] = working;
    }
    // Reading the plain bool needs no lock, since the join in the destructor orders it after the
    // worker's write.
    EXPECT_TRUE(worker_saw_close);
    EXPECT_FALSE(working->worker.joinable());
    EXPECT_FALSE(done->IsClosed());
    EXPECT_TRUE(working->IsClosed());
}

} // namespace
} // namespace vqz::SDF
