#include <gtest/gtest.h>

#include <map>

#include "DecoderTestUtil.h"
#include "FilterTestUtil.h"
#include "Filters/LZWDecode.h"

using namespace vqz::Filters;
using vqz::test::Pattern;
using vqz::test::ReadByteByByte;
using vqz::test::ReadWindows;
using vqz::test::Source;
using vqz::test::Trickle;

namespace {

// Writes LZW codes most significant bit first at the width a decoder with the
// given early change reads them: it follows the decoder's next free code,
// including the clear of a full table.
class CodeWriter {
public:
    explicit CodeWriter(int early) : m_early(early) {}

    void Put(uint32_t code) {
        const uint32_t reach = m_next + static_cast<uint32_t>(m_early);
        const uint32_t width = reach >= 2048 ? 12 : reach >= 1024 ? 11 : reach >= 512 ? 10 : 9;
        m_acc = (m_acc << width) | code;
        m_bits += width;
        m_total_bits += width;
        while (m_bits >= 8) {
            m_out.push_back(static_cast<char>(m_acc >> (m_bits - 8)));
            m_bits -= 8;
        }
        if (code == 256) {
            Reset();
        } else if (code != 257) {
            if (m_next >= 4097) Reset();
            if (m_first) m_first = false;
            else ++m_next;
        }
    }
    // Pads the last byte with zero bits.
    std::string Finish() {
        if (m_bits) m_out.push_back(static_cast<char>(m_acc << (8 - m_bits)));
        m_bits = 0;
        return m_out;
    }
    uint32_t Next() const { return m_next; }
    uint64_t TotalBits() const { return m_total_bits; }

private:
    void Reset() {
        m_next = 258;
        m_first = true;
    }
    int m_early;
    uint64_t m_acc = 0;
    uint32_t m_bits = 0;
    uint64_t m_total_bits = 0;
    uint32_t m_next = 258;
    bool m_first = true;
    std::string m_out;
};

// A plain LZW encoder; it clears its table before the decoder's fills up.
std::string Encode(const std::string& data, int early, bool leading_clear = true) {
    CodeWriter w(early);
    std::map<std::string, uint32_t> dict;
    uint32_t next = 258;
    auto reset = [&] {
        dict.clear();
        for (int i = 0; i < 256; ++i) dict[std::string(1, static_cast<char>(i))] = i;
        next = 258;
    };
    reset();
    if (leading_clear) w.Put(256);
    std::string cur;
    for (char ch : data) {
        std::string ext = cur + ch;
        if (dict.count(ext)) {
            cur = ext;
            continue;
        }
        w.Put(dict[cur]);
        dict[ext] = next++;
        cur = std::string(1, ch);
        if (next == 4094) {
            w.Put(dict[cur]);
            cur.clear();
            w.Put(256);
            reset();
        }
    }
    if (!cur.empty()) w.Put(dict[cur]);
    w.Put(257);
    return w.Finish();
}

// Text that repeats with variations, so that codes go past 511, 1023 and 2047.
std::string Text(size_t n) {
    std::string s;
    for (size_t i = 0; s.size() < n; ++i) s += "line " + std::to_string(i * 7919 % 1000) + " of text; ";
    s.resize(n);
    return s;
}

TEST(LZWDecode, RoundTripsThroughEveryCodeWidthWithBothEarlyChanges) {
    for (int early : {0, 1}) {
        SCOPED_TRACE(early);
        for (const std::string& data : {Text(60000), Pattern(9000)}) {
            const std::string encoded = Encode(data, early);
            LZWDecode whole(Source(encoded), early);
            EXPECT_EQ(ReadWindows(whole), data);
            LZWDecode trickled(Trickle(encoded), early);
            EXPECT_EQ(ReadByteByByte(trickled), data);
        }
        // Early change decides the widths: the other value misreads the data.
        LZWDecode wrong(Source(Encode(Text(5000), early)), 1 - early);
        EXPECT_NE(ReadWindows(wrong), Text(5000));
    }
}

TEST(LZWDecode, WidthGrowsAfterCode510WithEarlyChangeAndAfter511Without) {
    // Code i (from 0) is read when the next free code is 258 + i - 1. With
    // early change 1 codes from i = 254 on are 10 bits wide, without it from
    // i = 255 on; 260 literals and the end code are written.
    const std::map<int, uint64_t> bits = {{1, 254 * 9 + 7 * 10}, {0, 255 * 9 + 6 * 10}};
    for (int early : {0, 1}) {
        SCOPED_TRACE(early);
        CodeWriter w(early);
        std::string expected;
        for (int i = 0; i < 260; ++i) {
            w.Put(static_cast<uint32_t>(i % 256));
            expected.push_back(static_cast<char>(i % 256));
        }
        w.Put(257);
        EXPECT_EQ(w.TotalBits(), bits.at(early));
        LZWDecode d(Source(w.Finish()), early);
        EXPECT_EQ(ReadWindows(d), expected);
    }
}

TEST(LZWDecode, StartsWithoutClearCodeAndRestartsOnClear) {
    CodeWriter w(1);
    for (uint32_t c : {65u, 66u, 258u, 256u, 67u, 258u, 257u}) w.Put(c);
    // After the clear, 258 is the KwKwK code of "C".
    LZWDecode d(Source(w.Finish()), 1);
    EXPECT_EQ(ReadWindows(d), "ABABCCC");
}

TEST(LZWDecode, CodeBeyondTheNextFreeCodeEndsTheData) {
    CodeWriter w(1);
    for (uint32_t c : {65u, 66u, 67u}) w.Put(c);  // next free code: 260
    w.Put(300);
    w.Put(68);
    LZWDecode d(Source(w.Finish()), 1);
    EXPECT_EQ(ReadWindows(d), "ABC");
}

TEST(LZWDecode, FullTableIsClearedWithoutClearCode) {
    CodeWriter w(1);
    std::string expected;
    // 3840 codes after the start take the next free code to 4097.
    for (int i = 0; i < 3840; ++i) {
        w.Put(static_cast<uint32_t>(i % 200));
        expected.push_back(static_cast<char>(i % 200));
    }
    ASSERT_EQ(w.Next(), 4097u);
    w.Put('A');  // read at 12 bits, then the table is cleared
    ASSERT_EQ(w.Next(), 258u);
    w.Put('B');  // 9 bits again
    w.Put(258);  // "AB"
    w.Put(257);
    LZWDecode d(Source(w.Finish()), 1);
    EXPECT_EQ(ReadWindows(d), expected + "ABAB");
}

TEST(LZWDecode, TruncatedDataGivesAPrefix) {
    const std::string data = Text(20000);
    const std::string encoded = Encode(data, 1);
    for (size_t cut : {size_t(1), size_t(2), encoded.size() / 3, encoded.size() - 4}) {
        LZWDecode d(Source(encoded.substr(0, cut)), 1);
        const std::string out = ReadWindows(d);
        EXPECT_EQ(data.compare(0, out.size(), out), 0) << cut;
        EXPECT_LT(out.size(), data.size());
    }
    // Garbage decodes to something or nothing, never more than the table allows.
    LZWDecode garbage(Source(Pattern(5000, 7)), 1);
    ReadWindows(garbage);
}

} // namespace
