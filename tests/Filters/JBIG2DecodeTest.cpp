#include <gtest/gtest.h>

#include "Filters/DecodedImageLimit.h"
#include "Filters/FilterTestUtil.h"
#include "Filters/JBIG2Decode.h"
#include "Filters/Jbig2Module.h"
#include "Filters/JBIG2TestStreams.h"

namespace vqz {
namespace test {
namespace {

using Filters::JBIG2Decode;

const Bitmap kPicture = {
    "#.........#.###....#",
    ".#.......#..#..#...#",
    "..#.....#...###....#",
    "...#...#....#......#",
    "....###.....#......#",
};

// What JBIG2Decode delivers: 0 for black, 1 for white, padding bits 1.
std::string Expected(const Bitmap& bm, uint32_t width, uint32_t height) {
    Bitmap full(height, std::string(width, '.'));
    for (size_t y = 0; y < bm.size() && y < height; ++y)
        for (size_t x = 0; x < bm[y].size() && x < width; ++x) full[y][x] = bm[y][x];
    std::string s = PackBlackIs1(full, (width + 7) / 8);
    for (char& c : s) c = static_cast<char>(~c);
    return s;
}

std::string WholePage() {
    return PageInfo(0, 20, 5) + MmrRegion(1, kPicture) + EndOfPage(2);
}

std::string DecodeAll(const std::string& page, const std::string* globals, int32_t w, int32_t h) {
    JBIG2Decode f(InputOf(page), globals ? InputOf(*globals) : nullptr, w, h);
    return ReadAll(f);
}

TEST(JBIG2DecodeTest, MmrGenericRegionDecodesToKnownBits) {
    const std::string page = WholePage();
    JBIG2Decode f(InputOf(page), nullptr, 20, 5);
    EXPECT_EQ(std::string(f.GetName()), "JBIG2Decode");
    // The whole page is one window.
    ASSERT_EQ(f.Size(), 15u);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(f.Begin()), 15), Expected(kPicture, 20, 5));
    f.Consume(15);
    EXPECT_EQ(f.Size(), 0u);
    EXPECT_EQ(f.Process(), 0u);
}

TEST(JBIG2DecodeTest, GlobalSegmentsGoInFrontOfThePage) {
    // The page-information segment moves to the globals stream; the page
    // stream alone then has no page to paint on.
    const std::string globals = PageInfo(0, 20, 5);
    const std::string rest = MmrRegion(1, kPicture) + EndOfPage(2);
    EXPECT_EQ(DecodeAll(rest, &globals, 20, 5), DecodeAll(WholePage(), nullptr, 20, 5));
    // Globals larger than one read step are read whole as well.
    const std::string padded = Segment(0, 62, 0, U32(0x20000000) + std::string(5000, '\0')) ;
    const std::string page = PageInfo(1, 20, 5) + MmrRegion(2, kPicture) + EndOfPage(3);
    EXPECT_EQ(DecodeAll(page, &padded, 20, 5), Expected(kPicture, 20, 5));
}

TEST(JBIG2DecodeTest, PageSizeComesFromTheImageDictionary) {
    // Width 10, height 3: 2 bytes per row, one window of 6 bytes.
    EXPECT_EQ(DecodeAll(WholePage(), nullptr, 10, 3), Expected(kPicture, 10, 3));
    // A larger image than the decoded page is white beyond it.
    EXPECT_EQ(DecodeAll(WholePage(), nullptr, 27, 7), Expected(kPicture, 27, 7));
    // A page without an end-of-page segment still decodes.
    const std::string open_page = PageInfo(0, 20, 5) + MmrRegion(1, kPicture);
    EXPECT_EQ(DecodeAll(open_page, nullptr, 20, 5), Expected(kPicture, 20, 5));
}

TEST(JBIG2DecodeTest, FailuresRaiseOnceAndThenEnd) {
    // The message carries the reason: the image's size, or the decoder's.
    struct Case {
        std::string data;
        int32_t w, h;
        const char* reason;  // null: whatever the decoder says
    } cases[] = {
        {WholePage(), 0, 5, "the image has no size"},
        {WholePage(), 20, 0, "the image has no size"},
        {WholePage(), -4, 5, "the image has no size"},
        {"this is not a jbig2 stream", 20, 5, nullptr},
        {"", 20, 5, nullptr},
    };
    const std::string head = "An error occurred while decoding JBIG2 stream: ";
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << " x " << c.h << " '" << c.data.substr(0, 10) << "'");
        JBIG2Decode f(InputOf(c.data), nullptr, c.w, c.h);
        const std::string message = ThrownMessage([&] { f.Process(); });
        EXPECT_EQ(message.rfind(head, 0), 0u) << message;
        EXPECT_GT(message.size(), head.size()) << message;
        if (c.reason) {
            EXPECT_EQ(message, head + c.reason);
        }
        EXPECT_EQ(f.Process(), 0u);
    }
}

