// A scratch file read back while it grows: readers see every byte written
// (also bytes written after they were made) and nothing else, a reader's
// window stays readable while the file is mapped anew under it, and readers
// on other threads read right while the file grows.
#include "Filters/GrowingFile.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "Filters/FilterReader.h"
#include "Filters/FilterWriter.h"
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

std::shared_ptr<GrowingFile> Create(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    EXPECT_GE(fd, 0);
    return std::make_shared<GrowingFile>(fd, UString(path));
}

void Append(GrowingFile& file, const std::string& bytes, bool flush = true) {
    auto out = file.CreateWriter();
    FilterWriter w(*out);
    w.WriteBuffer(bytes.data(), bytes.size());
    if (flush)
        w.FlushAll();
}

// The mappings of the file at `path` in this process.
int MappingsOf(const std::string& file_path) {
    const std::string path = std::filesystem::canonical(file_path).string();
    std::ifstream maps("/proc/self/maps");
    int count = 0;
    for (std::string line; std::getline(maps, line);)
        count += line.size() >= path.size() &&
                 line.compare(line.size() - path.size(), path.size(), path) == 0;
    return count;
}

TEST(GrowingFile, ReadersSeeWhatWasWrittenAlsoAfterTheyWereMadeAndNoMore) {
    ScratchDir dir;
    const std::string path = dir.File("scratch");
    auto file = Create(path);
    auto early = file->CreateReader();
    EXPECT_EQ(early->Size(), 0u);
    EXPECT_EQ(ThrownMessage([&] { early->Seek(1, Filter::e_begin); }), "File seek failed");

    Append(*file, "stream\rfirst");
    // Bytes still in a writer's buffer are not the file's yet.
    Append(*file, "never flushed", false);
    EXPECT_EQ(file->Size(), 12u);
    EXPECT_STREQ(early->GetName(), "GrowingFileReader");
    EXPECT_EQ(early->GetFilePath().ToUtf8(), path);
    EXPECT_EQ(ReadAll(*early), "stream\rfirst");

    // A window handed out before the file grew past its first mapping stays
    // readable while another reader has it mapped anew, until its own reader
    // moves on; then the old mapping goes.
    early->Seek(7, Filter::e_begin);
    const uint8_t* window = early->Begin();
    ASSERT_EQ(early->Size(), 5u);
    EXPECT_EQ(MappingsOf(path), 1);
    const std::string grown = Pattern(3 * GrowingFile::kFirstMappingSize + 123);
    Append(*file, grown);
    auto other = file->CreateReader();
    other->Seek(-1, Filter::e_end);
    EXPECT_EQ(ReadAll(*other), grown.substr(grown.size() - 1));
    EXPECT_EQ(MappingsOf(path), 2);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(window), 5), "first");
    EXPECT_EQ(ReadAll(*early), "first" + grown);
    EXPECT_EQ(MappingsOf(path), 1);

    // Seek and length limits follow the bytes written at the moment.
    auto late = early->CreateInputIterator();
    late->Seek(-3, Filter::e_end);
    EXPECT_EQ(ReadAll(*late), grown.substr(grown.size() - 3));
    EXPECT_EQ(ThrownMessage([&] { late->Seek(1, Filter::e_cur); }), "File seek failed");
    Append(*file, "tail");
    late->Seek(1, Filter::e_cur);
    EXPECT_EQ(ReadAll(*late), "ail");
    late->Seek(12 + 10, Filter::e_begin);
    late->SetStreamLength(4);
    EXPECT_EQ(ReadAll(*late), grown.substr(10, 4));
    EXPECT_EQ(late->Tell(), 12u + 14u);
    EXPECT_EQ(vqz::test::ReadFileBytes(path), "stream\rfirst" + grown + "tail");
}

