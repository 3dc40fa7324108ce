#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include <tiffio.h>

#include "Common/Exception.h"
#include "Filters/CCITTFaxDecode.h"
#include "DecoderTestUtil.h"
#include "FilterTestUtil.h"
#include "support/TestFiles.h"

using namespace vqz::Filters;
using vqz::test::Source;
using vqz::test::ReadAll;

namespace {

// Packs a string of '0' and '1' (other characters ignored) into bytes, most
// significant bit first, padded with 0 bits.
std::string Bits(const std::string& text) {
    std::string out;
    int n = 0;
    unsigned byte = 0;
    for (char c : text) {
        if (c != '0' && c != '1') continue;
        byte = (byte << 1) | unsigned(c == '1');
        if (++n == 8) {
            out.push_back(char(byte));
            n = 0;
            byte = 0;
        }
    }
    if (n) out.push_back(char(byte << (8 - n)));
    return out;
}

std::string Decode(const std::string& data, const CCITTFaxParams& p) {
    CCITTFaxDecode f(Source(data), p);
    return ReadAll(f);
}

CCITTFaxParams Params(int32_t k, int32_t columns, int32_t rows = 0) {
    CCITTFaxParams p;
    p.k = k;
    p.columns = columns;
    p.rows = rows;
    return p;
}

// ---- round trips through the TIFF library's fax encoders --------------------

// A 1-bit image, 1 = black, rows padded to whole bytes with 0 bits.
struct Bitmap {
    int width = 0;
    int height = 0;
    std::string bits;
    size_t Stride() const { return (size_t(width) + 7) / 8; }
};

// Random rows of mixed run lengths (short, medium and page-wide), some rows a
// slightly changed copy of the row above so that vertical codes dominate.
Bitmap RandomBitmap(int width, int height, unsigned seed) {
    std::mt19937 rng(seed);
    Bitmap b;
    b.width = width;
    b.height = height;
    b.bits.assign(b.Stride() * height, '\0');
    auto set = [&](int x, int y) { b.bits[y * b.Stride() + x / 8] |= char(0x80 >> (x % 8)); };
    auto get = [&](int x, int y) { return (b.bits[y * b.Stride() + x / 8] >> (7 - x % 8)) & 1; };
    for (int y = 0; y < height; ++y) {
        if (y > 0 && rng() % 3 == 0) {
            for (int x = 0; x < width; ++x) {
                int v = get(x, y - 1);
                if (rng() % 40 == 0) v ^= 1;
                if (v) set(x, y);
            }
            continue;
        }
        int color = int(rng() % 2);
        for (int x = 0; x < width;) {
            unsigned pick = rng() % 100;
            int run = pick < 70 ? 1 + rng() % 10 : pick < 95 ? 10 + rng() % 200 : 200 + rng() % 3000;
            for (int i = 0; i < run && x < width; ++i, ++x)
                if (color) set(x, y);
            color ^= 1;
        }
    }
    return b;
}

enum class Coding { e_g3_1d, e_g3_1d_fill, e_g3_2d, e_g4, e_g4_no_eofb, e_mh_byte_aligned };

// The image as one strip of the TIFF library's fax coding, with the decode
// parameters that describe it.
std::string FaxStrip(const Bitmap& b, Coding coding, CCITTFaxParams& p) {
    vqz::test::ScratchDir dir;
    std::string path = dir.File("fax.tif");
    TIFF* tif = TIFFOpen(path.c_str(), "w");
    EXPECT_NE(tif, nullptr);
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, uint32_t(b.width));
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, uint32_t(b.height));
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 1);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, uint32_t(b.height));
    TIFFSetField(tif, TIFFTAG_FILLORDER, FILLORDER_MSB2LSB);
    p.columns = b.width;
    switch (coding) {
        case Coding::e_g3_1d:
        case Coding::e_g3_1d_fill:
        case Coding::e_g3_2d:
            TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX3);
            TIFFSetField(tif, TIFFTAG_GROUP3OPTIONS,
                         (coding == Coding::e_g3_2d ? GROUP3OPT_2DENCODING : 0) |
                             (coding == Coding::e_g3_1d_fill ? GROUP3OPT_FILLBITS : 0));
            p.k = coding == Coding::e_g3_2d ? 4 : 0;
            p.end_of_line = true;
            p.encoded_byte_align = coding == Coding::e_g3_1d_fill;
            break;
        case Coding::e_g4:
        case Coding::e_g4_no_eofb:
            TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX4);
            p.k = -1;
            break;
        case Coding::e_mh_byte_aligned:
            TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_CCITTRLE);
            p.k = 0;
            p.encoded_byte_align = true;
            break;
    }
    for (int y = 0; y < b.height; ++y) {
        std::string row = b.bits.substr(y * b.Stride(), b.Stride());
        EXPECT_EQ(TIFFWriteScanline(tif, row.data(), uint32_t(y), 0), 1);
    }
    TIFFClose(tif);

    tif = TIFFOpen(path.c_str(), "r");
    EXPECT_NE(tif, nullptr);
    std::string strip(TIFFRawStripSize(tif, 0), '\0');
    tmsize_t n = TIFFReadRawStrip(tif, 0, strip.data(), tmsize_t(strip.size()));
    EXPECT_GT(n, 0);
    strip.resize(size_t(n));
    TIFFClose(tif);
    if (coding == Coding::e_g4_no_eofb) {
        // The library always ends Group 4 data with EOFB (two EOLs): clear its
        // 24 bits, which end at the last 1 bit, and drop the empty bytes.
        size_t last = strip.size() * 8;
        auto bit = [&](size_t i) { return (uint8_t(strip[i / 8]) >> (7 - i % 8)) & 1; };
        while (last > 0 && !bit(last - 1)) --last;
        EXPECT_GE(last, 24u);
        for (size_t i = last - 24; i < last; ++i) strip[i / 8] &= char(~(0x80 >> (i % 8)));
        strip.resize((last - 24 + 7) / 8);
    }
    return strip;
}

