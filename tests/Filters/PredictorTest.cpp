/*
 * Checks the PNG and TIFF predictors over in-memory streams: bytes go into an encoder that passes
 * filtered rows to a memory sink, or come out of a decoder laid over a source string. One round
 * trip joins the PNG encoder and decoder, while the other tests pin exact bytes, errors and the
 * place where the source is left.
 */
#include <gtest/gtest.h>

#include <random>

#include "DecoderTestUtil.h"
#include "FilterTestUtil.h"
#include "Filters/FilterWriter.h"
#include "Filters/MemoryFilter.h"
#include "Filters/PNGPredictorDecode.h"
#include "Filters/PNGPredictorEncode.h"
#include "Filters/TIFFPredictorDecode.h"

using namespace vqz::Filters;
using vqz::test::Hex;
using vqz::test::ReadWindows;
using vqz::test::Source;
using vqz::test::ThrownMessage;
using vqz::test::Unhex;

namespace {

struct Encoded {
    std::unique_ptr<PNGPredictorEncode> encoder;
    // Borrowed from the filter that was moved into the encoder, so it may be used only while the
    // encoder lives.
    MemoryFilter* sink;
    std::string Written() const {
        return std::string(reinterpret_cast<const char*>(sink->GetBuffer()), sink->Count());
    }
};

Encoded MakeEncoder(int32_t columns) {
    auto sink = std::make_unique<MemoryFilter>(0, false);
    // Taken before the move below, which leaves the local unique_ptr empty.
    MemoryFilter* s = sink.get();
    return {std::make_unique<PNGPredictorEncode>(std::move(sink), columns), s};
}

TEST(PNGPredictorEncode, WritesUpRowsAndKeepsAnIncompleteRow) {
    Encoded e = MakeEncoder(5);
    EXPECT_STREQ(e.encoder->GetName(), "PNGPredictorEncode");
    {
        FilterWriter w(*e.encoder);
        w.WriteBuffer(Unhex("0102030405 0102030406").data(), 10);
        w.Flush();
    }
    // Each row is the tag 02 and then its differences from the row above. The first row has zeros
    // above it and comes out unchanged; in the second only the last byte differs, 06 - 05 = 01.
    EXPECT_EQ(Hex(e.Written()), "020102030405020000000001");

    Encoded partial = MakeEncoder(5);
    FilterWriter w(*partial.encoder);
    w.WriteBuffer(Unhex("0102030405 0607").data(), 7);
    w.Flush();
    // Flush passes on whole rows only: 06 and 07 wait in the encoder until three more bytes
    // complete their row.
    EXPECT_EQ(Hex(partial.Written()), "020102030405");
    w.WriteBuffer(Unhex("080910").data(), 3);  // completes the second row
    w.Flush();
    // The second row is taken against the first: 06 - 01 up to 09 - 04 give 05 each, and
    // hexadecimal 10 - 05 gives 0B.
    EXPECT_EQ(Hex(partial.Written()), "020102030405" "02050505050B");
}

TEST(PNGPredictorEncode, RowsLargerThanTheBufferCannotBeWritten) {
    Encoded e = MakeEncoder(300);
    FilterWriter w(*e.encoder);
    const std::string row(300, 'a');
    EXPECT_EQ(ThrownMessage([&] { w.WriteBuffer(row.data(), row.size()); }), "Output stream is corrupt");
}

TEST(PNGPredictor, EveryFilterTypeIsUndoneExactly) {
    std::mt19937 rng(42);
    const size_t columns = 7, colors = 3, row_bytes = columns * colors;
    std::string plain, encoded;
    std::string prev(row_bytes, '\0');
    for (int row = 0; row < 40; ++row) {
        std::string cur(row_bytes, '\0');
        for (char& c : cur) c = static_cast<char>(rng() & 0xFF);
        // The tags cycle through 0 to 4, so the 40 rows use each of them eight times and each
        // follows a row filtered another way.
        const uint8_t tag = static_cast<uint8_t>(row % 5);
        std::string out(row_bytes, '\0');
        PNGPredictorEncode::EncodeRow(tag, reinterpret_cast<const uint8_t*>(cur.data()),
                                      reinterpret_cast<const uint8_t*>(prev.data()),
                                      reinterpret_cast<uint8_t*>(out.data()), row_bytes, colors);
        encoded += static_cast<char>(tag) + out;
        plain += cur;
        // The row above is handed on as plain bytes, not filtered ones, because the decoder also
        // predicts from the row it has restored.
        prev = cur;
    }
    PNGPredictorDecode d(Source(encoded), columns, colors, 8);
    EXPECT_EQ(ReadWindows(d), plain);
}

TEST(Predictors, AbsurdRowSizesRaiseAndEmptyRowsGiveNothing) {
    // This row would take 2000000000 * 32 * 16 bits, about 10^12, far more than 32 bits can count.
    EXPECT_NE(ThrownMessage([] { PNGPredictorDecode(Source(""), 2000000000, 32, 16); }), "");
    EXPECT_NE(ThrownMessage([] { TIFFPredictorDecode(Source(""), 1, 1000, 8); }), "");
    EXPECT_NE(ThrownMessage([] { TIFFPredictorDecode(Source(""), 4, 1, 3); }), "");
    PNGPredictorDecode zero(Source("\x01\x02"), 0, 1, 8);
    EXPECT_EQ(ReadWindows(zero), "");
    TIFFPredictorDecode negative(Source("\x01\x02"), -4, 1, 8);
    EXPECT_EQ(ReadWindows(negative), "");
}

TEST(TIFFPredictorDecode, FlushLeavesTheSourceAfterTheLastRowRead) {
    // The two-byte row 01 01 decodes to 01 02, since the second byte adds the first; "EI" lies
    // beyond it and must remain readable from the source.
    TIFFPredictorDecode d(Source(Unhex("0101") + "EI"), 2, 1, 8);
    ASSERT_EQ(d.Size(), 2u);
    EXPECT_EQ(Hex(std::string(reinterpret_cast<char*>(d.Begin()), 2)), "0102");
    d.Consume(2);
    d.Flush();
    EXPECT_EQ(ReadWindows(*d.GetAttachedFilter()), "EI");
}

} // namespace