TEST(GrowingFile, WritersSeekWithinWhatWasWrittenAndReadersOutliveTheClose) {
    ScratchDir dir;
    auto file = Create(dir.File("scratch"));
    Append(*file, "0123456789");
    {
        auto out = file->CreateWriter();
        EXPECT_EQ(out->Tell(), 10u);  // at the end
        EXPECT_EQ(ThrownMessage([&] { out->Seek(11, Filter::e_begin); }), "File seek failed");
        out->Seek(-4, Filter::e_end);
        FilterWriter w(*out);
        w.WriteBuffer("ab", 2);
        w.ReleaseWindow();
        EXPECT_EQ(out->Tell(), 8u);
        w.FlushAll();
    }
    auto reader = file->CreateReader();
    const std::string more = Pattern(2 * GrowingFile::kFirstMappingSize);
    Append(*file, more);
    // Closing maps what the readers have not seen yet: they need the file
    // descriptor no more.
    EXPECT_TRUE(file->Close());
    EXPECT_FALSE(file->IsOpen());
    EXPECT_EQ(ReadAll(*reader), "012345ab89" + more);
    EXPECT_EQ(ThrownMessage([&] { Append(*file, "x"); }), "The file is closed");
}

TEST(GrowingFile, ReadersOnOtherThreadsReadRightWhileTheFileGrows) {
    ScratchDir dir;
    auto file = Create(dir.File("scratch"));
    // Records of 1,000 bytes, each filled with its own pattern: together
    // several times the first mapping.
    constexpr int kRecords = 4000;
    constexpr size_t kRecord = 1000;
    std::atomic<bool> done{false};
    std::atomic<int> mismatches{0};
    std::vector<std::thread> readers;
    for (int t = 0; t < 4; ++t) {
        readers.emplace_back([&, t] {
            for (unsigned round = 0; !done.load() || round == 0; ++round) {
                const uint64_t records = file->Size() / kRecord;
                if (records == 0)
                    continue;
                const uint64_t pick = (round * 7919u + static_cast<unsigned>(t)) % records;
                auto reader = file->CreateReader();
                reader->Seek(static_cast<int64_t>(pick * kRecord), Filter::e_begin);
                if (ReadN(*reader, kRecord) != Pattern(kRecord, static_cast<unsigned>(pick)))
                    ++mismatches;
            }
        });
    }
    for (int i = 0; i < kRecords; ++i)
        Append(*file, Pattern(kRecord, static_cast<unsigned>(i)));
    done = true;
    for (std::thread& reader : readers)
        reader.join();
    EXPECT_EQ(mismatches.load(), 0);
    EXPECT_EQ(file->Size(), kRecords * kRecord);
}

// What the file cannot take goes to memory: under a file-size limit (with
// SIGXFSZ ignored, so that the write fails with EFBIG), the file keeps the
// bytes up to the limit and memory the rest; readers read across the seam
// and across memory blocks, also after the close, and bytes in the file
// are still rewritten in place. Run in a child process, where the limit
// can be set; it reports what went wrong through a pipe.
TEST(GrowingFile, BytesPastAFileSizeLimitAreKeptInMemory) {
    ScratchDir dir;
    const std::string path = dir.File("scratch");
    constexpr rlim_t kLimit = 100000;
    const std::string head = Pattern(kLimit - 10, 1);
    const std::string tail = Pattern(3 * GrowingFile::kMemoryBlockSize + 99, 2);
    auto body = [&] {
        std::string problems;
        auto expect = [&](bool ok, const std::string& what) {
            if (!ok)
                problems += what + "; ";
        };
        ::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{kLimit, kLimit};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        auto file = Create(path);
        Append(*file, head);
        expect(file->MemoryReason() == 0, "in memory too early");
        auto early = file->CreateReader();
        Append(*file, tail);
        expect(file->MemoryReason() == EFBIG, "reason " + std::to_string(file->MemoryReason()));
        expect(file->Size() == head.size() + tail.size(), "size");
        expect(vqz::test::ReadFileBytes(path) == head + tail.substr(0, 10), "file bytes");
        expect(ReadAll(*early) == head + tail, "read across the seam");
        // A rewrite across the seam: in the file where it holds the bytes,
        // in memory past them.
        {
            auto out = file->CreateWriter();
            out->Seek(static_cast<int64_t>(kLimit - 2), Filter::e_begin);
            FilterWriter w(*out);
            w.WriteBuffer("abcd", 4);
            w.FlushAll();
        }
        std::string expected = head + tail;
        expected.replace(kLimit - 2, 4, "abcd");
        auto late = file->CreateReader();
        late->Seek(static_cast<int64_t>(kLimit - 5), Filter::e_begin);
        expect(ReadAll(*late) == expected.substr(kLimit - 5), "read after the rewrite");
        expect(file->Close(), "close");
        late->Seek(0, Filter::e_begin);
        expect(ReadAll(*late) == expected, "read after the close");

        // Bytes that wait for the file go to memory for good when the file
        // cannot take them: the file keeps what it had.
        const std::string other = path + "-behind";
        auto behind = Create(other);
        behind->SetWriteBehind(2 * kLimit);
        Append(*behind, head);
        expect(vqz::test::ReadFileBytes(other).empty(), "written before enough gathered");
        Append(*behind, tail);
        expect(behind->MemoryReason() == EFBIG, "reason behind " + std::to_string(behind->MemoryReason()));
        expect(!behind->FlushToFile(), "flush");
        auto all = behind->CreateReader();
        expect(ReadAll(*all) == head + tail, "read what waited");
        return problems;
    };
    const vqz::test::ChildReport child = vqz::test::RunInChild(body);
    EXPECT_TRUE(child.ExitedCleanly()) << child.status;
    EXPECT_EQ(child.text, "");
}

