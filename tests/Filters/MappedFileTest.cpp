#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include <cstring>

#include "Filters/FilterReader.h"
#include "Filters/MappedFile.h"
#include "FilterTestUtil.h"
#include "support/ChildProcess.h"
#include "support/TestFiles.h"

using namespace vqz::Filters;
using vqz::UString;
using vqz::test::Pattern;
using vqz::test::ReadAll;
using vqz::test::ReadN;
using vqz::test::ScratchDir;
using vqz::test::ThrownMessage;

namespace {

constexpr uint64_t kChunk = MappingManager::kChunkSize;

// A sparse file of `size` bytes with `bytes` written at `at`.
void MakeSparse(const std::string& path, uint64_t size, uint64_t at = 0, const std::string& bytes = "") {
    int fd = open(path.c_str(), O_CREAT | O_TRUNC | O_WRONLY, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(ftruncate(fd, static_cast<off_t>(size)), 0);
    if (!bytes.empty()) {
        ASSERT_EQ(pwrite(fd, bytes.data(), bytes.size(), static_cast<off_t>(at)), ssize_t(bytes.size()));
    }
    close(fd);
}

TEST(MappedFile, SmallAndEmptyFiles) {
    ScratchDir dir;
    vqz::test::WriteFileBytes(dir.File("empty"), "");
    MappedFile empty(UString(dir.File("empty")));
    EXPECT_EQ(empty.Size(), 0u);
    EXPECT_EQ(empty.Size(), 0u);

    std::string data = Pattern(5000);
    vqz::test::WriteFileBytes(dir.File("f"), data);
    MappedFile f(UString(dir.File("f")));
    EXPECT_STREQ(f.GetName(), "MappedFile");
    EXPECT_EQ(f.GetFilePath().ToUtf8(), dir.File("f"));
    EXPECT_EQ(f.Size(), 1024u);  // one window at most
    EXPECT_EQ(ReadAll(f), data);

    f.Seek(5000, Filter::e_begin);
    EXPECT_EQ(f.Size(), 0u);
    EXPECT_EQ(ThrownMessage([&] { f.Seek(5001, Filter::e_begin); }), "File seek failed");
    EXPECT_EQ(ThrownMessage([&] { f.Seek(-1, Filter::e_begin); }), "File seek failed");
    EXPECT_EQ(f.Tell(), 5000u);
    f.Seek(-100, Filter::e_end);
    f.Seek(10, Filter::e_cur);
    f.SetStreamLength(20);
    EXPECT_EQ(ReadAll(f), data.substr(4910, 20));
    f.SetStreamLength(5);  // raising the limit again continues
    EXPECT_EQ(ReadAll(f), data.substr(4930, 5));
}

TEST(MappedFile, LimitCountsBytesAlreadyInTheWindow) {
    ScratchDir dir;
    std::string data = Pattern(5000);
    vqz::test::WriteFileBytes(dir.File("f"), data);
    MappedFile f(UString(dir.File("f")));
    f.Seek(100, Filter::e_begin);
    EXPECT_EQ(f.Size(), 1024u);
    f.SetStreamLength(2000);
    EXPECT_EQ(ReadAll(f), data.substr(100, 2000));
}

TEST(MappedFile, MissingPathOrFolder) {
    ScratchDir dir;
    EXPECT_EQ(ThrownMessage([&] { MappedFile f(UString(dir.File("none"))); }), "File does not exist.");
    EXPECT_EQ(ThrownMessage([&] { MappedFile f(UString(dir.Path())); }), "File does not exist.");
}

// The message of opening `path`, in a child process that runs as the user
// nobody when the test runs as root (root reads any file).
std::string ThrownWithoutRoot(const std::string& path) {
    return vqz::test::RunInChild([&] {
               if (geteuid() == 0 && (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0))
                   return std::string("root cannot be given up: ") + std::strerror(errno);
               return ThrownMessage([&] { MappedFile f{UString(path)}; });
           })
        .text;
}

// A file that cannot be opened: the message says so in the same words
// whatever the reason, and adds the system's reason.
TEST(MappedFile, AFileThatCannotBeOpenedSaysWhy) {
    ScratchDir dir;
    const std::string prefix = "Unknown Exception while trying to open file. ";

    // No permission to read it (for root, in a child run as nobody).
    ASSERT_EQ(chmod(dir.Path().c_str(), 0755), 0);
    vqz::test::WriteFileBytes(dir.File("unread.pdf"), "%PDF-1.4");
    ASSERT_EQ(chmod(dir.File("unread.pdf").c_str(), 0), 0);
    EXPECT_EQ(ThrownWithoutRoot(dir.File("unread.pdf")), prefix + "(Permission denied)");

    // A loop of links, and a path through it: the status cannot be read,
    // which is not the same as a missing file.
    ASSERT_EQ(symlink("b", dir.File("a").c_str()), 0);
    ASSERT_EQ(symlink("a", dir.File("b").c_str()), 0);
    EXPECT_EQ(ThrownMessage([&] { MappedFile f(UString(dir.File("a"))); }),
              prefix + "(Too many levels of symbolic links)");

    // A pipe is refused at once rather than waited on for a writer.
    ASSERT_EQ(mkfifo(dir.File("pipe").c_str(), 0644), 0);
    EXPECT_EQ(ThrownMessage([&] { MappedFile f(UString(dir.File("pipe"))); }), prefix + "(not a regular file)");

    // No descriptor left.
    vqz::test::WriteFileBytes(dir.File("f"), "data");
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &saved), 0);
    const int lowest_free = dup(0);
    ASSERT_GE(lowest_free, 0);
    close(lowest_free);
    rlimit low = saved;
    low.rlim_cur = static_cast<rlim_t>(lowest_free);
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &low), 0);
    const std::string no_descriptor = ThrownMessage([&] { MappedFile f(UString(dir.File("f"))); });
    setrlimit(RLIMIT_NOFILE, &saved);
    EXPECT_EQ(no_descriptor, prefix + "(Too many open files)");
}

