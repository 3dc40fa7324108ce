// Decoders keep what broke their data off, and only that: data that ends as
// its encoding says, or lacks only what decoding does not need, has no
// fault. Flate data whose check value is verified have one when it does not
// match the data; a check value that is missing, or that data of nothing do
// not match, is none. The decoded bytes are those the decoders gave before (the decode
// table tests hold them); each case is read through a source of one window
// and through one of a byte per window.
#include <gtest/gtest.h>

#include <functional>

#include "DecoderTestUtil.h"
#include "Filters/ASCII85Decode.h"
#include "Filters/ASCIIHexDecode.h"
#include "Filters/DecodeFault.h"
#include "Filters/FlateEncode.h"
#include "Filters/LZWDecode.h"
#include "Filters/RunLengthDecode.h"

using namespace vqz::Filters;
using vqz::test::ReadWindows;
using vqz::test::Source;
using vqz::test::Trickle;
using vqz::test::Unhex;
using vqz::test::ZlibCompress;

namespace {

using Make = std::function<std::unique_ptr<Filter>(std::unique_ptr<Filter>)>;

constexpr const char* kMismatch = "does not match its check value";

template <class T, class... Args>
Make Of(Args... args) {
    return [=](std::unique_ptr<Filter> src) { return std::make_unique<T>(std::move(src), args...); };
}

std::string Text() {
    std::string text;
    for (int i = 0; i < 400; ++i) text += std::to_string(i * 7919 % 1000) + " 0 0 1 rg 10 20 30 40 re f\n";
    return text;
}

struct Case {
    const char* what;
    Make make;
    std::string input;
    const char* problem;  // null: no fault
    int64_t decoded;      // -1: all the bytes the decoder gave
    bool ends;
};

std::vector<Case> Cases() {
    const std::string packed = ZlibCompress(Text());
    const auto cut = [&](size_t n) { return packed.substr(0, packed.size() - n); };
    std::string bad_block = packed;
    bad_block[2] = '\xFF';  // final block of the reserved type 3
    // Stored blocks, 8 bytes of the data changed in the middle: they decode
    // to their end, and only the check value tells.
    std::string garbled = ZlibCompress(Text(), 0);
    garbled.replace(garbled.size() / 2, 8, "@@@@@@@@");
    const std::string nothing = ZlibCompress("");
    std::string nothing_bad_check = nothing;
    nothing_bad_check.back() ^= 1;
    const Make flate = Of<FlateDecode>(), lzw = Of<LZWDecode>(1), a85 = Of<ASCII85Decode>(),
               ahx = Of<ASCIIHexDecode>(), rl = Of<RunLengthDecode>();
    const Make checked = [](std::unique_ptr<Filter> src) {
        std::unique_ptr<Filter> decoder = std::make_unique<FlateDecode>(std::move(src));
        VerifyCheckValues(*decoder);
        return decoder;
    };
    return {
        {"flate whole", flate, packed, nullptr, 0, true},
        {"flate without its check value", flate, cut(4), nullptr, 0, true},
        {"flate with half its check value", flate, cut(2), nullptr, 0, true},
        {"flate without its last deflate byte", flate, cut(5), "ends early", -1, true},
        {"flate cut at half", flate, packed.substr(0, packed.size() / 2), "ends early", -1, true},
        {"flate with a damaged block", flate, bad_block, "is damaged", 0, true},
        {"flate garbled, unchecked", flate, garbled, nullptr, 0, true},
        {"flate garbled, checked", checked, garbled, kMismatch, -1, true},
        {"flate whole, checked", checked, packed, nullptr, 0, true},
        {"flate without its check value, checked", checked, cut(4), nullptr, 0, true},
        {"flate with half its check value, checked", checked, cut(2), nullptr, 0, true},
        {"flate cut at half, checked", checked, packed.substr(0, packed.size() / 2), "ends early", -1, true},
        {"flate of nothing, checked", checked, nothing, nullptr, 0, true},
        {"flate of nothing with a wrong check value, checked", checked, nothing_bad_check, nullptr, 0, true},
        {"flate of no bytes, checked", checked, "", "ends early", 0, true},
        {"lzw without its end code", lzw, Unhex("2080"), nullptr, 0, true},
        {"lzw code past the table", lzw, Unhex("20CB00"), "holds a code that is not in its table", 1, true},
        {"ahx without its bracket, odd digit", ahx, "41 4", nullptr, 0, true},
        {"ahx foreign character", ahx, "4142G43>", "holds a character that is not a hex digit", 2, true},
        {"rl without its end", rl, Unhex("0041"), nullptr, 0, true},
        {"rl literal run cut", rl, Unhex("024142"), "ends inside a run", 2, true},
        {"rl repeat run cut", rl, Unhex("0041FE"), "ends inside a run", 1, true},
        {"a85 whole", a85, "87cURDZ~>", nullptr, 0, true},
        {"a85 foreign character goes on", a85, "87cURD{Z~>", "holds a character outside its alphabet", 4, false},
        {"a85 z inside a group", a85, "!!z~>", "holds a character outside its alphabet", 0, false},
    };
}

TEST(DecodeFaultTest, DecodersKeepWhatBrokeTheirDataOff) {
    for (const Case& c : Cases()) {
        for (bool trickle : {false, true}) {
            SCOPED_TRACE(std::string(c.what) + (trickle ? " (a byte per window)" : ""));
            std::unique_ptr<Filter> decoder = c.make(trickle ? Trickle(c.input) : Source(c.input));
            const std::string out = ReadWindows(*decoder);
            const DecodeFault fault = FindDecodeFault(*decoder);
            if (!c.problem) {
                EXPECT_FALSE(fault) << fault.problem;
                continue;
            }
            ASSERT_TRUE(fault);
            EXPECT_STREQ(fault.problem, c.problem);
            EXPECT_STREQ(fault.filter, decoder->GetName());
            EXPECT_EQ(fault.decoded, c.decoded < 0 ? out.size() : uint64_t(c.decoded));
            EXPECT_EQ(fault.ends, c.ends);
            EXPECT_EQ(fault.check_failed, std::string(c.problem) == kMismatch);
        }
    }
}

// Verifying the check value changes no byte: garbled data give what they
// give unchecked, whole or cut, through one window or a byte per window.
TEST(DecodeFaultTest, CheckedFlateDataDecodeAsUnchecked) {
    std::string garbled = ZlibCompress(Text(), 0);
    garbled.replace(garbled.size() / 2, 8, "@@@@@@@@");
    for (const std::string& input : {garbled, garbled.substr(0, garbled.size() - 4),
                                     garbled.substr(0, garbled.size() * 3 / 4)}) {
        FlateDecode plain(Source(input));
        const std::string unchecked = ReadWindows(plain);
        EXPECT_GT(unchecked.size(), 0u);
        for (bool trickle : {false, true}) {
            FlateDecode checked(trickle ? Trickle(input) : Source(input));
            VerifyCheckValues(checked);
            EXPECT_EQ(ReadWindows(checked), unchecked);
        }
    }
}

TEST(DecodeFaultTest, CutFlateDataGivesAWholePrefix) {
    const std::string text = Text();
    const std::string packed = ZlibCompress(text);
    for (size_t keep : {packed.size() / 3, packed.size() / 2, packed.size() - 5}) {
        SCOPED_TRACE(keep);
        FlateDecode decoder(Source(packed.substr(0, keep)));
        const std::string out = ReadWindows(decoder);
        // The last deflate byte may hold no more than the end of the block.
        EXPECT_GT(out.size(), 0u);
        EXPECT_LE(out.size(), text.size());
        EXPECT_EQ(out, text.substr(0, out.size()));
    }
}

// A chain names the decoder nearest the encoded data: one fed by a broken
// decoder breaks off too, and is not the cause.
TEST(DecodeFaultTest, AChainNamesTheFirstDecoderThatBrokeOff) {
    const std::string packed = ZlibCompress(Text());
    const std::string half = packed.substr(0, packed.size() / 2);
    // ASCIIHex of the cut Flate data, whole: the Flate data broke off.
    std::string hex;
    for (unsigned char b : half) {
        static const char* digits = "0123456789ABCDEF";
        hex += digits[b >> 4];
        hex += digits[b & 15];
    }
    FlateDecode cut(std::make_unique<ASCIIHexDecode>(Source(hex + ">")));
    ReadWindows(cut);
    DecodeFault fault = FindDecodeFault(cut);
    ASSERT_TRUE(fault);
    EXPECT_STREQ(fault.filter, "FlateDecode");

    // A foreign character in the hex data of the whole Flate data: the hex
    // data broke off, and the Flate data with it.
    FlateDecode broken(std::make_unique<ASCIIHexDecode>(Source(hex.substr(0, 2 * (half.size() / 2)) + "x>")));
    ReadWindows(broken);
    fault = FindDecodeFault(broken);
    ASSERT_TRUE(fault);
    EXPECT_STREQ(fault.filter, "ASCIIHexDecode");
    EXPECT_EQ(fault.decoded, half.size() / 2);
}

} // namespace
