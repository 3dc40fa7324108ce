// Known inputs and outputs of every byte decoder, each run through a source
// of one large window read window by window, and through a source of one
// byte per window read one byte at a time: both must give the same bytes.
#include <gtest/gtest.h>

#include <functional>

#include "DecoderTestUtil.h"
#include "FilterTestUtil.h"
#include "Filters/ASCII85Decode.h"
#include "Filters/ASCIIHexDecode.h"
#include "Filters/FlateEncode.h"
#include "Filters/LZMADecode.h"
#include "Filters/LZWDecode.h"
#include "Filters/PNGPredictorDecode.h"
#include "Filters/RunLengthDecode.h"
#include "Filters/TIFFPredictorDecode.h"

using namespace vqz::Filters;
using vqz::test::Hex;
using vqz::test::Unhex;

namespace {

using Make = std::function<std::unique_ptr<Filter>(std::unique_ptr<Filter>)>;

// One row of the decode table. The input is fed to the decoder as it stands, while the expected
// output is spelled in hex and may hold spaces to mark groups or rows.
struct Case {
    const char* what;
    Make make;
    std::string input;     // raw bytes
    std::string expected;  // hex
};

// Binds a decoder type and its parameters into a factory that takes only the source. The
// parameters are captured by copy, so one factory can be called repeatedly and builds a fresh
// decoder each time, as the tests below need.
template <class T, class... Args>
Make Of(Args... args) {
    return [=](std::unique_ptr<Filter> src) { return std::make_unique<T>(std::move(src), args...); };
}

std::vector<Case> Cases() {
    // In ASCII85 a short final group is padded with the digit 84 and gives one byte less than it
    // has digits: "!!z" has the digits 0, 0, 89, which pad to 0009EC09 and give 0009. In RunLength
    // a length byte below 80 announces that many plus one literal bytes, and one above it
    // announces 257 minus it copies, so FE44 gives three 44s.
    const Make a85 = Of<ASCII85Decode>(), ahx = Of<ASCIIHexDecode>(), rl = Of<RunLengthDecode>();
    // The arguments are columns, colours and bits per sample. Each PNG row is led by a tag byte
    // that picks its filter, so a row of png3 takes four input bytes. In the second row of "png
    // all tags", tag 03 adds the mean of left and upper byte, rounded down: 01 + (0 + 0A) / 2 =
    // 06, then 02 + (06 + 14) / 2 = 0F.
    const Make png3 = Of<PNGPredictorDecode>(3, 1, 8), png4 = Of<PNGPredictorDecode>(4, 1, 8);
    // LZW input 20C080 holds the 9-bit codes 65 and 258. Code 258 is used before its entry is
    // complete, so it stands for the previous string plus its own first byte, AA, and the output
    // is AAA. PNG adds byte by byte, so 0001 after 00FF gives 0000 with no carry; TIFF adds whole
    // samples, so 0002 after FFFF wraps to 0001. In the 1 bit case with five columns, 10001 sums
    // to 11110 and the three spare bits become zero, giving F0.
    return {
        // ASCII85
        {"a85 full and short final group", a85, "87cURDZ~>", "48656C6C6F"},
        {"a85 z group", a85, "z~>", "00000000"},
        {"a85 z inside a group is a digit", a85, "!!z~>", "0009"},
        {"a85 one final byte", a85, "5l~>", "41"},
        {"a85 end of source ends the group", a85, "5l", "41"},
        {"a85 white space skipped", a85, std::string("87\ncU \rRD\0Z\t~>", 14), "48656C6C6F"},
        {"a85 lone digit gives nothing", a85, "8~>", ""},
        {"a85 tilde without bracket ends", a85, "5l~x", "41"},
        {"a85 empty", a85, "", ""},
        // ASCIIHex
        {"ahx with spaces and cases", ahx, "48 65 6C6c6F>", "48656C6C6F"},
        {"ahx odd final digit", ahx, "7>", "70"},
        {"ahx non-digit ends with padding", ahx, "4G12", "40"},
        {"ahx empty", ahx, "", ""},
        {"ahx lone bracket", ahx, ">", ""},
        {"ahx NUL ends", ahx, std::string("41\0" "42", 5), "41"},
        {"ahx backspace and vertical tab skipped", ahx, "4\b1\v42", "4142"},
        // RunLength
        {"rl literal and repeat", rl, Unhex("02414243 FE44 80"), "414243444444"},
        {"rl repeat of two", rl, Unhex("FF7A"), "7A7A"},
        {"rl truncated literal padded", rl, Unhex("054142"), "4142FFFFFFFF"},
        {"rl truncated repeat", rl, Unhex("FE"), "FFFFFF"},
        {"rl end first", rl, Unhex("80 0141"), ""},
        // LZW (9-bit codes)
        {"lzw example with early change", Of<LZWDecode>(1), Unhex("800B6050220C0C8501"),
         "2D2D2D2D2D412D2D2D42"},
        {"lzw KwKwK", Of<LZWDecode>(1), Unhex("20C080"), "414141"},
        // PNG predictors: every tag, row by row, whatever the predictor value
        {"png sub then up", Of<PNGPredictorDecode>(4, 1, 8), Unhex("01 01010101 02 00000001"),
         "01020304 01020305"},
        {"png all tags", png3,
         Unhex("00 0A141E  03 010203  04 010203  07 AABBCC  02 010101  01 010101"),
         "0A141E 060F19 07111C AABBCC ABBCCD 010203"},
        {"png paeth takes left", png3, Unhex("04 050101"), "050607"},
        {"png average first row", png3, Unhex("03 020202"), "020303"},
        {"png short last row", png4, Unhex("00 01020304 01 0101"), "01020304 0102"},
        {"png two bytes per pixel", Of<PNGPredictorDecode>(2, 2, 8), Unhex("01 01020304"),
         "01020406"},
        {"png 16 bit sub", Of<PNGPredictorDecode>(2, 1, 16), Unhex("01 00FF0001"), "00FF0000"},
        // TIFF predictor 2
        {"tiff 8 bit", Of<TIFFPredictorDecode>(4, 1, 8), Unhex("01010101"), "01020304"},
        {"tiff 8 bit three colours", Of<TIFFPredictorDecode>(2, 3, 8), Unhex("102030 010203"),
         "102030 112233"},
        {"tiff 16 bit wraps", Of<TIFFPredictorDecode>(3, 1, 16), Unhex("FFFF 0002 0100"),
         "FFFF 0001 0101"},
        {"tiff 1 bit carries the first bit", Of<TIFFPredictorDecode>(8, 1, 1), Unhex("80"),
         "FF"},
        {"tiff 1 bit odd columns pad with zeros", Of<TIFFPredictorDecode>(5, 1, 1), Unhex("8F"),
         "F0"},
        {"tiff 2 bit", Of<TIFFPredictorDecode>(4, 1, 2), Unhex("40"), "55"},
        {"tiff 4 bit two colours", Of<TIFFPredictorDecode>(2, 2, 4), Unhex("12 11"), "12 23"},
        {"tiff short last row", Of<TIFFPredictorDecode>(6, 1, 8), Unhex("010101010101 0202"),
         "010203040506 020407 0B1016"},
    };
}

TEST(DecodeTable, EveryCaseGivesItsBytesWhateverTheReadSize) {
    for (const Case& c : Cases()) {
        SCOPED_TRACE(c.what);
        auto whole = c.make(vqz::test::Source(c.input));
        // Expected text goes through Unhex and back through Hex, so its spacing does not matter
        // and a failure prints readable hex on both sides.
        EXPECT_EQ(Hex(vqz::test::ReadWindows(*whole)), Hex(Unhex(c.expected)));
        EXPECT_EQ(whole->Size(), 0u);  // the end stays the end
        // The first decoder has used up its source, so the second pass needs a new decoder over a
        // new source.
        auto trickled = c.make(vqz::test::Trickle(c.input));
        EXPECT_EQ(Hex(vqz::test::ReadByteByByte(*trickled)), Hex(Unhex(c.expected)));
    }
}

// The decoders are built on a null source, so constructing one, asking its name and destroying it
// must not touch the source.
TEST(DecodeTable, NamesOfTheFilters) {
    EXPECT_STREQ(ASCII85Decode(nullptr).GetName(), "ASCII85Decode");
    EXPECT_STREQ(ASCIIHexDecode(nullptr).GetName(), "ASCIIHexDecode");
    EXPECT_STREQ(RunLengthDecode(nullptr).GetName(), "RunLengthDecode");
    EXPECT_STREQ(LZWDecode(nullptr, 1).GetName(), "LZWDecode");
    EXPECT_STREQ(PNGPredictorDecode(nullptr, 1, 1, 8).GetName(), "PNGPredictorDecode");
    EXPECT_STREQ(TIFFPredictorDecode(nullptr, 1, 1, 8).GetName(), "TIFFPredictorDecode");
}

// After Flush the source stands right after the last byte the decoder read,
// so a reader of the enclosing data (an inline image) can go on from there.
TEST(DecodeTable, FlushLeavesTheSourceAfterTheDecodedData) {
    // The input holds encoded data followed by foreign bytes; rest is what the source must still
    // give once the decoder is done.
    struct Tail {
        const char* what;
        Make make;
        std::string input;
        std::string rest;
    };
    // In "a85 tilde alone" the tilde ends the data but the x after it is no bracket, so x stays in
    // the source. In the RunLength case the end byte 80 counts as read.
    const std::vector<Tail> tails = {
        {"a85", Of<ASCII85Decode>(), "87cURDZ~>EI", "EI"},
        {"a85 tilde alone", Of<ASCII85Decode>(), "5l~xEI", "xEI"},
        {"ahx", Of<ASCIIHexDecode>(), "4142>EI", "EI"},
        {"rl", Of<RunLengthDecode>(), Unhex("0041 80") + "EI", "EI"},
    };
    for (const Tail& t : tails) {
        SCOPED_TRACE(t.what);
        auto decoder = t.make(vqz::test::Source(t.input));
        // The decoded bytes are dropped here; the read only drives the decoder to its end, which
        // must come before Flush for the source position to mean anything.
        vqz::test::ReadWindows(*decoder);
        decoder->Flush();
        Filter& source = *decoder->GetAttachedFilter();
        EXPECT_EQ(vqz::test::ReadWindows(source), t.rest);
    }
}

} // namespace