std::string Invert(std::string bits, int width) {
    for (char& c : bits) c = char(~c);
    // Clear the padding bits of each row again.
    size_t stride = (size_t(width) + 7) / 8;
    if (width % 8)
        for (size_t i = stride - 1; i < bits.size(); i += stride) bits[i] &= char(0xFF << (8 - width % 8));
    return bits;
}

TEST(CCITTFaxDecode, RandomBitmapsRoundTripThroughEveryCoding) {
    TIFFSetWarningHandler(nullptr);
    const Coding codings[] = {Coding::e_g3_1d, Coding::e_g3_1d_fill, Coding::e_g3_2d,
                              Coding::e_g4, Coding::e_g4_no_eofb, Coding::e_mh_byte_aligned};
    const int widths[] = {8, 1001, 2600, 5000};
    unsigned seed = 1;
    for (Coding coding : codings)
        for (int width : widths)
            for (bool black_is_1 : {false, true})
                for (bool rows_known : {false, true}) {
                    SCOPED_TRACE(testing::Message() << "coding " << int(coding) << " width " << width
                                                    << " BlackIs1 " << black_is_1 << " rows "
                                                    << rows_known);
                    Bitmap b = RandomBitmap(width, 40, seed++);
                    CCITTFaxParams p;
                    std::string strip = FaxStrip(b, coding, p);
                    p.black_is_1 = black_is_1;
                    p.rows = rows_known ? b.height : 0;
                    std::string out = Decode(strip, p);
                    std::string want = black_is_1 ? b.bits : Invert(b.bits, width);
                    ASSERT_EQ(out.size(), want.size());
                    ASSERT_TRUE(out == want);
                }
}

TEST(CCITTFaxDecode, Group4EndsAtEofbOrPadsToRows) {
    TIFFSetWarningHandler(nullptr);
    Bitmap b = RandomBitmap(300, 7, 99);
    std::string want = Invert(b.bits, 300);
    std::string last = want.substr(6 * b.Stride());

    CCITTFaxParams p;
    std::string with_eofb = FaxStrip(b, Coding::e_g4, p);
    p.rows = 10;
    EXPECT_EQ(Decode(with_eofb, p), want);

    std::string without = FaxStrip(b, Coding::e_g4_no_eofb, p);
    p.rows = 10;
    EXPECT_EQ(Decode(without, p), want + last + last + last);
    p.rows = 0;
    EXPECT_EQ(Decode(without, p), want);
}

