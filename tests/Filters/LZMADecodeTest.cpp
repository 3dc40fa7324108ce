/*
 * Checks LZMADecode against streams made by liblzma's raw encoder, so the decoder is not tested on
 * its own output. Encode joins a five-byte header and a raw body, and the tests read the result
 * back whole, in small pieces, cut short, damaged or with extra bytes behind it. Errors are
 * compared by their exact message, while a stream cut in its body must give a prefix of the data
 * and no error.
 */
#include <gtest/gtest.h>
#include <lzma.h>

#include "DecoderTestUtil.h"
#include "FilterTestUtil.h"
#include "Filters/LZMADecode.h"

using namespace vqz::Filters;
using vqz::test::Pattern;
using vqz::test::ReadByteByByte;
using vqz::test::ReadWindows;
using vqz::test::Source;
using vqz::test::ThrownMessage;
using vqz::test::Trickle;

namespace {

// A "_vqzLZMA" stream: properties byte 0x5D, a 16 MiB dictionary, then raw
// LZMA data with or without the end marker.
std::string Encode(const std::string& data, bool end_marker) {
    lzma_options_lzma options;
    lzma_lzma_preset(&options, 6);
    options.dict_size = 16u << 20;
    options.lc = 3;
    options.lp = 0;
    options.pb = 2;
    options.ext_flags = end_marker ? LZMA_LZMA1EXT_ALLOW_EOPM : 0;
    // All ones in both halves means an unknown size, which leaves the flag above to decide whether
    // an end marker is written.
    options.ext_size_low = options.ext_size_high = UINT32_MAX;
    lzma_filter filters[2] = {{LZMA_FILTER_LZMA1EXT, &options}, {LZMA_VLI_UNKNOWN, nullptr}};
    std::string out(5, '\0');
    uint32_t props_size = 0;
    EXPECT_EQ(lzma_properties_size(&props_size, &filters[0]), LZMA_OK);
    lzma_filter plain = {LZMA_FILTER_LZMA1, &options};
    EXPECT_EQ(lzma_properties_encode(&plain, reinterpret_cast<uint8_t*>(out.data())), LZMA_OK);
    // (pb * 5 + lp) * 9 + lc = (2 * 5 + 0) * 9 + 3 = 93, which is 0x5D.
    EXPECT_EQ(static_cast<uint8_t>(out[0]), 0x5D);

    lzma_stream z = LZMA_STREAM_INIT;
    EXPECT_EQ(lzma_raw_encoder(&z, filters), LZMA_OK);
    // A single lzma_code call has to finish the stream, so there is room for data that grows:
    // 115,000 bytes get 173,524.
    std::string body(data.size() + data.size() / 2 + 1024, '\0');
    z.next_in = reinterpret_cast<const uint8_t*>(data.data());
    z.avail_in = data.size();
    z.next_out = reinterpret_cast<uint8_t*>(body.data());
    z.avail_out = body.size();
    EXPECT_EQ(lzma_code(&z, LZMA_FINISH), LZMA_STREAM_END);
    body.resize(body.size() - z.avail_out);
    lzma_end(&z);
    return out + body;
}

std::string Data() { return Pattern(70000) + std::string(40000, 'q') + Pattern(5000, 3); }

TEST(LZMADecode, DecodesWithAndWithoutEndMarkerWhateverTheWindowSize) {
    const std::string data = Data();
    // The header holds no length, so without a marker the end shows only in the input running out.
    for (bool marker : {true, false}) {
        SCOPED_TRACE(marker);
        const std::string encoded = Encode(data, marker);
        LZMADecode whole(Source(encoded));
        EXPECT_STREQ(whole.GetName(), "LZMADecode");
        EXPECT_EQ(ReadWindows(whole), data);
        LZMADecode trickled(Trickle(encoded));
        EXPECT_EQ(ReadByteByByte(trickled), data);
    }
}

TEST(LZMADecode, StopsAtTheEndMarkerEvenWhenBytesFollow) {
    const std::string data = Data();
    LZMADecode d(Source(Encode(data, true) + "trailing bytes"));
    EXPECT_EQ(ReadWindows(d), data);
    EXPECT_EQ(d.Size(), 0u);
}

TEST(LZMADecode, HeaderErrors) {
    for (size_t n = 0; n <= 4; ++n) {
        // ']' is 0x5D, a valid properties byte, so it is the length that fails here.
        LZMADecode d(Source(std::string(n, ']')));
        EXPECT_EQ(ThrownMessage([&] { d.Size(); }), "Not enough data to get lzma properties") << n;
    }
    // The header alone: no data.
    LZMADecode header_only(Source(Encode("", true).substr(0, 5)));
    EXPECT_EQ(ReadWindows(header_only), "");
    // A properties byte the library rejects.
    LZMADecode bad_props(Source(std::string("\xE1\x00\x00\x01\x00", 5) + "data"));
    // 0xE1 is 225, one above the largest valid value, (4 * 5 + 4) * 9 + 8 = 224.
    EXPECT_EQ(ThrownMessage([&] { bad_props.Size(); }), "error in lzma decoding process");
}

TEST(LZMADecode, DamagedDataRaisesOrDecodesGarbageButEnds) {
    const std::string data = Data();
    const std::string encoded = Encode(data, true);
    int raised = 0;
    for (size_t at : {size_t(5), size_t(6), encoded.size() / 3, encoded.size() / 2}) {
        std::string damaged = encoded;
        for (size_t i = at; i < at + 8 && i < damaged.size(); ++i) damaged[i] ^= 0x5A;
        LZMADecode d(Source(damaged));
        const std::string message = ThrownMessage([&] { ReadWindows(d); });
        // Raw LZMA data has no checksum, so damage may decode to wrong bytes without an error; one
        // raise among the four places is enough.
        if (!message.empty()) {
            EXPECT_EQ(message, "error in lzma decoding process");
            ++raised;
        }
    }
    EXPECT_GT(raised, 0);
    // Truncated: a prefix, no error.
    LZMADecode cut(Source(encoded.substr(0, encoded.size() / 2)));
    const std::string out = ReadWindows(cut);
    EXPECT_EQ(data.compare(0, out.size(), out), 0);
}

} // namespace