namespace {

TEST(DecodeTable, AttachFilterReadsTheNewSourceFromItsStart) {
    for (const Make& make : {Of<ASCIIHexDecode>(), Of<ASCII85Decode>(), Of<RunLengthDecode>()}) {
        auto decoder = make(vqz::test::Source("unused"));
        // The swap comes before any read, and the new source is empty, so nothing of the first
        // source may show in the output.
        decoder->AttachFilter(vqz::test::Source(""));
        EXPECT_EQ(vqz::test::ReadWindows(*decoder), "");
    }
    // The loop alone says little about hex, since the u of "unused" is no hex digit and would end
    // the data anyway. Here the old source would decode to A, so BC shows that only the new one
    // was read.
    ASCIIHexDecode hex(vqz::test::Source("41"));
    hex.AttachFilter(vqz::test::Source("4243>"));
    EXPECT_EQ(vqz::test::ReadWindows(hex), "BC");
}

} // namespace

namespace {

// Random bytes end every tolerant decoder quietly; LZMA may raise its
// decoding error, and nothing reads out of bounds or runs on forever.
TEST(DecodeTable, GarbageEndsEveryDecoder) {
    // Both early change settings of LZW are covered, and predictor shapes whose rows do not divide
    // the input evenly. A failure below prints the index into this list.
    const std::vector<Make> decoders = {
        Of<ASCII85Decode>(), Of<ASCIIHexDecode>(), Of<RunLengthDecode>(), Of<LZWDecode>(1),
        Of<LZWDecode>(0), Of<PNGPredictorDecode>(5, 3, 8), Of<TIFFPredictorDecode>(7, 2, 16),
        Of<TIFFPredictorDecode>(9, 1, 1), Of<FlateDecode>()};
    // Lengths run from 1 byte to 7544, and the second argument changes with them, so each round
    // gets its own input.
    for (unsigned seed = 0; seed < 20; ++seed) {
        const std::string garbage = vqz::test::Pattern(1 + seed * 397, seed * 31);
        for (size_t i = 0; i < decoders.size(); ++i) {
            // Nothing catches an exception here, so one thrown by any of these decoders fails the
            // test, unlike with LZMA below.
            auto d = decoders[i](vqz::test::Source(garbage));
            // Output stays within what the formats can expand to.
            EXPECT_LE(vqz::test::ReadWindows(*d).size(), garbage.size() * 4096 + 4096) << i;
        }
        LZMADecode lzma(vqz::test::Source(garbage));
        const std::string message = vqz::test::ThrownMessage([&] { vqz::test::ReadWindows(lzma); });
        // An empty message means nothing was thrown, which is accepted too; garbage need not raise
        // an error, but one that is raised must carry one of these two texts.
        if (!message.empty()) {
            EXPECT_TRUE(message == "error in lzma decoding process" ||
                        message == "Not enough data to get lzma properties")
                << message;
        }
    }
}

} // namespace
