/*
 * Checks deflate decoding and encoding against each other and against zlib. Decoders own their
 * source and are drained by window or byte by byte; encoders own their sink, so the tests that
 * read the result keep a raw pointer to it and do so while the encoder is alive. Output is
 * complete only after the writer's Flush, which ends the stream. Bad input makes a decoder end its
 * data early, whereas a sink without room makes the encoder throw.
 */
#include <gtest/gtest.h>

#include "DecoderTestUtil.h"
#include "FilterTestUtil.h"
#include "Filters/FilterWriter.h"
#include "Filters/FlateEncode.h"
#include "Filters/MemoryFilter.h"

using namespace vqz::Filters;
using vqz::test::Pattern;
using vqz::test::ReadByteByByte;
using vqz::test::ReadWindows;
using vqz::test::Source;
using vqz::test::ThrownMessage;
using vqz::test::Trickle;

namespace {

std::string Data() { return Pattern(100000) + std::string(50000, 'x') + Pattern(3000, 5); }

TEST(FlateDecode, DecodesWholeAndTrickledSourcesAlike) {
    const std::string data = Data();
    const std::string z = vqz::test::ZlibCompress(data);
    FlateDecode whole(Source(z));
    EXPECT_STREQ(whole.GetName(), "FlateDecode");
    EXPECT_EQ(ReadWindows(whole), data);
    // With one input byte per window the decoder has to pick up again after every byte, be it in
    // the header, a block or the checksum.
    FlateDecode trickled(Trickle(z));
    EXPECT_EQ(ReadByteByByte(trickled), data);
}

TEST(FlateDecode, GarbageAfterTheStreamIsLeftUnread) {
    const std::string data = Data();
    const std::string z = vqz::test::ZlibCompress(data);
    FlateDecode d(Source(z + "garbage after the stream"));
    EXPECT_EQ(ReadWindows(d), data);
    // The source stands exactly behind the checksum, so reading can go on there with whatever
    // follows the stream.
    EXPECT_EQ(d.GetAttachedFilter()->Count(), z.size());
    EXPECT_EQ(ReadWindows(*d.GetAttachedFilter()), "garbage after the stream");
}

TEST(FlateDecode, TruncatedOrDamagedDataEndsQuietly) {
    const std::string data = Data();
    const std::string z = vqz::test::ZlibCompress(data);
    // Cut: a prefix of the data, no exception.
    for (size_t cut : {size_t(0), size_t(1), size_t(2), z.size() / 2, z.size() - 1}) {
        FlateDecode d(Source(z.substr(0, cut)));
        const std::string out = ReadWindows(d);
        EXPECT_EQ(data.compare(0, out.size(), out), 0) << cut;
        // Cutting only the last byte damages the checksum and not the data, so full output is
        // allowed there; cuts up to the middle must lose something.
        if (cut <= z.size() / 2) {
            EXPECT_LT(out.size(), data.size());
        }
    }
    // A damaged byte in the middle: what came before it, then the end.
    std::string damaged = z;
    for (size_t i = z.size() / 2; i < z.size() / 2 + 16; ++i) damaged[i] = static_cast<char>(0xFF);
    FlateDecode d(Source(damaged));
    EXPECT_NE(ReadWindows(d), data);
    // A corrupt header, and a raw deflate stream without zlib header.
    std::string bad_header = z;
    // The low four bits of the first zlib byte name the method and must be 8 for deflate; 0x12 has
    // 2 there.
    bad_header[0] = 0x12;
    FlateDecode bad(Source(bad_header));
    EXPECT_EQ(ReadWindows(bad), "");
    FlateDecode raw(Source(z.substr(2)));
    EXPECT_EQ(ReadWindows(raw), "");
}

// Encodes `data` written in pieces of `piece` bytes into a memory sink.
std::string Encode(const std::string& data, size_t piece) {
    auto sink = std::make_unique<MemoryFilter>(0, false);
    // The encoder takes over the sink on the next line; the pointer stays valid because the
    // encoder lives until the return.
    MemoryFilter* out = sink.get();
    FlateEncode enc(std::move(sink));
    FilterWriter w(enc);
    // A piece of 0 would never advance the loop. For empty data the loop does not run, and the
    // flush alone makes the stream.
    for (size_t i = 0; i < data.size(); i += piece)
        w.WriteBuffer(data.data() + i, std::min(piece, data.size() - i));
    w.Flush();
    return std::string(reinterpret_cast<const char*>(out->GetBuffer()), out->Count());
}

TEST(FlateEncode, RoundTripsAndEmptyInputMakesAMinimalStream) {
    const std::string data = Data();
    for (size_t piece : {size_t(1), size_t(1000), data.size()}) {
        const std::string z = Encode(data, piece);
        FlateDecode d(Source(z));
        EXPECT_EQ(ReadWindows(d), data) << piece;
    }
    const std::string empty = Encode("", 1);
    EXPECT_EQ(empty.size(), 8u);  // header, one empty block, checksum
    FlateDecode d(Source(empty));
    EXPECT_EQ(ReadWindows(d), "");
    FlateEncode names(std::make_unique<MemoryFilter>(0, false));
    EXPECT_STREQ(names.GetName(), "FlateEncode");
    EXPECT_STREQ(names.GetDecodeName(), "FlateDecode");
}

// Encoders reuse the state of earlier ones: nothing of an earlier stream,
// finished or dropped half-way, may show in a later one, and encoders alive
// at once keep apart.
TEST(FlateEncode, EncodersOneAfterAnotherAndSideBySideAreIndependent) {
    const std::string data = Data();
    // Made with the same data and piece size as the later runs, so those can be compared with it
    // byte for byte.
    const std::string expected = Encode(data, 1000);
    {
        FlateEncode dropped(std::make_unique<MemoryFilter>(0, false));
        FilterWriter w(dropped);
        w.WriteBuffer(Pattern(70000, 3).data(), 70000);  // never finished
    }
    EXPECT_EQ(Encode(data, 1000), expected);
    auto sink_a = std::make_unique<MemoryFilter>(0, false);
    auto sink_b = std::make_unique<MemoryFilter>(0, false);
    MemoryFilter* out_a = sink_a.get();
    MemoryFilter* out_b = sink_b.get();
    FlateEncode a(std::move(sink_a));
    FlateEncode b(std::move(sink_b));
    FilterWriter wa(a), wb(b);
    const std::string other = Pattern(5000, 7);
    for (size_t i = 0; i < data.size(); i += 1000) {
        wa.WriteBuffer(data.data() + i, std::min<size_t>(1000, data.size() - i));
        // The shorter data ends after five rounds; from then on only the first encoder goes on,
        // with the second still open.
        if (i < other.size())
            wb.WriteBuffer(other.data() + i, std::min<size_t>(1000, other.size() - i));
    }
    wa.Flush();
    wb.Flush();
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(out_a->GetBuffer()), out_a->Count()),
              expected);
    FlateDecode d(Source(std::string(reinterpret_cast<const char*>(out_b->GetBuffer()),
                                     out_b->Count())));
    EXPECT_EQ(ReadWindows(d), other);
}

