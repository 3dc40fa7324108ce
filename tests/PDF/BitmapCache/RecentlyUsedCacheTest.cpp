// The recently-used bitmap cache in private scratch folders: its index
// format, eviction, renames, and what it refuses to touch.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "Common/CacheKey.h"
#include "Common/Exception.h"
#include "Common/PathSettings.h"
#include "PDF/BitmapCache/RecentlyUsedCacheImpl.h"
#include "support/TestFiles.h"

namespace vqz::Common {
namespace {

namespace fs = std::filesystem;
using Cache = RecentlyUsedCacheImpl;
using test::ReadFileBytes;
using test::ScratchDir;
using test::WriteFileBytes;

// Each test opens the cache on a folder inside its own scratch directory and judges it by what is
// on disk: the index text, the entry files and the permissions. Tests of opening lay the folder
// out first with Prepare, because the constructor is what reads and repairs it; the others fill
// the cache through Store. Entries run from most to least recently used, both in GetEntries and in
// the index. A live cache holds the folder's lock, so a test has to end one cache's scope before
// it opens the same folder again.
class RecentlyUsedCacheTest : public ::testing::Test {
protected:
    std::string Folder() const { return m_dir.File("cache"); }
    std::string InFolder(const std::string& name) const { return Folder() + "/" + name; }
    // A document path and its key.
    UString Doc(const std::string& name) const { return UString(m_dir.File(name + ".pdf")); }
    // Keys depend on the scratch path, so expected file names and index lines are computed for
    // each run rather than written out.
    std::string Key(const std::string& name) const { return MakeCacheKey(Doc(name)).ToUtf8(); }
    // One index line is the key, three numbers, the size and CRLF: Line("a", 4) gives a's key
    // followed by " 1 2 3 4".
    std::string Line(const std::string& name, uint64_t size) const {
        return Key(name) + " 1 2 3 " + std::to_string(size) + "\r\n";
    }
    // Lays out a cache folder: index text and entry files of the given sizes.
    void Prepare(const std::string& index, const std::vector<std::pair<std::string, size_t>>& files) {
        fs::create_directory(Folder());
        if (!index.empty())
            WriteFileBytes(InFolder("record.vqz"), index);
        // File sizes are set apart from the index text, so a test can make the two disagree or
        // leave a listed file out.
        for (const auto& [name, size] : files)
            WriteFileBytes(InFolder(Key(name) + ".png"), std::string(size, 'x'));
    }
    // Keeps the cache's order, so comparing the result checks recency as well as membership.
    std::vector<std::string> Keys(const Cache& cache) const {
        std::vector<std::string> keys;
        for (const Cache::Entry& e : cache.GetEntries())
            keys.push_back(e.key.ToUtf8());
        return keys;
    }