TEST(JBIG2DecodeTest, RegionsLargerThanTheirPageAreRefusedBeforeDecoding) {
    const std::string head = "An error occurred while decoding JBIG2 stream: ";
    const struct {
        uint32_t page_w, page_h;
        const char* refusal;  // null: decoded
    } cases[] = {
        {20, 5, nullptr},
        {40, 9, nullptr},
        {19, 5, "the region of segment 1 (20 x 5) is larger than its page (19 x 5)"},
        {20, 4, "the region of segment 1 (20 x 5) is larger than its page (20 x 4)"},
        // A page whose height is not known yet takes regions of any height.
        {20, 0xFFFFFFFF, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.page_w << " x " << c.page_h);
        const std::string page = PageInfo(0, c.page_w, c.page_h) + MmrRegion(1, kPicture) + EndOfPage(2);
        JBIG2Decode f(InputOf(page), nullptr, 20, 5);
        if (c.refusal) {
            EXPECT_EQ(ThrownMessage([&] { f.Process(); }), head + c.refusal);
        } else {
            EXPECT_EQ(ReadAll(f), Expected(kPicture, 20, 5));
        }
    }
}

TEST(JBIG2DecodeTest, WhatTheDecoderLeftOutIsTold) {
    const Bitmap blank(5, std::string(20, '.'));
    const struct {
        const char* what;
        std::string data;
        Bitmap drawn;
        std::string left_out;  // the start of the note; empty: none
    } cases[] = {
        {"a whole page", WholePage(), kPicture, ""},
        // The decoder reads a long-form header that refers to six segments
        // one byte short, takes the region for another page's and leaves
        // it out. Seven are read right.
        {"six referred segments",
         PageInfo(0, 20, 5) + LongFormSegment(1, 39, std::string(6, '\0'), MmrRegionData(kPicture)), blank,
         "the JBIG2 decoder left out 1 region (segment 1, read as page 0's)"},
        {"seven referred segments",
         PageInfo(0, 20, 5) + LongFormSegment(1, 39, std::string(7, '\0'), MmrRegionData(kPicture)), kPicture, ""},
        // A warning of the decoder's: the page as it came, and the warning.
        {"a region below the page",
         PageInfo(0, 20, 5) + MmrRegion(1, kPicture) +
             Segment(2, 39, 1, U32(20) + U32(5) + U32(0) + U32(10) + std::string("\0\x01", 2) + G4Encode(kPicture)),
         kPicture, "the JBIG2 decoder warned: ignoring 20 x 5 region at (0, 10) outside of page"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        JBIG2Decode f(InputOf(c.data), nullptr, 20, 5);
        EXPECT_EQ(ReadAll(f), Expected(c.drawn, 20, 5));
        EXPECT_EQ(f.GetLeftOut().substr(0, c.left_out.size()), c.left_out) << f.GetLeftOut();
        EXPECT_EQ(f.GetLeftOut().empty(), c.left_out.empty()) << f.GetLeftOut();
    }
}

TEST(JBIG2DecodeTest, PagesBeyondTheLimitAreRefused) {
    JBIG2Decode f(InputOf(WholePage()), nullptr, 1 << 30, 1 << 30);
    const std::string msg = ThrownMessage([&] { f.Process(); });
    EXPECT_NE(msg.find("more than the limit"), std::string::npos) << msg;

    // A page-information segment claiming a huge page fails cleanly: one
    // whose size overflows is refused by the library itself, one of 50 MB,
    // well within the decoded-image limit, by the allocation hooks, which
    // allow what the image's own size needs.
    const std::string huge = PageInfo(0, 0x7FFFFFF0, 0x7FFFFFF0) + MmrRegion(1, kPicture) + EndOfPage(2);
    JBIG2Decode g(InputOf(huge), nullptr, 20, 5);
    const std::string message = ThrownMessage([&] { g.Process(); });
    EXPECT_EQ(message.rfind("An error occurred while decoding JBIG2 stream: ", 0), 0u) << message;
    const std::string large = PageInfo(0, 20000, 20000) + MmrRegion(1, kPicture) + EndOfPage(2);
    JBIG2Decode h(InputOf(large), nullptr, 20, 5);
    EXPECT_EQ(ThrownMessage([&] { h.Process(); }),
              "An error occurred while decoding JBIG2 stream: its data need more memory than an image of 20 x 5 "
              "allows");
    // The bound: a fixed allowance plus sixteen pages, within the global limit.
    EXPECT_EQ(Filters::Jbig2Module::MemoryBound(1000), (uint64_t(32) << 20) + 16000);
    EXPECT_EQ(Filters::Jbig2Module::MemoryBound(UINT64_MAX), Filters::GetDecodedImageLimit());
}

} // namespace
} // namespace test
} // namespace vqz
