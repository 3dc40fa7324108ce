/*
 * Takes temporary files through their life: opened or opened on demand, written through an output
 * filter, read back through mapped readers, copied, closed and removed. Further tests cover the
 * fallback to memory when the folder is unusable, and the sweep that deletes entries left by ended
 * processes. A PrivateTempDir gives each test that touches the disk its own temporary folder, so
 * entries can be counted and swept without disturbing others. Writers are flushed before anything
 * is read back. The sweep tests put the id of a reaped child into file names to make them stale.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "Common/Exception.h"
#include "Common/ProcessIdentity.h"
#include "Common/SystemTempPath.h"
#include "Filters/Filter.h"
#include "Filters/FilterReader.h"
#include "Filters/FilterWriter.h"
#include "SDF/PrivateTempDir.h"
#include "SDF/TempFile.h"
#include "Filters/FilterTestUtil.h"
#include "support/TestFiles.h"

namespace vqz::SDF {
namespace {

namespace fs = std::filesystem;
using testing::PrivateTempDir;

// The id of a child process that has ended and been reaped.
uint32_t EndedProcessId() {
    // The child leaves through _exit, which skips the exit handlers and stream buffers it
    // inherited from the test program.
    const pid_t child = ::fork();
    if (child == 0)
        ::_exit(0);
    // Until it is waited for, an ended child remains as a zombie whose id still counts as in use,
    // and a sweep could take it for alive.
    int status = 0;
    ::waitpid(child, &status, 0);
    return static_cast<uint32_t>(child);
}

TEST(TempFileTest, IsCreatedPrivateUnderItsNameAndRemovedOnClose) {
    // Declared before the file, so that it is destroyed after it and the folder outlasts what lies
    // in it.
    PrivateTempDir tmp;
    TempFile file;
    file.OpenTempFile();
    const std::string path = file.GetPath().ToUtf8();
    const std::string name = fs::path(path).filename().string();
    EXPECT_EQ(fs::path(path).parent_path().string(), tmp.Path());
    // The tail has the form of a random UUID: version digit 4, and a variant digit of 8, 9, a or
    // b.
    EXPECT_TRUE(std::regex_match(
        name, std::regex("Vqz-" + Common::GetProcessIdentity().text +
                         "-[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}")))
        << name;
    struct stat st;
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    // The mask drops the file type bits. What is left allows the owner to read and write, and
    // nobody else anything.
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    {
        // The inner scope ends the writer and then the filter it writes to, before the file is
        // read.
        auto out = file.GetOutputFilter();
        Filters::FilterWriter w(*out);
        w.WriteBuffer("scratch data", 12);
        w.FlushAll();
    }
    auto in = file.GetMappedFile();
    EXPECT_EQ(test::ReadAll(*in), "scratch data");
    // Let go before closing here; closing under live readers is tried in the next test.
    in.reset();

    // Reopening keeps the name and starts empty.
    EXPECT_TRUE(file.Close());
    EXPECT_FALSE(fs::exists(path));
    file.OpenTempFile();
    EXPECT_EQ(file.GetPath().ToUtf8(), path);
    EXPECT_EQ(fs::file_size(path), 0u);
    EXPECT_NE(TempFile().GetPath(), file.GetPath());
}

// Readers are handed out once per stream read back: they share the file's
// one descriptor and one mapping, read what was appended after they were
// made, and read on after the file is closed and removed.
TEST(TempFileTest, ReadersShareOneDescriptorAndMappingAndFollowTheFile) {
    PrivateTempDir tmp;
    TempFile file;
    // There is no call to OpenTempFile: asking for the output opens the file on first use. A later
    // call goes on at the end of what was written before.
    auto append = [&](const std::string& bytes) {
        auto out = file.GetOutputFilter();
        Filters::FilterWriter w(*out);
        w.WriteBuffer(bytes.data(), bytes.size());
        w.FlushAll();
    };
    auto open_descriptors = [] {
        // The listing itself holds a descriptor, which is counted too. It adds the same to each
        // call, so only differences between counts mean anything.
        return std::distance(fs::directory_iterator("/proc/self/fd"), fs::directory_iterator());
    };
    auto mappings = [&] {
        // The kernel lists one line per mapping with the path of its file, and the file's name is
        // unique enough to search for.
        const std::string name = fs::path(file.GetPath().ToUtf8()).filename().string();
        std::ifstream maps("/proc/self/maps");
        int count = 0;
        for (std::string line; std::getline(maps, line);)
            count += line.find(name) != std::string::npos;
        return count;
    };

    append("record 0;");
    // Taken after the first append, so the file's own descriptor is already part of the baseline.
    const auto descriptors = open_descriptors();
    std::vector<std::unique_ptr<Filters::Filter>> readers;
    for (int i = 0; i < 64; ++i) {
        // The vector keeps all 64 readers alive until the counts below. A descriptor or mapping
        // for each would show as 64 more.
        readers.push_back(file.GetMappedFile());
        // 9 is the length of "record 0;".
        readers.back()->SetStreamLength(9);
        EXPECT_EQ(test::ReadAll(*readers.back()), "record 0;");
    }
    EXPECT_EQ(open_descriptors(), descriptors);
    EXPECT_EQ(mappings(), 1);

    // Appended after the readers were made.
    append("record 1;");
    // The length counts from the current position, so it is set after the seek: from offset 9,
    // nine more bytes are the second record.
    readers.front()->Seek(9, Filters::Filter::e_begin);
    readers.front()->SetStreamLength(9);
    EXPECT_EQ(test::ReadAll(*readers.front()), "record 1;");

    const std::string path = file.GetPath().ToUtf8();
    EXPECT_TRUE(file.Close());
    EXPECT_FALSE(fs::exists(path));
    readers.back()->Seek(0, Filters::Filter::e_begin);
    // 18 covers both records, although this reader was made when only the first existed and the
    // path is now gone.
    readers.back()->SetStreamLength(18);
    EXPECT_EQ(test::ReadAll(*readers.back()), "record 0;record 1;");
}

TEST(TempFileTest, NeverOpenedTouchesNothing) {
    PrivateTempDir tmp;
    { TempFile unused; }
    EXPECT_TRUE(fs::is_empty(tmp.Path()));
    // 0 means that the file has not fallen back to memory.
    EXPECT_EQ(TempFile().MemoryReason(), 0);
}

// A temporary folder that cannot take the file: its bytes are kept in
// memory, read back like those of a file, copied out whole, and the reason
// names the folder and what the system said; nothing is left behind.
TEST(TempFileTest, AFolderThatCannotTakeTheFileLeavesItsBytesInMemory) {
    PrivateTempDir tmp;
    test::WriteFileBytes(tmp.File("a-file"), "not a folder");
    // The first folder does not exist, and the second is a regular file used as one, so the system
    // reports two different errors.
    const struct {
        std::string folder;
        int error;
    } cases[] = {
        {tmp.File("missing"), ENOENT},
        {tmp.File("a-file"), ENOTDIR},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.folder);
        // Set before the TempFile is made, so that its path falls under this folder.
        Folian::SetSystemTempPath(UString(c.folder));
        TempFile file;
        EXPECT_EQ(file.MemoryReason(), 0);
        file.OpenTempFile();
        // The fallback is not an error to the caller: the file counts as open and still reports
        // the path it would have had.
        EXPECT_TRUE(file.IsOpen());
        EXPECT_EQ(fs::path(file.GetPath().ToUtf8()).parent_path().string(), c.folder);
        EXPECT_EQ(file.MemoryReason(), c.error);
        EXPECT_EQ(file.DescribeMemoryReason(),
                  "the temporary folder " + c.folder + " cannot be used (" + std::strerror(c.error) + ")");
        // Larger than a memory block, so that reads cross blocks.
        const std::string bytes = test::Pattern(3 * 65536 + 17);
        {
            auto out = file.GetOutputFilter();
            Filters::FilterWriter w(*out);
            // These five bytes shift the pattern off every multiple of 65536, so the seek to 5
            // below starts inside a block.
            w.WriteBuffer("head;", 5);
            w.WriteBuffer(bytes.data(), bytes.size());
            w.FlushAll();
        }
        auto in = file.GetMappedFile();
        in->Seek(5, Filters::Filter::e_begin);
        EXPECT_EQ(test::ReadAll(*in), bytes);
        const std::string copy = tmp.File("copy");
        // The copy goes to a folder that works, so only the temporary file itself is affected by
        // the bad one.
        EXPECT_TRUE(file.CopyTo(UString(copy)));
        EXPECT_EQ(test::ReadFileBytes(copy), "head;" + bytes);
        // Removed so that the next case starts without it and the count at the end finds only
        // "a-file".
        fs::remove(copy);
        EXPECT_TRUE(file.Close());
        // The reader keeps the memory alive after the file is closed, just as a mapped one
        // outlives the removed file.
        in->Seek(0, Filters::Filter::e_begin);
        in->SetStreamLength(5);
        EXPECT_EQ(test::ReadAll(*in), "head;");
    }
    EXPECT_FALSE(fs::exists(tmp.File("missing")));
    EXPECT_EQ(test::ReadFileBytes(tmp.File("a-file")), "not a folder");
    EXPECT_EQ(std::distance(fs::directory_iterator(tmp.Path()), fs::directory_iterator()), 1);
}

TEST(TempFileTest, CopyToReplacesAFileAndReportsAFailure) {
    PrivateTempDir tmp;
    TempFile file;
    {
        auto out = file.GetOutputFilter();
        Filters::FilterWriter w(*out);
        w.WriteBuffer("new", 3);
        w.FlushAll();
    }
    const std::string target = tmp.File("target.pdf");
    // Longer than the new contents: if the target were overwritten without being cut, "new" would
    // be followed by " contents".
    test::WriteFileBytes(target, "old contents");
    EXPECT_TRUE(file.CopyTo(UString(target)));
    EXPECT_EQ(test::ReadFileBytes(target), "new");
    EXPECT_TRUE(file.GetErrorMessage().IsEmpty());

    // What waits to go to the file is copied too.
    file.SetWriteBehind(1 << 20);
    {
        auto out = file.GetOutputFilter();
        Filters::FilterWriter w(*out);
        w.WriteBuffer(" waited", 7);
        w.FlushAll();
    }
    EXPECT_TRUE(file.CopyTo(UString(target)));
    EXPECT_EQ(test::ReadFileBytes(target), "new waited");

    // CopyTo does not create folders, and it reports the failure by its result and
    // GetErrorMessage, not by an exception.
    EXPECT_FALSE(file.CopyTo(UString(tmp.File("no/such/folder/x.pdf"))));
    const std::string message = file.GetErrorMessage().ToUtf8();
    // Searching backwards from position 0 can only match at the start, so the message must begin
    // with the system's text and may go on after it.
    EXPECT_EQ(message.rfind(std::strerror(ENOENT), 0), 0u) << message;
}

TEST(TempFileTest, MatchesOnlyTheWholeNamePattern) {
    // A match is the prefix, two runs of digits and a tail, joined by dashes. The tail may be
    // empty or hold dashes itself, but the dash before it is required. A process id above
    // 4294967295 is refused and not cut to 32 bits.
    struct Case {
        const char* name;
        bool matches;
        uint32_t pid;
    } cases[] = {
        {"Vqz-12-345-tail", true, 12},
        {"Vqz-12-345-", true, 12},
        {"Vqz-7-0-a-b-c", true, 7},
        {"Vqz-12-345", false, 0},       // nothing after the second number
        {"Vqz-12-34x-tail", false, 0},  // second part not all digits
        {"Vqzz-12-345-tail", false, 0}, // longer prefix
        {"Vqz--345-tail", false, 0},
        {"vqz-12-345-tail", false, 0},
        {"Vqz-99999999999-1-t", false, 0},  // no 32-bit process id
    };
    for (const Case& c : cases) {
        uint32_t pid = 0;
        EXPECT_EQ(MatchTempEntryName(c.name, "Vqz", pid), c.matches) << c.name;
        // What a failed match leaves in pid is not part of the contract, so it is not checked.
        if (c.matches) {
            EXPECT_EQ(pid, c.pid) << c.name;
        }
    }
}

TEST(TempFileTest, SweepRemovesOnlyEntriesOfEndedProcesses) {
    PrivateTempDir tmp;
    // Lies outside the swept folder, so the victim could only be reached through the link.
    test::ScratchDir outside;
    const std::string victim = outside.File("victim");
    test::WriteFileBytes(victim, "keep me");

    const std::string dead = std::to_string(EndedProcessId());
    const std::string alive = std::to_string(::getpid());
    const char* removed[] = {"Vqz-%d-1-x", "Vqz-%d-99-"};
    // Each of these fails one condition: the process is still running, the name breaks the
    // pattern, or the prefix is another one. Even the other prefix used for temporary entries
    // stays, since a sweep takes just the one it is given.
    const char* kept[] = {"Vqz-%a-1-x", "Vqz-%a-99999-other", "Vqz-%d-1x-y", "Vqzz-%d-1-y",
                          "Vqz-%d-1", "Veltrax-%d-1-y", "other"};
    // Puts the ended process's id for %d and the running one's for %a. Each mark is two characters
    // long and replaced once.
    auto expand = [&](std::string s) {
        for (auto [mark, value] : {std::pair{"%d", dead}, std::pair{"%a", alive}})
            if (auto at = s.find(mark); at != std::string::npos)
                s.replace(at, 2, value);
        return s;
    };
    for (const char* n : removed)
        test::WriteFileBytes(tmp.File(expand(n)), "x");
    for (const char* n : kept)
        test::WriteFileBytes(tmp.File(expand(n)), "x");
    // The link has a stale name that would match. It must neither be removed nor lead the sweep to
    // its target.
    const std::string link = tmp.File("Vqz-" + dead + "-1-link");
    ASSERT_EQ(::symlink(victim.c_str(), link.c_str()), 0);

    RemoveStaleTempFiles("Vqz");

    for (const char* n : removed)
        EXPECT_FALSE(fs::exists(tmp.File(expand(n)))) << n;
    for (const char* n : kept)
        EXPECT_TRUE(fs::exists(tmp.File(expand(n)))) << n;
    // Asks about the link itself, where fs::exists would follow it and report on the target.
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(test::ReadFileBytes(victim), "keep me");
}

TEST(TempFileTest, SweepRemovesAFolderWithItsContentsWithoutFollowingLinks) {
    PrivateTempDir tmp;
    test::ScratchDir outside;
    const std::string victim = outside.File("victim");
    test::WriteFileBytes(victim, "keep me");
    const std::string folder = tmp.File("Veltrax-" + std::to_string(EndedProcessId()) + "-5-d");
    fs::create_directories(folder + "/sub/deeper");
    test::WriteFileBytes(folder + "/sub/deeper/page.bin", "data");
    ASSERT_EQ(::symlink(victim.c_str(), (folder + "/sub/file-link").c_str()), 0);
    // Following this link while deleting would empty the outside folder, victim included. Links
    // inside a stale folder do go away with it, unlike the top-level one in the test before.
    ASSERT_EQ(::symlink(outside.Path().c_str(), (folder + "/dir-link").c_str()), 0);

    RemoveStaleTempFiles("Veltrax");

    EXPECT_FALSE(fs::exists(folder));
    EXPECT_EQ(test::ReadFileBytes(victim), "keep me");
}

// The sweep runs when the process makes its first temporary entry, and takes
// the stale entries of both prefixes then. Checked in a fresh process (the
// threadsafe death-test style runs the test anew), whose sweep has not run.
TEST(TempFileTest, FirstTemporaryFileSweepsStaleEntriesOfBothPrefixes) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    PrivateTempDir tmp;
    const std::string dead = std::to_string(EndedProcessId());
    const std::string file = tmp.File(std::string(kTempFilePrefix) + "-" + dead + "-1-x");
    const std::string folder = tmp.File(std::string(kTempFolderPrefix) + "-" + dead + "-1-d");
    test::WriteFileBytes(file, "x");
    fs::create_directories(folder + "/sub");
    // The new process runs the test from its start, so it makes its own folder and stale entries,
    // which "before" confirms. Expectations failing in there would not reach this process, so the
    // outcome travels as the exit code. std::exit does not destroy locals, hence the explicit
    // Close.
    EXPECT_EXIT(
        {
            const bool before = fs::exists(file) && fs::exists(folder);
            TempFile temp;
            temp.OpenTempFile();
            const bool swept = !fs::exists(file) && !fs::exists(folder);
            const bool made = fs::exists(temp.GetPath().ToUtf8());
            temp.Close();
            std::exit(before && swept && made ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(TempFileTest, SweepOfAMissingTempFolderDoesNothing) {
    PrivateTempDir tmp;
    // Points at a path that is never created; the sweep takes it as nothing to do and does not
    // raise.
    Folian::SetSystemTempPath(UString(tmp.File("missing")));
    EXPECT_NO_THROW(RemoveStaleTempFiles("Vqz"));
}

} // namespace
} // namespace vqz::SDF