TEST(CCITTFaxDecode, SingleRowsByHand) {
    struct Case {
        const char* name;
        CCITTFaxParams params;
        std::string bits;
        std::string want;
    };
    auto with = [](CCITTFaxParams p, auto&& change) {
        change(p);
        return p;
    };
    const std::vector<Case> cases = {
        {"V0 against the white reference", Params(-1, 8), "1", "\xFF"},
        {"V0, BlackIs1", with(Params(-1, 8), [](auto& p) { p.black_is_1 = true; }), "1",
         std::string(1, '\0')},
        // Horizontal: white 3, black 2; then V0 to the end.
        {"columns not a multiple of 8", Params(-1, 12), "001 1000 11 1", "\xE7\xF0"},
        // White 4, black 4 in one-dimensional coding.
        {"Modified Huffman", Params(0, 8), "1011 011", "\xF0"},
        // Mixed coding whose first row is two-dimensional: no data.
        {"first row two-dimensional", Params(1, 8), "0 1", ""},
        {"first row one-dimensional", Params(1, 8), "1 1011 011", "\xF0"},
        // Byte alignment without EOLs: each row restarts on a byte boundary.
        {"encoded byte align",
         with(Params(0, 8), [](auto& p) { p.encoded_byte_align = true; }),
         "1011 011 0 | 10011 000 | 1011 011 0", "\xF0\xFF\xF0"},
        // An RTC after one row ends the data, even with rows to come.
        {"RTC", with(Params(0, 8, 5), [](auto& p) { p.end_of_line = true; }),
         "000000000001 10011 000000000001 000000000001 000000000001", "\xFF"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Decode(Bits(c.bits), c.params), c.want);
    }
}

TEST(CCITTFaxDecode, DamagedRowsAreCompletedWithWhiteUpToTheLimit) {
    // 16 columns: a good row is an EOL and white 16; a damaged one an EOL and
    // white 4 cut short by the next EOL (which counts twice: the unexpected
    // EOL, then the short row).
    const std::string good = "000000000001 101010";
    const std::string bad = "000000000001 1011";
    std::string stream;
    for (int i = 0; i < 6; ++i) stream += good + bad;
    stream += good;

    CCITTFaxParams p = Params(0, 16);
    p.end_of_line = true;
    p.damaged_rows_before_error = 6;
    // Rows 1 to 8: the fourth damaged row (8th row) starts with a count of 6
    // and is the last one delivered.
    EXPECT_EQ(Decode(Bits(stream), p), std::string(16, '\xFF'));

    p.damaged_rows_before_error = 0;
    EXPECT_EQ(Decode(Bits(stream), p), std::string(4, '\xFF'));
    // Padding to Rows repeats the last (damaged, white-completed) row.
    p.rows = 5;
    EXPECT_EQ(Decode(Bits(stream), p), std::string(10, '\xFF'));

    // Without EndOfLine the limit is always 0.
    p.rows = 0;
    p.end_of_line = false;
    p.damaged_rows_before_error = 6;
    EXPECT_EQ(Decode(Bits(stream), p), std::string(4, '\xFF'));
}

TEST(CCITTFaxDecode, DamagedRowsKeepTheirDecodedPart) {
    // White 2, black 3, then garbage (an EOL inside the row): the row keeps
    // its two runs and is completed with white.
    CCITTFaxParams p = Params(0, 16);
    EXPECT_EQ(Decode(Bits("0111 10 000000000001"), p), "\xC7\xFF");
}

TEST(CCITTFaxDecode, BackwardCodesRaiseBadStream) {
    const std::string streams[] = {
        // Row 1: horizontal white 2, black 6. Row 2: horizontal white 1,
        // black 0 (a0 = 1), then VL3 from b1 = 2.
        "001 0111 0010  001 000111 0000110111 0000010",
        // Row 1: horizontal white 0, black 8. Row 2 starts with VL1 from b1 = 0.
        "001 00110101 000101  010",
    };
    for (const std::string& bits : streams) {
        SCOPED_TRACE(bits);
        CCITTFaxDecode f(Source(Bits(bits)), Params(-1, 8));
        ASSERT_EQ(f.Size(), 1u);
        f.Consume(1);
        try {
            f.Size();
            ADD_FAILURE() << "no exception";
        } catch (const vqz::Common::Exception& e) {
            EXPECT_EQ(e.GetMessage(), "Bad stream");
            EXPECT_EQ(e.GetConditionalExpression(), "int(b1 - a0 - tab_entry->Param)>=0");
            EXPECT_EQ(e.GetFunction(), "vqz::Filters::CCITTFaxDecode::Process");
        }
    }
}