// With write-behind, appended bytes wait in memory (where readers read
// them) until enough have gathered, then go to the file together; a
// rewrite goes where the bytes are, and FlushToFile sends what waits.
TEST(GrowingFile, WriteBehindGathersBytesBeforeTheyGoToTheFile) {
    ScratchDir dir;
    const std::string path = dir.File("scratch");
    auto file = Create(path);
    file->SetWriteBehind(100000);
    const std::string first = Pattern(60000, 1), second = Pattern(60000, 2), third = Pattern(70000, 3);
    Append(*file, first);
    auto reader = file->CreateReader();
    EXPECT_EQ(vqz::test::ReadFileBytes(path), "");
    EXPECT_EQ(ReadAll(*reader), first);
    Append(*file, second);
    EXPECT_EQ(vqz::test::ReadFileBytes(path), first + second);
    Append(*file, third);
    EXPECT_EQ(file->Size(), first.size() + second.size() + third.size());
    EXPECT_EQ(ReadAll(*reader), second + third);
    // A rewrite across the end of the file and into what waits.
    {
        auto out = file->CreateWriter();
        out->Seek(static_cast<int64_t>(first.size() + second.size() - 2), Filter::e_begin);
        FilterWriter w(*out);
        w.WriteBuffer("abcd", 4);
        w.FlushAll();
    }
    std::string expected = first + second + third;
    expected.replace(first.size() + second.size() - 2, 4, "abcd");
    EXPECT_TRUE(file->FlushToFile());
    EXPECT_EQ(file->MemoryReason(), 0);
    EXPECT_TRUE(vqz::test::ReadFileBytes(path) == expected);
    reader->Seek(0, Filter::e_begin);
    EXPECT_TRUE(ReadAll(*reader) == expected);
}

// A GrowingFile without a file keeps every byte in memory, and otherwise
// serves readers and writers as a file does.
TEST(GrowingFile, WithoutAFileEveryByteIsKeptInMemory) {
    auto file = std::make_shared<GrowingFile>(UString("/missing/scratch"), ENOENT);
    EXPECT_TRUE(file->IsOpen());
    EXPECT_EQ(file->MemoryReason(), ENOENT);
    auto early = file->CreateReader();
    const std::string bytes = Pattern(2 * GrowingFile::kMemoryBlockSize + 5);
    Append(*file, bytes);
    Append(*file, "never flushed", false);
    EXPECT_EQ(file->Size(), bytes.size());
    EXPECT_EQ(early->GetFilePath().ToUtf8(), "/missing/scratch");
    EXPECT_EQ(ReadAll(*early), bytes);
    {
        auto out = file->CreateWriter();
        out->Seek(static_cast<int64_t>(GrowingFile::kMemoryBlockSize - 1), Filter::e_begin);
        FilterWriter w(*out);
        w.WriteBuffer("xy", 2);
        w.FlushAll();
    }
    EXPECT_TRUE(file->Close());
    EXPECT_FALSE(file->IsOpen());
    std::string expected = bytes;
    expected.replace(GrowingFile::kMemoryBlockSize - 1, 2, "xy");
    early->Seek(0, Filter::e_begin);
    EXPECT_EQ(ReadAll(*early), expected);
    EXPECT_EQ(ThrownMessage([&] { Append(*file, "x"); }), "The file is closed");
}

} // namespace
