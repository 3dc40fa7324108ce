/*
 * Runs the filter adapters on known patterns: one source shared by several threads, a reader over
 * a caller's memory block, a chain of sources, RC4, and bit-level reading and writing. Reading is
 * by window: Size tells how much is available and Consume moves past it, while Seek and
 * SetStreamLength choose the range that ReadAll returns. Bit fields go most significant bit first,
 * and a writer's last bits come out only with FlushBits. Readers that follow one another on the
 * same source depend on the earlier one releasing its window.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <thread>
#include <vector>

#include "Filters/BitStreamReader.h"
#include "Filters/BitStreamWriter.h"
#include "Filters/ChainedFilter.h"
#include "Filters/CryptoFilter.h"
#include "Filters/ExtBufInputFilter.h"
#include "Filters/MappedFile.h"
#include "Filters/MemoryFilter.h"
#include "Filters/StdFile.h"
#include "Filters/ThreadSafeFilter.h"
#include "FilterTestUtil.h"
#include "support/TestFiles.h"

using namespace vqz::Filters;
using vqz::UString;
using vqz::test::Pattern;
using vqz::test::ReadAll;
using vqz::test::ReadN;
using vqz::test::ScratchDir;
using vqz::test::ThrownMessage;

using vqz::test::InputOf;

namespace {

TEST(ThreadSafeFilter, ReadersOnSeveralThreadsGetTheirOwnRanges) {
    ScratchDir dir;
    std::string data = Pattern(400000);
    vqz::test::WriteFileBytes(dir.File("f"), data);
    struct Base {
        const char* name;
        std::function<std::unique_ptr<Filter>()> open;
    };
    // Factories rather than objects, because each ThreadSafeFilter takes over ownership of a
    // freshly opened base.
    const Base bases[] = {
        {"StdFile", [&] { return std::make_unique<StdFile>(UString(dir.File("f")), 0, 4096); }},
        {"MappedFile", [&] { return std::make_unique<MappedFile>(UString(dir.File("f"))); }},
    };
    for (const Base& base : bases) {
        ThreadSafeFilter shared(base.open());
        EXPECT_EQ(shared.GetName(), std::string("ThreadSafeFilter: ") + base.name);
        EXPECT_EQ(shared.GetLength(), data.size());
        EXPECT_EQ(shared.GetFilePath().ToUtf8(), dir.File("f"));

        constexpr int kThreads = 4;
        std::vector<std::unique_ptr<Filter>> readers;
        // The readers are made before any thread starts; after that a thread touches only its own
        // reader and its own slot in got, so the test itself needs no lock.
        for (int i = 0; i < kThreads; ++i) readers.push_back(shared.CreateInputIterator());
        std::vector<std::string> got(kThreads);
        std::vector<std::thread> threads;
        // 400,000 bytes over four threads give 100,000 each without a remainder, so the ranges
        // together cover the data.
        const size_t span = data.size() / kThreads;
        for (int i = 0; i < kThreads; ++i) {
            threads.emplace_back([&, i] {
                // Each reader reads its own range, then the whole data once more.
                readers[i]->Seek(int64_t(i * span), Filter::e_begin);
                // The length counts from the current position, so the seek comes first: reader 1
                // covers bytes 100,000 to 199,999.
                readers[i]->SetStreamLength(span);
                got[i] = ReadAll(*readers[i]);
                readers[i]->Seek(0, Filter::e_begin);
                // The limit has to be lifted, or the second pass would not reach the end of the
                // data.
                readers[i]->SetStreamLength(kNoLimit);
                got[i] += ReadAll(*readers[i]);
            });
        }
        // The results may be compared only after every thread has finished writing its slot.
        for (auto& t : threads) t.join();
        for (int i = 0; i < kThreads; ++i)
            EXPECT_EQ(got[i], data.substr(i * span, span) + data) << base.name << " reader " << i;
    }
}

TEST(ThreadSafeFilter, LimitSeekAndErrors) {
    std::string data = Pattern(300);
    ThreadSafeFilter f(InputOf(data));
    f.Seek(100, Filter::e_begin);
    f.SetStreamLength(10);
    EXPECT_EQ(ReadAll(f), data.substr(100, 10));
    // A new limit starts where the last read stopped: 100 + 10 = 110, and five more bytes leave
    // the position at 115.
    f.SetStreamLength(5);
    EXPECT_EQ(ReadAll(f), data.substr(110, 5));
    EXPECT_EQ(f.Tell(), 115u);
    // Five back from the end of 300 bytes is position 295.
    f.Seek(-5, Filter::e_end);
    f.SetStreamLength(kNoLimit);
    EXPECT_EQ(ReadAll(f), data.substr(295));
    EXPECT_EQ(ThrownMessage([&] { f.Seek(1, Filter::e_end); }), "File seek failed");

    // A memory filter opened for writing is not an input filter, so the constructor must refuse
    // it.
    auto out = std::make_unique<MemoryFilter>(16, false);
    try {
        ThreadSafeFilter bad(std::move(out));
        ADD_FAILURE();
    } catch (const vqz::Common::Exception& e) {
        EXPECT_EQ(e.GetMessage(), "Provided filter is not a seekable input filter");
        // The condition and the function name are compared as text, so rewording the check or
        // renaming the constructor breaks this test.
        EXPECT_EQ(e.GetConditionalExpression(),
                  "m_base_filter->CanSeek() && m_base_filter->IsInputFilter()");
        EXPECT_EQ(e.GetFunction(), "vqz::Filters::ThreadSafeFilter::ThreadSafeFilter");
    }
}

TEST(ExtBufInputFilter, ReadsSeeksAndLimits) {
    std::string block = Pattern(50);
    ExtBufInputFilter f(reinterpret_cast<const uint8_t*>(block.data()), block.size());
    EXPECT_STREQ(f.GetName(), "ExtBufFlt");
    EXPECT_EQ(ReadAll(f), block);
    EXPECT_EQ(f.Tell(), 50u);
    // Seeking exactly to the end is allowed and leaves an empty window; one byte further raises.
    f.Seek(0, Filter::e_end);
    EXPECT_EQ(f.Size(), 0u);
    EXPECT_EQ(ThrownMessage([&] { f.Seek(1, Filter::e_end); }), "File seek failed");
    f.Seek(10, Filter::e_begin);
    f.SetStreamLength(5);
    EXPECT_EQ(ReadAll(f), block.substr(10, 5));
    // The new iterator starts at the beginning of the block and without the limit, although f
    // itself stands at 15 with its five bytes used up.
    auto it = f.CreateInputIterator();
    EXPECT_EQ(ReadAll(*it), block);
}

TEST(ChainedFilter, ReadsMembersInTurn) {
    std::string a = Pattern(3000, 1), b = Pattern(100, 2);
    // The chain gets raw pointers, so fa and fb keep ownership and have to outlive it.
    auto fa = InputOf(a), fb = InputOf(b);
    Filter* members[] = {fa.get(), fb.get()};
    ChainedFilter f(members, 2);
    // The 3,000 bytes of the first member come as windows of 2,048 and 1,052; the second window
    // stops at the member's end instead of running on into b.
    EXPECT_EQ(f.Size(), 2048u);
    f.Consume(2048);
    EXPECT_EQ(f.Size(), 1052u);
    f.Consume(1052);
    EXPECT_EQ(f.Size(), 0u);

    auto fa2 = InputOf(a), fb2 = InputOf(b);
    Filter* again[] = {fa2.get(), fb2.get()};
    ChainedFilter g(again, 2);
    EXPECT_EQ(ReadAll(g), a + b);

    ChainedFilter none(nullptr, 0);
    EXPECT_EQ(none.Size(), 0u);
    EXPECT_FALSE(none.CanSeek());
}

TEST(CryptoFilter, TwiceGivesBackTheInput) {
    std::string data = Pattern(5000);
    const uint8_t key[] = {1, 2, 3, 4, 5};
    auto once = std::make_unique<CryptoFilter>(InputOf(data), key, 5);
    std::string encrypted = ReadAll(*once);
    EXPECT_NE(encrypted, data);
    // RC4 XORs a key stream onto the data, so a second pass with the same key, started from the
    // beginning of the stream, cancels the first.
    CryptoFilter twice(InputOf(encrypted), key, 5);
    EXPECT_EQ(ReadAll(twice), data);

    // Published RC4 vector: key "Key", text "Plaintext".
    const uint8_t k[] = {'K', 'e', 'y'};
    CryptoFilter v(InputOf("Plaintext"), k, 3);
    EXPECT_EQ(ReadAll(v), std::string("\xBB\xF3\x16\xE8\xD9\x40\xAF\x0A\xD3", 9));
}

TEST(BitStreamReader, SamplesAcrossBytes) {
    auto f = InputOf("\xAB\xCD");
    BitStreamReader r4(*f, 4);
    // The high half of each byte comes first: 0xAB gives 0xA, then 0xB.
    for (uint32_t want : {0xAu, 0xBu, 0xCu, 0xDu}) EXPECT_EQ(r4.GetSample(), want);
    // Running out of input raises the same message as an invalid field width.
    EXPECT_EQ(ThrownMessage([&] { r4.GetSample(); }), "BitsPerSample per sample is not valid.");

    auto g = InputOf("\xAB\xCD\xEF");
    // Each sample takes one and a half bytes: AB and the C, then the D and EF.
    BitStreamReader r12(*g, 12);
    EXPECT_EQ(r12.GetSample(), 0xABCu);
    EXPECT_EQ(r12.GetSample(), 0xDEFu);

    auto h = InputOf("\x80\x12\x34\x56\x78\xFF");
    BitStreamReader mixed(*h, 1);
    EXPECT_EQ(mixed.GetSample(), 1u);
    // Only one bit of 0x80 was used, but the byte as a whole counts as taken, so r32 starts at
    // 0x12.
    mixed.ReleaseWindow();  // reports the byte it took
    BitStreamReader r32(*h, 32);  // a fresh reader over the rest
    EXPECT_EQ(r32.GetSample(), 0x12345678u);
}

TEST(BitStreamReader, FieldsOfMixedWidthsAndByteAlignment) {
    // 3 bits, then 13, then a skip to the next byte and 32 bits.
    auto f = InputOf("\xB5\x5A\xC0\xDE\xAD\xBE\xEF");
    BitStreamReader r(*f, 8);
    // B5 5A is 101 10101 01011010 in binary: the first three bits give 5, the next thirteen
    // 0x155A.
    EXPECT_EQ(r.GetBits(3), 0x5u);
    EXPECT_EQ(r.GetBits(13), 0x155Au);
    EXPECT_EQ(r.GetBits(1), 1u);
    // One bit of 0xC0 has been read; the skip drops its other seven, so the next field starts at
    // 0xDE.
    r.SkipToByteBoundary();
    EXPECT_EQ(r.GetBits(32), 0xDEADBEEFu);
    EXPECT_EQ(r.Peek(), -1);
    EXPECT_EQ(ThrownMessage([&] { r.GetBits(0); }), "BitsPerSample per sample is not valid.");
    EXPECT_EQ(ThrownMessage([&] { r.GetBits(33); }), "BitsPerSample per sample is not valid.");
}

TEST(BitStreamWriter, PacksFieldsMostSignificantFirst) {
    uint8_t buf[16] = {};
    BitStreamBufWriter w(buf, buf + sizeof buf, 3);
    // The fields 001 010 011 100 101 make 15 bits, and one 0 bit of padding completes 00101001
    // 11001010, which is 0x29 0xCA.
    for (uint32_t v : {1u, 2u, 3u, 4u, 5u}) w.Write(v);
    w.FlushBits();
    EXPECT_EQ(w.GetPosition() - buf, 2);
    EXPECT_EQ(buf[0], 0x29);
    EXPECT_EQ(buf[1], 0xCA);

    // Wide fields at odd bit offsets, through a filter, read back.
    MemoryFilter out(64, false);
    BitStreamFltWriter a(out, 1);
    a.Write(1);
    // The flush pads the single bit to a whole byte, 0x80, so the next writer starts on a byte
    // boundary.
    a.FlushBits();
    BitStreamFltWriter b(out, 31);
    b.Write(0x7FFFFFFE);
    b.Write(0x12345678);
    // Only the low 31 bits are kept, which is why 0x7FFFFFFF is read back.
    b.Write(0xFFFFFFFF);
    b.FlushBits();
    // Switches the filter from writing to reading what it holds, with the count of consumed bytes
    // at zero.
    out.SetAsInputFilter();
    EXPECT_EQ(out.Count(), 0u);
    BitStreamReader r1(out, 8);
    EXPECT_EQ(r1.GetSample(), 0x80u);
    r1.ReleaseWindow();
    BitStreamReader r31(out, 31);
    EXPECT_EQ(r31.GetSample(), 0x7FFFFFFEu);
    EXPECT_EQ(r31.GetSample(), 0x12345678u & 0x7FFFFFFF);
    EXPECT_EQ(r31.GetSample(), 0x7FFFFFFFu);
}

// Bytes a memory writer leaves in a buffer of `size` bytes (0xEE where none
// was written), after writing `values` in fields of `width` bits and flushing.
std::vector<uint8_t> WrittenBytes(uint32_t width, std::initializer_list<uint32_t> values,
                                  size_t size = 8) {
    std::vector<uint8_t> buf(size, 0xEE);
    BitStreamBufWriter w(buf.data(), buf.data() + buf.size(), width);
    for (uint32_t v : values) w.Write(v);
    w.FlushBits();
    // Cutting the buffer at the writer's position makes a missing or surplus byte show as a
    // different length.
    buf.resize(static_cast<size_t>(w.GetPosition() - buf.data()));
    return buf;
}

TEST(BitStreamBufWriter, WritesSamplesIntoMemory) {
    using Bytes = std::vector<uint8_t>;
    // Three 4-bit fields fill a byte and a half; the flush pads the rest with zeros, giving 0x30.
    EXPECT_EQ(WrittenBytes(4, {1, 2, 3}), (Bytes{0x12, 0x30}));
    EXPECT_EQ(WrittenBytes(1, {1, 0, 1, 1, 0, 0, 1, 0}), (Bytes{0xB2}));
    EXPECT_EQ(WrittenBytes(1, {1, 0, 1, 1, 0, 0, 1, 0, 1}), (Bytes{0xB2, 0x80}));
    EXPECT_EQ(WrittenBytes(4, {0x1F, 0xF2}), (Bytes{0xF2})); // masked to 4 bits
    EXPECT_EQ(WrittenBytes(32, {0xDEADBEEF, 0x01020304}),
              (Bytes{0xDE, 0xAD, 0xBE, 0xEF, 0x01, 0x02, 0x03, 0x04}));
    EXPECT_EQ(WrittenBytes(1, {1}, 1), (Bytes{0x80}));
    EXPECT_EQ(WrittenBytes(8, {}), Bytes{}); // nothing pending, nothing written
}

TEST(BitStreamBufWriter, RefusesToWritePastTheEnd) {
    uint8_t buf[4] = {0xEE, 0xEE, 0xEE, 0xEE};
    // The writer is told of two bytes while the array has four, so a write past the end lands in a
    // byte that can be checked.
    BitStreamBufWriter w(buf, buf + 2, 8);
    for (uint32_t v : {1u, 2u, 3u}) w.Write(v); // still in the accumulator
    EXPECT_EQ(ThrownMessage([&] { w.FlushBits(); }),
              "Bit stream written past the end of its buffer");
    // The bytes that fit are stored before the exception, and the position stops at the end of the
    // buffer.
    EXPECT_EQ(buf[0], 1);
    EXPECT_EQ(buf[1], 2);
    EXPECT_EQ(buf[2], 0xEE);
    EXPECT_EQ(w.GetPosition(), buf + 2);

    // A 32-bit field into a 3-byte buffer: refused on the fourth byte.
    BitStreamBufWriter w32(buf, buf + 3, 32);
    w32.Write(0xA1B2C3D4);
    EXPECT_THROW(w32.FlushBits(), std::exception);
    // A1, B2 and C3 went in; the byte after the end keeps its filler.
    EXPECT_EQ(buf[2], 0xC3);
    EXPECT_EQ(buf[3], 0xEE);
}

} // namespace