TEST(CCITTFaxDecode, FlushReportsTheBytesTakenFromTheSource) {
    // One Group 4 row (V0) and EOFB, then bytes of whatever follows.
    std::string data = Bits("1 000000000001 000000000001") + "tail";
    auto src = Source(data);
    Filter* raw = src.get();
    CCITTFaxDecode f(std::move(src), Params(-1, 8));
    EXPECT_EQ(ReadAll(f), "\xFF");
    EXPECT_EQ(raw->Count(), 0u);
    f.Flush();
    // The four coded bytes and the three that the 32-bit bit buffer had
    // already taken when EOFB was seen.
    EXPECT_EQ(raw->Count(), 7u);
    EXPECT_EQ(ReadAll(*raw), "l");
}

TEST(CCITTFaxDecode, ANewSourceGoesOnAfterTheOldOneReportsWhatWasTaken) {
    // Group 3 one-dimensional rows of 8 columns, one per byte: white 4
    // black 4 (1011 011) and a fill bit, with byte alignment.
    CCITTFaxParams p = Params(0, 8);
    p.encoded_byte_align = true;
    const std::string row = Bits("1011 011 0");
    CCITTFaxDecode f(Source(row + row + row + row + row), p);
    ASSERT_EQ(f.Size(), 1u);
    f.Consume(1);
    // The 32-bit bit buffer took four bytes ahead; the new source continues
    // after them.
    f.AttachFilter(Source(Bits("10011 000")));
    EXPECT_EQ(ReadAll(f), "\xF0\xF0\xF0\xFF");

    CCITTFaxDecode g(Source(row + row + row + row + row), p);
    ASSERT_EQ(g.Size(), 1u);
    g.Consume(1);
    std::unique_ptr<Filter> old = g.ReleaseAttachedFilter();
    EXPECT_EQ(old->Count(), 4u);
    EXPECT_EQ(ReadAll(g), "\xF0\xF0\xF0");
}

TEST(CCITTFaxDecode, GarbageEndsOrRaisesButNeverOverruns) {
    std::mt19937 rng(7);
    for (int i = 0; i < 600; ++i) {
        std::string data(1 + rng() % 300, '\0');
        for (char& c : data) c = char(rng());
        CCITTFaxParams p = Params(int32_t(rng() % 4) - 1, 1 + int32_t(rng() % 300),
                                  rng() % 2 ? 0 : 20);
        p.end_of_line = rng() % 2;
        p.encoded_byte_align = rng() % 2;
        p.damaged_rows_before_error = int32_t(rng() % 8);
        const uint64_t row = (uint64_t(p.columns) + 7) / 8;
        CCITTFaxDecode f(Source(data), p);
        std::string out;
        try {
            out = ReadAll(f);
        } catch (const vqz::Common::Exception& e) {
            EXPECT_EQ(e.GetMessage(), "Bad stream");
            continue;
        }
        EXPECT_EQ(out.size() % row, 0u);
        // Every row takes at least one bit, or is padding up to Rows.
        EXPECT_LE(out.size() / row, std::max<uint64_t>(data.size() * 8 + 1, uint64_t(p.rows)));
    }
}

TEST(CCITTFaxDecode, ColumnsOutsideTheDesignAreRefused) {
    for (int32_t columns : {0, -5, 65536, 1 << 30}) {
        std::string msg = vqz::test::ThrownMessage(
            [&] { CCITTFaxDecode f(Source(""), Params(-1, columns)); });
        EXPECT_NE(msg.find("outside the supported range"), std::string::npos) << columns;
    }
    CCITTFaxDecode widest(Source(Bits("1")), Params(-1, 65535));
    EXPECT_EQ(widest.Size(), 8192u);
    EXPECT_STREQ(widest.GetName(), "CCITTFaxDecode");
}

} // namespace
