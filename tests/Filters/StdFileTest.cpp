/*
 * Drives StdFile against real files in a scratch directory in its read, write, append and update
 * modes, and once over a stream that is already open. Output goes into the buffer through a
 * FilterWriter or directly through Begin and Consume, and tests that write leave an inner scope,
 * ending the StdFile, before they look at the result. Buffers are mostly far smaller than the
 * data, so that refills, seeks and stream limits meet the buffer's edges.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <filesystem>

#include "Filters/FilterReader.h"
#include "Filters/FilterWriter.h"
#include "Filters/StdFile.h"
#include "FilterTestUtil.h"
#include "support/TestFiles.h"

using namespace vqz::Filters;
using vqz::UString;
using vqz::test::Pattern;
using vqz::test::ReadAll;
using vqz::test::ReadN;
using vqz::test::ScratchDir;
using vqz::test::ThrownMessage;

namespace {

TEST(StdFile, OpenErrors) {
    ScratchDir dir;
    // A directory gives the same message as a missing file.
    EXPECT_EQ(ThrownMessage([&] { StdFile f(dir.Path().c_str()); }), "Unable to open the file");
    EXPECT_EQ(ThrownMessage([&] { StdFile f(dir.File("missing").c_str()); }), "Unable to open the file");
    vqz::test::WriteFileBytes(dir.File("a"), "x");
    // The file exists, so it is the mode value 7 that makes the open fail.
    EXPECT_EQ(ThrownMessage([&] { StdFile f(UString(dir.File("a")), 7, 64); }), "Unable to open the file");
    // A path of 9001 characters is refused with a message of its own, apart from files that cannot
    // be opened.
    std::string too_long = "/" + std::string(9000, 'a');
    EXPECT_EQ(ThrownMessage([&] { StdFile f(UString(too_long), 0, 64); }), "Invalid filename");
    try {
        StdFile f(dir.File("missing").c_str());
    } catch (const vqz::Common::Exception& e) {
        // The exception carries the failed condition and the function's name as text, so renaming
        // m_stream or InitW has to be matched here.
        EXPECT_EQ(e.GetConditionalExpression(), "m_stream != NULL");
        EXPECT_EQ(e.GetFunction(), "vqz::Filters::StdFile::InitW");
    }
}

TEST(StdFile, WritesAndReadsBackWithAbsolutePath) {
    ScratchDir dir;
    std::string data = Pattern(200000);
    {
        StdFile out(UString(dir.File("f.bin")), StdFile::e_write_mode, 4096);
        EXPECT_FALSE(out.IsInputFilter());
        FilterWriter w(out);
        w.WriteBuffer(data.data(), data.size());
        w.Flush();
        EXPECT_EQ(out.Tell(), data.size());
    }
    // A relative spelling is made absolute.
    std::string cwd = std::filesystem::current_path();
    // The working directory belongs to the whole process, so it is changed just for the
    // constructor and put back before the checks. The path therefore has to be resolved on
    // opening. Nothing here creates "sub", so "sub/.." has to be dropped from the text of the
    // path.
    ASSERT_EQ(chdir(dir.Path().c_str()), 0);
    StdFile in("./sub/../f.bin");
    ASSERT_EQ(chdir(cwd.c_str()), 0);
    EXPECT_EQ(in.GetFilePath().ToUtf8(), dir.File("f.bin"));
    EXPECT_EQ(in.FileSize(), data.size());
    EXPECT_EQ(ReadAll(in), data);
    EXPECT_EQ(in.Tell(), data.size());
}

TEST(StdFile, ReadOfMoreThanTheBufferStopsAtTheEnd) {
    ScratchDir dir;
    std::string data = Pattern(5000);
    vqz::test::WriteFileBytes(dir.File("f"), data);
    StdFile in(UString(dir.File("f")), StdFile::e_read_mode, 4096);
    FilterReader r(in);
    std::string got(10000, '\0');
    // The request exceeds both the 4096-byte buffer and the file, so Read has to refill, and then
    // returns the 5000 bytes there are instead of raising.
    EXPECT_EQ(r.Read(reinterpret_cast<uint8_t*>(got.data()), 10000), 5000u);
    EXPECT_EQ(got.substr(0, 5000), data);
}

TEST(StdFile, AppendModeContinuesAtTheEnd) {
    ScratchDir dir;
    vqz::test::WriteFileBytes(dir.File("f"), "hello");
    {
        StdFile out(UString(dir.File("f")), StdFile::e_append_mode, 64);
        // Position and count both start at the five bytes already in the file, not at 0.
        EXPECT_EQ(out.Tell(), 5u);
        EXPECT_EQ(out.Count(), 5u);
        FilterWriter w(out);
        w.WriteBuffer(" world", 6);
        w.Flush();
        // Append mode writes at the end whatever the position, so the '!' follows "world" instead
        // of replacing the 'h'.
        out.Seek(0, Filter::e_begin);
        w.WriteUChar('!');
        w.Flush();
    }
    EXPECT_EQ(vqz::test::ReadFileBytes(dir.File("f")), "hello world!");
}

TEST(StdFile, UpdateModeOverwritesInPlace) {
    ScratchDir dir;
    vqz::test::WriteFileBytes(dir.File("f"), "0123456789");
    {
        StdFile out(UString(dir.File("f")), StdFile::e_update_mode, 64);
        FilterWriter w(out);
        w.WriteBuffer("ab", 2);
        w.Flush();
        // The first writer is flushed before the position moves. "XY" then replaces bytes 5 and 6,
        // and the rest of the ten bytes stay because update mode does not truncate.
        out.Seek(5, Filter::e_begin);
        FilterWriter w2(out);
        w2.WriteBuffer("XY", 2);
        w2.Flush();
    }
    EXPECT_EQ(vqz::test::ReadFileBytes(dir.File("f")), "ab234XY789");
}

TEST(StdFile, OutputSeekDrainsPendingBytes) {
    ScratchDir dir;
    {
        StdFile out(UString(dir.File("f")), StdFile::e_write_mode, 64);
        // These bytes bypass any writer and are merely counted by Consume. The seek has to write
        // them out before it moves; then 'Z' replaces the 'c' at offset 2 and "def" survives.
        std::memcpy(out.Begin(), "abcdef", 6);
        out.Consume(6);
        out.Seek(2, Filter::e_begin);  // the six bytes were only in the buffer
        std::memcpy(out.Begin(), "Z", 1);
        out.Consume(1);
        out.Flush();
    }
    EXPECT_EQ(vqz::test::ReadFileBytes(dir.File("f")), "abZdef");
}

TEST(StdFile, StreamLengthAndSeeks) {
    ScratchDir dir;
    std::string data = Pattern(1000);
    vqz::test::WriteFileBytes(dir.File("f"), data);
    StdFile in(UString(dir.File("f")), StdFile::e_read_mode, 100);

    // Nothing has been read yet, so a limit of 0 leaves no bytes to give.
    in.SetStreamLength(0);
    EXPECT_EQ(in.Size(), 0u);

    in.Seek(500, Filter::e_begin);
    // The limit counts from the current position: 30 bytes from 500 here, while from 990 below
    // only 10 are left in the file.
    in.SetStreamLength(30);
    EXPECT_EQ(ReadAll(in), data.substr(500, 30));
    in.Seek(990, Filter::e_begin);
    in.SetStreamLength(30);
    EXPECT_EQ(ReadAll(in), data.substr(990));  // fewer at the end of the file

    // Bytes already buffered are still delivered after a limit is set.
    in.Seek(0, Filter::e_begin);
    in.SetStreamLength(StdFile::kDefaultBufferSize);
    // Size fills the 100-byte buffer. The limit of 0 set next stops further reads from the file
    // only, so a request for 1000 bytes still gets these 100.
    EXPECT_EQ(in.Size(), 100u);
    in.SetStreamLength(0);
    EXPECT_EQ(ReadN(in, 1000), data.substr(0, 100));
}

TEST(StdFile, SeekInsideTheBufferAndBack) {
    ScratchDir dir;
    std::string data = Pattern(1000);
    vqz::test::WriteFileBytes(dir.File("f"), data);
    StdFile in(UString(dir.File("f")), StdFile::e_read_mode, 256);
    EXPECT_EQ(ReadN(in, 10), data.substr(0, 10));
    uint8_t* window = in.Begin();
    in.Seek(50, Filter::e_begin);  // forward inside the buffered bytes
    // The window stood at byte 10, so byte 50 lies 40 further on in the same buffer, and the
    // pointer shows that it was not refilled. Count starts again from 0 after the seek.
    EXPECT_EQ(in.Begin(), window + 40);
    EXPECT_EQ(in.Count(), 0u);
    EXPECT_EQ(ReadN(in, 5), data.substr(50, 5));
    EXPECT_EQ(in.Count(), 5u);
    in.Seek(3, Filter::e_begin);  // backwards: through the file
    EXPECT_EQ(in.Count(), 0u);
    EXPECT_EQ(ReadN(in, 5), data.substr(3, 5));
    // Relative seeks count from the position the reader sees.
    in.Seek(100, Filter::e_cur);
    // Five bytes read from offset 3 leave the reader at 8, and 8 + 100 is 108.
    EXPECT_EQ(in.Tell(), 108u);
    EXPECT_EQ(ReadN(in, 4), data.substr(108, 4));
    in.Seek(-10, Filter::e_end);
    EXPECT_EQ(ReadAll(in), data.substr(990));
    // From 1000 this would land at -4000, before the start of the file; the failed seek leaves the
    // position where it was.
    EXPECT_EQ(ThrownMessage([&] { in.Seek(-5000, Filter::e_cur); }), "File seek failed");
    EXPECT_EQ(in.Tell(), 1000u);
}

TEST(StdFile, IteratorsReadAlternately) {
    ScratchDir dir;
    std::string data = Pattern(300000);
    vqz::test::WriteFileBytes(dir.File("f"), data);
    StdFile in(UString(dir.File("f")), StdFile::e_read_mode, 4096);
    EXPECT_EQ(ReadN(in, 1000), data.substr(0, 1000));
    // Both iterators start at the position the file has now, 1000, and each keeps its own place
    // while they take turns.
    auto a = in.CreateInputIterator();
    auto b = in.CreateInputIterator();
    EXPECT_EQ(a->GetFilePath().ToUtf8(), dir.File("f"));
    std::string from_a, from_b;
    // Requests to a start at 777 bytes and grow by one each step, while b gets about half as much,
    // so the two drift apart and a reaches its end first. The step limit ends the loop should
    // either stop delivering.
    for (size_t step = 0; from_a.size() < data.size() - 1000 || from_b.size() < data.size() - 1000; ++step) {
        size_t n = 777 + step % 5000;
        from_a += ReadN(*a, n);
        from_b += ReadN(*b, n / 2 + 1);
        ASSERT_LT(step, 10000u);
    }
    EXPECT_EQ(from_a, data.substr(1000));
    EXPECT_EQ(from_b, data.substr(1000));
    EXPECT_EQ(a->Count(), data.size() - 1000);  // the re-seeks did not reset it

    StdFile out(UString(dir.File("g")), StdFile::e_write_mode, 64);
    EXPECT_EQ(ThrownMessage([&] { out.CreateInputIterator(); }),
              "CreateInputIterator is not supported by this filter");
}

TEST(StdFile, OverAnOpenStream) {
    FILE* stream = tmpfile();
    ASSERT_NE(stream, nullptr);
    {
        // The caller still owns the stream: the end of the StdFile leaves it open, which rewind,
        // fread and fclose below depend on.
        StdFile out(stream);
        EXPECT_TRUE(out.GetFilePath().IsEmpty());
        FilterWriter w(out);
        w.WriteBuffer("kept open", 9);
        w.Flush();
    }
    rewind(stream);
    char buf[16] = {};
    EXPECT_EQ(fread(buf, 1, sizeof buf, stream), 9u);
    EXPECT_STREQ(buf, "kept open");
    fclose(stream);
}

TEST(StdFile, IsSameFile) {
    ScratchDir dir;
    vqz::test::WriteFileBytes(dir.File("f"), "x");
    std::string cwd = std::filesystem::current_path();
    ASSERT_EQ(chdir(dir.Path().c_str()), 0);
    EXPECT_TRUE(IsSameFile(UString(std::string("f")), UString(dir.File("f"))));
    EXPECT_TRUE(IsSameFile(UString(dir.File("f")), UString(std::string("./f"))));
    ASSERT_EQ(chdir(cwd.c_str()), 0);
    // "g" was never created, and a missing file does not match an existing one in either order.
    EXPECT_FALSE(IsSameFile(UString(dir.File("f")), UString(dir.File("g"))));
    EXPECT_FALSE(IsSameFile(UString(dir.File("g")), UString(dir.File("f"))));
    // Two empty names count as the same file, but an empty name does not match a real one.
    EXPECT_TRUE(IsSameFile(UString(), UString()));
    EXPECT_FALSE(IsSameFile(UString(), UString(dir.File("f"))));
}

} // namespace