TEST(MappedFile, ReadsAcrossAChunkBoundary) {
    ScratchDir dir;
    std::string marks = Pattern(100, 7);
    MakeSparse(dir.File("f"), 2 * kChunk, kChunk - 50, marks);
    MappedFile f(UString(dir.File("f")));
    f.Seek(static_cast<int64_t>(kChunk - 50), Filter::e_begin);
    EXPECT_EQ(f.Size(), 50u);  // a window stops at the end of its chunk
    EXPECT_EQ(ReadN(f, 50), marks.substr(0, 50));
    EXPECT_EQ(f.Size(), 1024u);  // the next refill starts the next chunk
    EXPECT_EQ(ReadN(f, 50), marks.substr(50));
    EXPECT_TRUE(f.GetManager().IsChunkMapped(1));

    // The file ends exactly at the end of the second chunk.
    f.Seek(-10, Filter::e_end);
    EXPECT_EQ(ReadAll(f), std::string(10, '\0'));
    EXPECT_EQ(f.Tell(), 2 * kChunk);
}

TEST(MappedFile, OneWholeChunkReadsToItsEnd) {
    ScratchDir dir;
    MakeSparse(dir.File("f"), kChunk, kChunk - 3, "end");
    MappedFile f(UString(dir.File("f")));
    FilterReader r(f);
    uint64_t n = 0;
    int last[3] = {};
    for (int c; (c = r.Get()) >= 0; ++n) {
        last[0] = last[1];
        last[1] = last[2];
        last[2] = c;
    }
    EXPECT_EQ(n, kChunk);
    EXPECT_EQ(std::string({char(last[0]), char(last[1]), char(last[2])}), "end");
}

TEST(MappedFile, BudgetWithMoreReadersThanItAllows) {
    ScratchDir dir;
    // 300 MiB: twelve chunks, ten of which fill the 250 MiB budget.
    MakeSparse(dir.File("f"), 12 * kChunk, 10 * kChunk, "eleventh");
    MappedFile owner(UString(dir.File("f")));
    MappingManager& m = owner.GetManager();
    std::vector<std::unique_ptr<Filter>> readers;
    for (int i = 0; i < 10; ++i) {
        readers.push_back(owner.CreateInputIterator());
        readers.back()->Seek(int64_t(i) * int64_t(kChunk), Filter::e_begin);
        ASSERT_EQ(readers.back()->Size(), 1024u);
    }
    EXPECT_EQ(m.GetMappedTotal(), MappingManager::kMappingBudget);

    auto eleventh = owner.CreateInputIterator();
    eleventh->Seek(10 * int64_t(kChunk), Filter::e_begin);
    EXPECT_EQ(ReadN(*eleventh, 8), "eleventh");
    EXPECT_EQ(eleventh->Size(), 1016u);  // a copied window of 1,024 bytes
    EXPECT_EQ(m.GetUseCount(10), 0);    // ...and the chunk was let go at once
    for (int i = 0; i < 10; ++i) EXPECT_EQ(m.GetUseCount(i), 1);

    // Reader 0 moves on: its old chunk is the first one unmapped.
    readers[0]->Seek(11 * int64_t(kChunk), Filter::e_begin);
    EXPECT_EQ(readers[0]->Size(), 1024u);
    EXPECT_FALSE(m.IsChunkMapped(0));
    EXPECT_TRUE(m.IsChunkMapped(11));
    EXPECT_TRUE(m.IsChunkMapped(1));
    EXPECT_LE(m.GetMappedTotal(), MappingManager::kMappingBudget);
}

TEST(MappedFile, IteratorsShareTheMappingAndOutliveTheirOwnerSafely) {
    ScratchDir dir;
    std::string data = Pattern(3000);
    vqz::test::WriteFileBytes(dir.File("f"), data);
    auto owner = std::make_unique<MappedFile>(UString(dir.File("f")));
    EXPECT_EQ(ReadN(*owner, 100), data.substr(0, 100));
    auto it = owner->CreateInputIterator();
    EXPECT_EQ(it->Tell(), 0u);
    EXPECT_EQ(ReadN(*it, 10), data.substr(0, 10));  // window of chunk 0 still held
    owner.reset();
    // The window handed out before the close stays readable...
    EXPECT_EQ(ReadN(*it, 1000), data.substr(10, 1000));
    // ...and the next refill reports the closed file.
    it->Seek(2000, Filter::e_begin);
    EXPECT_EQ(ThrownMessage([&] { it->Size(); }), "File is closed, cannot access data");
}

TEST(MappedFile, FileCutShorterIsAnErrorNotACrash) {
    ScratchDir dir;
    std::string data = Pattern(20000);
    vqz::test::WriteFileBytes(dir.File("f"), data);
    MappedFile f(UString(dir.File("f")));
    EXPECT_EQ(ReadN(f, 1500), data.substr(0, 1500));
    ASSERT_EQ(truncate(dir.File("f").c_str(), 100), 0);
    EXPECT_EQ(ThrownMessage([&] { ReadN(f, 10000); }),
              "The file has been cut shorter since it was opened, cannot access data");
}

} // namespace