    ScratchDir m_dir;
};

TEST_F(RecentlyUsedCacheTest, StoresFindsAndKeepsItsIndexAcrossOpenings) {
    {
        // The block closes this cache and frees its lock; otherwise opening `again` below would
        // throw.
        Cache cache(Folder());
        const std::string a = "aaaa", b = "bbbbbbbb";
        cache.Store(Doc("a"), a.data(), a.size(), 7, 8, 9);
        cache.Store(Doc("b"), b.data(), b.size(), 1, 2, 3);
        Cache::Entry found;
        std::string path;
        ASSERT_TRUE(cache.Find(Doc("a"), found, &path));
        EXPECT_EQ(found.first, 7u);
        EXPECT_EQ(found.size, 4u);
        EXPECT_EQ(ReadFileBytes(path), "aaaa");
        EXPECT_FALSE(cache.Find(Doc("c"), found));
        EXPECT_EQ(cache.GetTotalBytes(), 12u);
        // The header is tag, version and total bytes (4 + 8 = 12). b leads because it was stored
        // last; the Find of a above did not move a forward.
        EXPECT_EQ(ReadFileBytes(InFolder("record.vqz")),
                  "DT_50\r\n0.2\r\n12\r\n" + Key("b") + " 1 2 3 8\r\n" + Key("a") + " 7 8 9 4\r\n");

        // Touch moves an entry to the front with every number 0, once per key.
        cache.Touch(Doc("a"));
        EXPECT_EQ(Keys(cache), (std::vector<std::string>{Key("a"), Key("b")}));
        EXPECT_EQ(cache.GetEntries().front().first, 0u);
        EXPECT_EQ(cache.GetEntries().front().size, 0u);
    }
    Cache again(Folder());
    EXPECT_EQ(Keys(again), (std::vector<std::string>{Key("a"), Key("b")}));
    // Touch recorded size 0 for a, yet the total still has to cover both stored files, 4 + 8.
    EXPECT_EQ(again.GetTotalBytes(), 12u);
}

TEST_F(RecentlyUsedCacheTest, FolderIsPrivateAndLinksAreRefused) {
    {
        Cache cache(Folder());
        struct stat st {};
        ASSERT_EQ(::lstat(Folder().c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0700u);
        // The lock file holds one zero byte. The count constructor is needed, since a plain "\0"
        // literal would convert to an empty string.
        EXPECT_EQ(ReadFileBytes(InFolder("lock.vqz")), std::string(1, '\0'));
    }
    // A folder that others may read is narrowed.
    ::chmod(Folder().c_str(), 0755);
    { Cache cache(Folder()); }
    struct stat st {};
    // Reopening alone has to bring 0755 back to 0700.
    ASSERT_EQ(::lstat(Folder().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    // A link in place of the folder, or of the lock file, is not followed.
    const std::string elsewhere = m_dir.File("elsewhere");
    fs::create_directory(elsewhere);
    fs::create_directory_symlink(elsewhere, m_dir.File("linked"));
    EXPECT_ANY_THROW(Cache(m_dir.File("linked")));
    // The real lock file has to go first, or creating a link under the same name would fail.
    fs::remove(InFolder("lock.vqz"));
    // The link's target does not exist, so an open that followed the link could create it; the
    // last check shows that none did.
    fs::create_symlink(m_dir.File("target"), InFolder("lock.vqz"));
    // Braces matter here: the statement Cache(Folder()); would declare a function named Folder and
    // construct nothing.
    EXPECT_ANY_THROW(Cache{Folder()});
    EXPECT_FALSE(fs::exists(m_dir.File("target")));
}

TEST_F(RecentlyUsedCacheTest, IndexWithAnotherTagIsIgnoredAndUnlistedCacheFilesGo) {
    // The index does list a, but under a foreign tag the listing counts for nothing, so a's file
    // goes just like b's.
    Prepare("XX_50\r\n0.2\r\n4\r\n" + Line("a", 4), {{"a", 4}, {"b", 2}});
    WriteFileBytes(InFolder("notes.txt"), "not the cache's");
    Cache cache(Folder());
    EXPECT_TRUE(cache.GetEntries().empty());
    EXPECT_FALSE(fs::exists(InFolder(Key("a") + ".png")));
    EXPECT_FALSE(fs::exists(InFolder(Key("b") + ".png")));
    EXPECT_TRUE(fs::exists(InFolder("notes.txt")));
    // A foreign index stays on disk, whereas one with the right tag and another version is
    // deleted, as the next test shows.
    EXPECT_EQ(ReadFileBytes(InFolder("record.vqz")).substr(0, 5), "XX_50");  // left as it was
}

TEST_F(RecentlyUsedCacheTest, IndexOfAnotherVersionClearsOnlyTheCachesOwnFiles) {
    Prepare("DT_50\r\n0.1\r\n4\r\n" + Line("a", 4), {{"a", 4}});
    WriteFileBytes(InFolder("notes.txt"), "kept");
    Cache cache(Folder());
    EXPECT_TRUE(cache.GetEntries().empty());
    EXPECT_EQ(cache.GetTotalBytes(), 0u);
    EXPECT_FALSE(fs::exists(InFolder(Key("a") + ".png")));
    EXPECT_FALSE(fs::exists(InFolder("record.vqz")));
    EXPECT_TRUE(fs::exists(InFolder("notes.txt")));
    EXPECT_TRUE(fs::exists(InFolder("lock.vqz")));
}

TEST_F(RecentlyUsedCacheTest, EntryWhoseFileIsMissingIsDroppedAndTheTotalRecomputed) {
    // The index claims 4 + 6 = 10 bytes, but only a's file exists.
    Prepare("DT_50\r\n0.2\r\n10\r\n" + Line("a", 4) + Line("b", 6), {{"a", 4}});
    Cache cache(Folder());
    EXPECT_EQ(Keys(cache), std::vector<std::string>{Key("a")});
    EXPECT_EQ(cache.GetTotalBytes(), 4u);
    // Opening is enough to rewrite the index with b's line gone and the total lowered to 4; no
    // Store or Evict is needed.
    EXPECT_EQ(ReadFileBytes(InFolder("record.vqz")), "DT_50\r\n0.2\r\n4\r\n" + Line("a", 4));
}

TEST_F(RecentlyUsedCacheTest, TwentySixEntriesLoseExactlyTheLeastRecentlyUsed) {
    std::string index = "DT_50\r\n0.2\r\n26\r\n";
    std::vector<std::pair<std::string, size_t>> files;
    for (int i = 0; i < 26; ++i) {
        // Lines are written from d0 to d25 and the first is the most recent, so d25 is the one to
        // lose.
        index += Line("d" + std::to_string(i), 1);
        files.push_back({"d" + std::to_string(i), 1});
    }
    Prepare(index, files);
    Cache cache(Folder());
    // Opening does not evict: all 26 entries are still listed until Evict is called.
    ASSERT_EQ(cache.GetEntries().size(), 26u);
    EXPECT_TRUE(cache.Evict());
    EXPECT_EQ(cache.GetEntries().size(), 25u);
    EXPECT_EQ(cache.GetEntries().back().key.ToUtf8(), Key("d24"));
    EXPECT_FALSE(fs::exists(InFolder(Key("d25") + ".png")));
    EXPECT_TRUE(fs::exists(InFolder(Key("d24") + ".png")));
    EXPECT_EQ(cache.GetTotalBytes(), 25u);
    // With 25 entries left nothing is over the limit, and Evict reports that it removed nothing.
    EXPECT_FALSE(cache.Evict());
}

TEST_F(RecentlyUsedCacheTest, ByteLimitEvictsAndAVanishedFileDoesNotStopEviction) {
    Cache cache(Folder());
    const std::string data(100, 'p');
    cache.Store(Doc("a"), data.data(), data.size(), 0, 0, 0);
    cache.Store(Doc("b"), data.data(), data.size(), 0, 0, 0);
    // a was stored first and is therefore the first to be evicted, so eviction meets the missing
    // file straight away.
    fs::remove(InFolder(Key("a") + ".png"));  // gone behind the cache's back
    // Two entries are far below the count of 25, and their 200 bytes are below 250, so only the
    // added index bytes pass the limit. Without a, 100 bytes and a shorter index fit.
    cache.SetLimits(25, 250, 1.0);  // the index's own bytes count too
    EXPECT_TRUE(cache.Evict());
    EXPECT_EQ(Keys(cache), std::vector<std::string>{Key("b")});
    // a's 100 bytes leave the total even though there was no file to delete.
    EXPECT_EQ(cache.GetTotalBytes(), 100u);
}

TEST_F(RecentlyUsedCacheTest, RenameCopiesOnlyTheMostRecentEntry) {
    Cache cache(Folder());
    cache.Store(Doc("a"), "A", 1, 0, 0, 0);
    cache.Store(Doc("b"), "B", 1, 0, 0, 0);
    cache.Rename(Doc("a"), Doc("c"));  // a is not the most recent: nothing
    EXPECT_FALSE(fs::exists(InFolder(Key("c") + ".png")));
    EXPECT_EQ(cache.GetEntries().size(), 2u);

    cache.Rename(Doc("b"), Doc("c"));
    EXPECT_EQ(ReadFileBytes(InFolder(Key("c") + ".png")), "B");
    // The copy goes to the front as a new entry, so two entries become three.
    EXPECT_EQ(Keys(cache), (std::vector<std::string>{Key("c"), Key("b"), Key("a")}));
    EXPECT_TRUE(fs::exists(InFolder(Key("b") + ".png")));  // the old entry stays
}

TEST_F(RecentlyUsedCacheTest, KeysThatAreNotPlainNamesEndTheIndex) {
    // This file sits one level above the cache folder, exactly where the key "../victim" plus
    // ".png" would lead.
    const std::string outside = m_dir.File("victim.png");
    WriteFileBytes(outside, "keep");
    Prepare("DT_50\r\n0.2\r\n5\r\n" + Line("a", 1) + "../victim 0 0 0 4\r\n" + Line("b", 1),
            {{"a", 1}, {"b", 1}});
    Cache cache(Folder());
    // b's line is well formed and its file exists, but it follows the bad key, and reading stops
    // there.
    EXPECT_EQ(Keys(cache), std::vector<std::string>{Key("a")});
    // Zero limits make Evict discard entries, which would reach the outside file if the bad key
    // had been kept.
    cache.SetLimits(0, 0, 0);
    cache.Evict();
    EXPECT_EQ(ReadFileBytes(outside), "keep");
}

TEST_F(RecentlyUsedCacheTest, SecondHolderOfTheLockWaitsOnlyForItsBound) {
    Cache first(Folder());
    const auto start = std::chrono::steady_clock::now();
    // The lock also shuts out a second cache in the same process. The 100 ms is the longest it may
    // wait before it throws.
    EXPECT_ANY_THROW(Cache(Folder(), std::chrono::milliseconds(100)));
    // The wide margin over 100 ms allows for a slow machine; the point is only that the wait ends.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
}

TEST_F(RecentlyUsedCacheTest, SingletonIsNotMadeByARenameAndReportsItsFailure) {
    // The path setting outlives this test, so it is saved here and put back at the end.
    const UString saved = PDF::Resource::GetPersistentCachePath();
    PDF::Resource::GetPathSettings().SetPersistentCachePath(UString(m_dir.File("persistent")));
    // The checks below mean something only if nothing earlier in this process made the singleton.
    ASSERT_FALSE(Cache::IsCreated());
    Cache::OnDocumentRenamed(Doc("a"), Doc("b"));
    EXPECT_FALSE(Cache::IsCreated());
    EXPECT_FALSE(fs::exists(m_dir.File("persistent")));

    // The persistent folder itself is missing: only one level is made, so
    // making the singleton fails with the documented message.
    try {
        Cache::GetInstance();
        ADD_FAILURE() << "no exception";
    } catch (const Exception& e) {
        // rfind with position 0 is a prefix test; the text after the line break is left open.
        EXPECT_EQ(e.GetMessage().rfind("Unable to create RecentlyUsedCache Singleton: \n", 0), 0u);
    }
    // A failed creation must not leave the singleton marked as made.
    EXPECT_FALSE(Cache::IsCreated());
    PDF::Resource::GetPathSettings().SetPersistentCachePath(saved);
}

} // namespace
} // namespace vqz::Common
