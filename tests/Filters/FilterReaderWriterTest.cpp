/*
 * Checks the byte reader and writer that sit on filters, and the conversion of reals to and from
 * text. Writer cases run a callback against a memory filter and compare the bytes that come out;
 * formatted reals mostly take the same path, so their table covers writer and formatter together.
 * Reader cases put a memory filter, sometimes behind a chained filter with small windows, under a
 * reader. Parsing is held against tables and std::from_chars, decimal exponents against a plain
 * search.
 */
#include <gtest/gtest.h>

#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "Filters/ChainedFilter.h"
#include "Filters/CountFilter.h"
#include "Filters/FilterReader.h"
#include "Filters/FilterWriter.h"
#include "Filters/MemoryFilter.h"
#include "Filters/RealNumber.h"
#include "FilterTestUtil.h"
#include "support/TestFiles.h"

using namespace vqz::Filters;
using vqz::test::Pattern;
using vqz::test::ThrownMessage;

using vqz::test::InputOf;

namespace {

// Writes with `fn` into a memory filter and returns the bytes.
template <class Fn>
std::string Written(Fn fn) {
    // The 64 bytes are a starting size and no limit: one test sends 10,001 bytes through here and
    // expects all of them back.
    MemoryFilter out(64, false);
    FilterWriter w(out);
    fn(w);
    // The flush comes before the buffer and the count are read, so that bytes the writer still
    // holds are part of the result.
    w.Flush();
    return std::string(reinterpret_cast<const char*>(out.GetBuffer()), out.Count());
}

std::string Real(double v) {
    return Written([&](FilterWriter& w) { w.WriteReal(v); });
}

TEST(FilterReader, GetPeekAndEnd) {
    auto empty = InputOf("");
    FilterReader e(*empty);
    EXPECT_EQ(e.Get(), -1);
    EXPECT_EQ(e.Get(), -1);
    EXPECT_EQ(e.Peek(), -1);

    // The literal is split because a hex escape takes every hex digit that follows, the b
    // included. Byte 0xFF has to come back as 255; sign-extended it would be -1 and look like the
    // end.
    auto f = InputOf("\xff" "b");
    FilterReader r(*f);
    EXPECT_EQ(r.Peek(), 0xFF);
    EXPECT_EQ(r.Get(), 0xFF);
    EXPECT_EQ(r.Get(), 'b');
    EXPECT_EQ(r.Get(), -1);
    EXPECT_EQ(r.Tell(), 2u);
}

TEST(FilterReader, ReadAcrossWindowsStopsAtTheEnd) {
    // The chained filter hands the data out in 2,048-byte windows.
    std::string data = Pattern(5000);
    auto member = InputOf(data);
    Filter* members[] = {member.get()};
    ChainedFilter f(members, 1);
    FilterReader r(f);
    // Twice the available bytes are asked for, so Read has to join windows of 2,048, 2,048 and 904
    // bytes and then return the short count.
    std::string got(10000, '\0');
    EXPECT_EQ(r.Read(reinterpret_cast<uint8_t*>(got.data()), 10000), 5000u);
    got.resize(5000);
    EXPECT_EQ(got, data);
}

TEST(FilterReader, ReadAllReplacesTheVectorWithTheRest) {
    // The sizes pick the edges: nothing at all, 5,000 bytes as five exact chunks, 4,096 bytes
    // ending exactly with the second window, and 127 bytes, one less than the chunk.
    struct Case {
        size_t size, chunk;
    } cases[] = {{0, 0}, {5000, 0}, {5000, 1000}, {4096, 2048}, {127, 128}};
    for (const Case& c : cases) {
        const std::string data = Pattern(c.size);
        auto member = InputOf(data);
        Filter* members[] = {member.get()};
        ChainedFilter f(members, 1);  // 2,048-byte windows
        FilterReader r(f);
        std::vector<uint8_t> out(7, 0xAA);  // old content is replaced
        EXPECT_EQ(r.ReadAll(out, c.chunk), c.size) << c.size << "/" << c.chunk;
        EXPECT_EQ(std::string(out.begin(), out.end()), data) << c.size << "/" << c.chunk;
    }
}

TEST(FilterWriter, BytesHexAndIntegers) {
    const uint8_t hex[] = {0x00, 0xAB, 0xFF};
    EXPECT_EQ(Written([&](FilterWriter& w) { w.WriteHex(hex, 3); }), "00ABFF");
    EXPECT_EQ(Written([](FilterWriter& w) { w.WriteUInt(4294967295u); }), "4294967295");
    EXPECT_EQ(Written([](FilterWriter& w) { w.WriteUInt16(65535); }), "65535");
    EXPECT_EQ(Written([](FilterWriter& w) { w.WriteUInt64(18446744073709551615ull); }),
              "18446744073709551615");
    EXPECT_EQ(Written([](FilterWriter& w) { w.WriteUInt(0); }), "0");
    std::string big = Pattern(10000);
    EXPECT_EQ(Written([&](FilterWriter& w) {
                  w.WriteUChar('<');
                  w.WriteBuffer(big.data(), big.size());
              }),
              "<" + big);
}

TEST(FilterWriter, WriteFilterCopiesEverything) {
    std::string data = Pattern(9000);
    auto in = InputOf(data);
    FilterReader r(*in);
    EXPECT_EQ(Written([&](FilterWriter& w) { w.WriteFilter(r); }), data);
}

TEST(FilterWriter, CountsThroughACountFilter) {
    CountFilter count;
    FilterWriter w(count);
    std::string data = Pattern(10000);
    w.WriteBuffer(data.data(), data.size());
    w.FlushAll();
    EXPECT_EQ(count.Count(), 10000u);
    EXPECT_EQ(count.Tell(), 10000u);
    EXPECT_FALSE(count.CanSeek());
}

// A sink that takes 10 bytes and then gives no more room.
class FullSink : public BufFilter {
public:
    FullSink() : BufFilter(nullptr, 10, false) {}
    const char* GetName() const override { return "FullSink"; }
    void Flush() override {}
    // A refill of zero tells the writer that no room is left, which it must report by throwing.
    uint64_t Process() override { return 0; }
};

TEST(FilterWriter, FullSinkIsCorrupt) {
    struct Case {
        const char* function;
        std::function<void(FilterWriter&)> write;
    };
    const uint8_t bytes[12] = {};
    // Each case needs more than the 10 bytes of room: 11 single bytes, 6 bytes as 12 hex digits, a
    // block of 12, and three times the 8 characters of 0.333333, where the second no longer fits.
    // The expected names also show the layering: WriteHex fails inside WriteUChar and WriteReal
    // inside WriteBuffer.
    std::vector<Case> cases = {
        {"vqz::Filters::FilterWriter::WriteUChar",
         [](FilterWriter& w) { for (int i = 0; i < 11; ++i) w.WriteUChar('x'); }},
        {"vqz::Filters::FilterWriter::WriteUChar", [&](FilterWriter& w) { w.WriteHex(bytes, 6); }},
        {"vqz::Filters::FilterWriter::WriteBuffer", [&](FilterWriter& w) { w.WriteBuffer(bytes, 12); }},
        {"vqz::Filters::FilterWriter::WriteBuffer",
         [](FilterWriter& w) { for (int i = 0; i < 3; ++i) w.WriteReal(0.333333333); }},
    };
    for (const Case& c : cases) {
        FullSink sink;
        FilterWriter w(sink);
        try {
            c.write(w);
            ADD_FAILURE() << "no exception for " << c.function;
        } catch (const vqz::Common::Exception& e) {
            EXPECT_EQ(e.GetMessage(), "Output stream is corrupt");
            EXPECT_EQ(e.GetFunction(), c.function);
        }
    }
}

// Whole values print as integers up to about 2^51 in size. Other values are rounded to six
// significant digits, lose trailing zeros and keep at least one digit after the point. Values out
// of range, infinities and NaN print as 0.0.
TEST(RealNumber, FormatTable) {
    struct Case {
        double value;
        const char* text;
    };
    // 3.0000001 is not whole, so it becomes 3.0 and not 3. 1234567.5 keeps six digits, 1234570.0,
    // and 99999.95 carries into 100000.0. At the integer limit, 2^51 - 2 is still exact and 2^51 -
    // 1 already becomes 2251800000000000.0, while -2^51 is exact. Negative zero loses its sign.
    const Case cases[] = {
        {7, "7"},
        {-7, "-7"},
        {0.5, "0.5"},
        {0.05, "0.05"},
        {1.5, "1.5"},
        {-2.5, "-2.5"},
        {12.25, "12.25"},
        {100.5, "100.5"},
        {3.0000001, "3.0"},
        {0.9999999, "1.0"},
        {0.333333333, "0.333333"},
        {2.0 / 3.0, "0.666667"},
        {-2.0 / 3.0, "-0.666667"},
        {0.00001, "0.00001"},
        {1.23e-7, "0.000000123"},
        {123456.7, "123457.0"},
        {1234567.5, "1234570.0"},
        {1e20, "100000000000000000000.0"},
        {1e41, "0.0"},
        {1e-39, "0.0"},
        {0, "0"},
        {-0.0, "0"},
        {2251799813685246.0, "2251799813685246"},
        {2251799813685247.0, "2251800000000000.0"},
        {-2251799813685248.0, "-2251799813685248"},
        {INFINITY, "0.0"},
        {NAN, "0.0"},
        {99999.95, "100000.0"},
    };
    for (const Case& c : cases) EXPECT_EQ(Real(c.value), c.text) << "value " << c.value;
}

TEST(RealNumber, FormatRefusesASmallBuffer) {
    char buf[5];
    EXPECT_EQ(FormatReal(12.25, buf, 5), nullptr);  // "12.25" needs 6 bytes
    char ok[6];
    EXPECT_STREQ(FormatReal(12.25, ok, 6), "12.25");
    EXPECT_EQ(FormatReal(-7, buf, 2), nullptr);
}

// PowerOfTen clamps its argument to -304 and 304, and DecimalExponent stays within -304 to 303.
// For 0.05 the answer is -2, because 0.01 <= 0.05 < 0.1. NaN gives the lower limit, as 1e-310
// does.
TEST(RealNumber, PowerOfTenAndExponent) {
    EXPECT_EQ(PowerOfTen(0), 1.0);
    EXPECT_EQ(PowerOfTen(5), 1e5);
    EXPECT_EQ(PowerOfTen(-5), 1e-5);
    EXPECT_EQ(PowerOfTen(450), 1e304);
    EXPECT_EQ(PowerOfTen(-450), 1e-304);
    EXPECT_EQ(DecimalExponent(1.0), 0);
    EXPECT_EQ(DecimalExponent(999.0), 2);
    EXPECT_EQ(DecimalExponent(0.05), -2);
    EXPECT_EQ(DecimalExponent(1e-310), -304);
    EXPECT_EQ(DecimalExponent(NAN), -304);
    EXPECT_EQ(DecimalExponent(1e308), 303);
}

// The exponent is the largest e in [-304, 303] with PowerOfTen(e) <= a
// (-304 when there is none), also at and right around the powers of ten
// and for the numbers of ordinary content, which take a shorter search.
TEST(RealNumber, ExponentIsTheLargestPowerAtOrBelow) {
    // A plain scan upwards: the powers rise, so the last match is the largest. 0.0 and 1e-320
    // match nothing and keep the starting -304.
    auto reference = [](double a) {
        int32_t found = -304;
        for (int32_t e = -304; e <= 303; ++e)
            if (PowerOfTen(e) <= a)
                found = e;
        return found;
    };
    std::vector<double> values = {0.0, 1e-320, 0.5, 0.75, 1.5, 7.25, 612.0, 792.5, 0.333333, 1e15 + 1, 9.99e15};
    for (int32_t e = -20; e <= 25; ++e) {
        // For e = 3 the values are 1000, the doubles just below and just above it, 2500 and 9999.
        // The one just below must give 2 and the others 3.
        const double p = PowerOfTen(e);
        for (double v : {p, std::nextafter(p, 0.0), std::nextafter(p, HUGE_VAL), 2.5 * p, 9.999 * p})
            values.push_back(v);
    }
    for (double a : values)
        EXPECT_EQ(DecimalExponent(a), reference(a)) << a;
}

TEST(RealNumber, ParseFormsFoundInFiles) {
    struct Case {
        const char* text;
        double value;
        bool whole;
    };
    // The result says whether the text was used to its end; the value is set from the part read in
    // either case. Signs may repeat and one minus is enough, so -+-3 is -3. A minus among the
    // digits is skipped, which makes 3.-25 into 3.25. A second point or a letter stops the
    // reading: 1.2.3 gives 1.2 and 1e5 gives 1, both with false. Empty text and a lone minus count
    // as a complete 0.
    const Case cases[] = {
        {"12.5", 12.5, true},     {"-.5", -0.5, true},      {".5", 0.5, true},
        {"--3", -3, true},        {"-+-3", -3, true},       {"+4", 4, true},
        {"1.", 1, true},          {"-.0", 0, true},         {"0.3", 0.3, true},
        {"1.2.3", 1.2, false},    {"5x", 5, false},         {"", 0, true},
        {"3.-25", 3.25, true},    {"0.1", 0.1, true},       {"123456789012", 123456789012.0, true},
        {"-", 0, true},           {"1e5", 1, false},
    };
    for (const Case& c : cases) {
        double v = -99;
        EXPECT_EQ(ParseReal(c.text, v), c.whole) << c.text;
        EXPECT_EQ(v, c.value) << c.text;
    }
    double z = 1;
    ParseReal("-.0", z);
    // EXPECT_EQ holds 0.0 and -0.0 equal, so the sign of zero needs its own check.
    EXPECT_TRUE(std::signbit(z));
}

TEST(RealNumber, ParseLongDigitRuns) {
    double v = 0;
    EXPECT_TRUE(ParseReal(std::string(38, '9').c_str(), v));
    EXPECT_DOUBLE_EQ(v, 1e38);
    EXPECT_FALSE(ParseReal(std::string(39, '1').c_str(), v));
    // A very long fraction is read to its end and rounds correctly.
    std::string frac = "0." + std::string(5000, '3');
    EXPECT_TRUE(ParseReal(frac.c_str(), v));
    EXPECT_EQ(v, 1.0 / 3.0);
    std::string zeros = "1." + std::string(3000, '0') + "1";
    EXPECT_TRUE(ParseReal(zeros.c_str(), v));
    // The final 1 stands 3,001 places after the point, far below half a step of the double 1.0, so
    // it must vanish in rounding.
    EXPECT_EQ(v, 1.0);
}

// Short numbers take a quicker conversion than long ones; both must give the
// correctly rounded double, at the boundary of 15 and 16 digits too.
TEST(RealNumber, ShortAndLongDigitRunsRoundTheSame) {
    std::mt19937_64 random(34);
    for (int i = 0; i < 20000; ++i) {
        const int digits = 1 + static_cast<int>(random() % 18);
        // The point may stand anywhere from before the first digit, as in .123, to behind the
        // last. In that last case point equals digits, the loop never meets it and the text is an
        // integer.
        const int point = static_cast<int>(random() % static_cast<uint64_t>(digits + 1));
        std::string text;
        for (int d = 0; d < digits; ++d) {
            if (d == point)
                text.push_back('.');
            text.push_back(static_cast<char>('0' + random() % 10));
        }
        double expected = 0;
        // std::from_chars rounds correctly and ignores the locale, which makes it the yardstick
        // here.
        std::from_chars(text.data(), text.data() + text.size(), expected);
        double v = -1;
        ASSERT_TRUE(ParseReal(text.c_str(), v)) << text;
        ASSERT_EQ(v, expected) << text;
        ASSERT_TRUE(ParseReal(("-" + text).c_str(), v)) << text;
        ASSERT_EQ(v, -expected) << text;
    }
    for (const char* text : {"999999999999999", "9999999999999999", "0.000000000000001",
                             "123456789012345.", ".123456789012345", "0.1", "0.3", "2.675"}) {
        double expected = 0;
        std::from_chars(text, text + std::strlen(text), expected);
        double v = -1;
        ParseReal(text, v);
        EXPECT_EQ(v, expected) << text;
    }
}

// The quick form takes only "-digits.digits" with 1 to 15 digits, reads just
// the bytes it is given, and leaves every other text to ParseReal.
TEST(RealNumber, ShortDecimalsOnly) {
    // The size counts bytes but the limit counts digits: 1234567890.12345 has 16 bytes and 15
    // digits and is taken, 12345678901234.56 has 16 digits and is refused. For 12.5xyz the size 4
    // hides the letters. A lone point or minus is refused for want of a digit.
    const struct {
        const char* text;
        size_t size;
        bool taken;
        double value;
    } cases[] = {
        {"12.5", 4, true, 12.5},        {"-.5", 3, true, -0.5},   {"1.", 2, true, 1},
        {"007", 3, true, 7},            {"-0", 2, true, -0.0},    {"12.5xyz", 4, true, 12.5},
        {"123456789012345", 15, true, 123456789012345.0},
        {"1234567890.12345", 16, true, 1234567890.12345},
        {"1234567890123456", 16, false, 0}, {"12345678901234.56", 17, false, 0},
        {"+5", 2, false, 0},            {"--3", 3, false, 0},     {".", 1, false, 0},
        {"-", 1, false, 0},             {"", 0, false, 0},        {"1e5", 3, false, 0},
        {"1.2.3", 5, false, 0},         {"3.-25", 5, false, 0},   {"5x", 2, false, 0},
    };
    for (const auto& c : cases) {
        double v = -99;
        EXPECT_EQ(ParseShortDecimal(c.text, c.size, v), c.taken) << c.text;
        EXPECT_EQ(v, c.taken ? c.value : -99) << c.text;
        double general = 0;
        // ParseReal is given no size, so only texts used in full are compared with it. The sign is
        // compared apart because -0 equals 0.
        if (c.taken && std::strlen(c.text) == c.size) {
            ParseReal(c.text, general);
            EXPECT_EQ(std::signbit(v), std::signbit(general)) << c.text;
            EXPECT_EQ(v, general) << c.text;
        }
    }
}

// Reals read and write with a '.' whatever the C locale's decimal point:
// checked under a locale made here (localedef) whose decimal point is a comma.
TEST(RealNumber, IndependentOfTheLocale) {
    vqz::test::ScratchDir dir;
    vqz::test::WriteFileBytes(dir.File("comma.src"),
                              "LC_NUMERIC\ndecimal_point \"<U002C>\"\nthousands_sep \"<U002E>\"\n"
                              "grouping 3;3\nEND LC_NUMERIC\n");
    // -c writes the locale although the other categories are left out (and
    // then ends with a warning status).
    const std::string command = "localedef -c -i '" + dir.File("comma.src") +
                                "' -f ANSI_X3.4-1968 '" + dir.File("comma") + "' >/dev/null 2>&1";
    (void)std::system(command.c_str());
    // A failed ASSERT returns from the test at once; the destructor still runs then and puts the C
    // locale back, so later tests do not run with a comma.
    struct Restore {
        ~Restore() {
            std::setlocale(LC_ALL, "C");
            unsetenv("LOCPATH");
        }
    } restore;
    setenv("LOCPATH", dir.Path().c_str(), 1);
    ASSERT_NE(std::setlocale(LC_ALL, "comma"), nullptr)
        << "localedef (package locales, scripts/install-deps.sh) made no locale";
    // Without this check the rest would also pass under an ordinary locale and prove nothing.
    ASSERT_STREQ(std::localeconv()->decimal_point, ",");
    double v = 0;
    EXPECT_TRUE(ParseReal("2.75", v));
    EXPECT_EQ(v, 2.75);
    EXPECT_EQ(Real(-12.25), "-12.25");
}

TEST(RealNumber, RoundTripsThroughTheWriter) {
    for (double v : {0.1, 1.0 / 7, 123.456, -0.000123456, 98765.4321, 3.14159265}) {
        double back = 0;
        ASSERT_TRUE(ParseReal(Real(v).c_str(), back));
        // Six significant digits leave a relative error of at most 5e-6, half of what is allowed.
        // 98765.4321 is written as 98765.4, off by 0.0321 where about 0.99 is tolerated.
        EXPECT_NEAR(back, v, std::fabs(v) * 1e-5) << v;
    }
}

} // namespace