// A sink that counts its flushes and takes `room` bytes in all.
class LimitedSink : public BufFilter {
public:
    explicit LimitedSink(uint64_t room) : BufFilter(nullptr, 64, false), m_room(room) {}
    const char* GetName() const override { return "LimitedSink"; }
    void Flush() override { ++flushes; }
    uint64_t Process() override {
        const uint64_t written = static_cast<uint64_t>(mp_pos - mp_buf_begin);
        data.append(reinterpret_cast<char*>(mp_buf_begin), written);
        // The subtraction is capped so that the unsigned room cannot wrap. With room 10 and a full
        // window of 64 it falls to 0, and the returned 0 tells the encoder that there is no more
        // space.
        m_room -= std::min(m_room, written);
        return std::min<uint64_t>(m_room, 64);
    }
    int flushes = 0;
    std::string data;

private:
    uint64_t m_room;
};

TEST(FlateEncode, SinkWithoutRoomRaisesAndSecondFlushDoesNothing) {
    {
        FlateEncode enc(std::make_unique<LimitedSink>(10));
        FilterWriter w(enc);
        const std::string data = Pattern(50000);
        // Write and flush stand in one call because the encoder may hold output back, so either
        // can be the one that throws.
        EXPECT_EQ(ThrownMessage([&] {
                      w.WriteBuffer(data.data(), data.size());
                      w.Flush();
                  }),
                  "The attached stream is corrupt");
    }
    auto sink = std::make_unique<LimitedSink>(1 << 20);
    LimitedSink* s = sink.get();
    FlateEncode enc(std::move(sink));
    FilterWriter w(enc);
    w.WriteBuffer("abcabcabc", 9);
    w.Flush();
    // The first flush already ended the stream; a second one must not reach the sink, so its count
    // stays at 1.
    enc.Flush();
    EXPECT_EQ(s->flushes, 1);
}

} // namespace
