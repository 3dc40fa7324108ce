/*
 * Checks pixel compositing against bytes worked out by hand, on images of one to three rows. A
 * test fills a Source and a Target, has Request tie them into a CompositeRequest, changes the few
 * fields it is about, runs CompositeBuffer and reads pixels back through Target. The request holds
 * plain pointers into both buffers, so they have to outlive the call. Colours are premultiplied by
 * alpha, which is the last byte of a pixel; BGRA stores blue first, and CMYKA sources hold
 * complements of the inks.
 */
#include "PDF/Render/PDFAGG/CompositeBuffer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace vqz {
namespace PDF {
namespace {

TEST(CompositeBuffer, Mul255MatchesRoundedProduct) {
    for (uint32_t x = 0; x < 256; ++x)
        for (uint32_t y = 0; y < 256; ++y) {
            // Doubling both sides keeps the half in integers: for 128 and 200, (51200 + 255) / 510
            // = 100, as 25600 / 255 is about 100.4.
            const uint32_t exact = (x * y * 2 + 255) / 510;  // x*y/255 rounded half up
            ASSERT_EQ(Mul255(x, y), exact) << x << " " << y;
        }
}

TEST(CompositeBuffer, CheckerboardLevels) {
    struct Case {
        int32_t x, y;
        uint8_t level;
    };
    // Cells are 7 pixels wide: x 0 to 6 gives 204, 7 to 13 gives 253, and 14 starts over. The
    // negative cases need division that rounds down: -1 and -7 share the cell left of the origin,
    // -8 is in the next. Truncating division would put -1 in cell 0 and give 204.
    const Case cases[] = {{0, 0, 204},   {6, 0, 204},  {7, 0, 253},  {7, 7, 204},
                          {-1, 0, 253},  {-7, 0, 253}, {-8, 0, 204}, {13, 13, 204},
                          {14, 0, 204},  {0, 7, 253},  {-1, -1, 204}};
    for (const Case& c : cases)
        EXPECT_EQ(CheckerboardLevel(c.x, c.y), c.level) << c.x << "," << c.y;
}

// A caller buffer with a given stride; rows are addressed in image order.
struct Target {
    std::vector<uint8_t> bytes;
    int32_t width, height, comps;
    int64_t stride;

    Target(int32_t w, int32_t h, int32_t c, int64_t s, uint8_t fill = 0)
        : width(w), height(h), comps(c), stride(s) {
        const int64_t step = s < 0 ? -s : s;
        // The size includes row padding, so the fill value also marks the bytes a composite must
        // not touch.
        bytes.assign(static_cast<size_t>(step * h), fill);
    }
    // The pointer handed to the composite: the lowest row for a negative stride.
    uint8_t* Base() { return bytes.data(); }
    uint8_t* Pixel(int32_t i, int32_t j) {
        const int64_t step = stride < 0 ? -stride : stride;
        // A negative stride stores the image bottom up: with 3 rows and stride -12, image row 0
        // starts at byte 24 and row 2 at byte 0.
        const int64_t row = stride < 0 ? height - 1 - j : j;
        return bytes.data() + row * step + static_cast<int64_t>(i) * comps;
    }
};

struct Source {
    std::vector<uint8_t> bytes;
    int32_t width, height, comps;
    size_t stride;
    Source(int32_t w, int32_t h, int32_t c) : width(w), height(h), comps(c) {
        // Rows are rounded up to a multiple of 4 bytes, so one 5-byte pixel takes 8. Request
        // passes no source stride, so this layout has to agree with the one CompositeBuffer
        // assumes.
        stride = (static_cast<size_t>(w) * c + 3) / 4 * 4;
        bytes.assign(stride * h, 0);
    }
    uint8_t* Pixel(int32_t i, int32_t j) { return bytes.data() + j * stride + i * comps; }
};

// Fields not set here keep their defaults, and several tests depend on those, such as compositing
// being on and the background being white.
CompositeRequest Request(Target& t, Source& s) {
    CompositeRequest r;
    r.dst = t.Base();
    r.dst_width = t.width;
    r.dst_height = t.height;
    r.dst_stride = t.stride;
    r.dst_comps = t.comps;
    r.src = s.bytes.data();
    r.src_width = s.width;
    r.src_height = s.height;
    r.src_comps = s.comps;
    return r;
}

// Writes as many bytes as the list holds, with no check against the component count; a longer list
// would spill into the next pixel.
void SetPixel(uint8_t* p, std::initializer_list<uint8_t> v) {
    size_t k = 0;
    for (uint8_t b : v)
        p[k++] = b;
}

std::vector<uint8_t> PixelOf(const uint8_t* p, int n) { return std::vector<uint8_t>(p, p + n); }

TEST(CompositeBuffer, BgraOverBgraPixelRules) {
    struct Case {
        const char* what;
        std::vector<uint8_t> src, dst;
        int32_t mode;
        std::vector<uint8_t> bg;
        std::vector<uint8_t> expect;
    };
    // Where a background shows through, the destination colours are zero, so the result is the
    // source plus the background's share. In the last case 200 + 127 = 327 has to clamp to 255
    // instead of wrapping to 71. The background array is in r, g, b, a order while pixels are b,
    // g, r, a, so red lands in the third byte.
    const Case cases[] = {
        {"source alpha 0 leaves the destination", {9, 9, 9, 0}, {1, 2, 3, 4}, 0, {}, {1, 2, 3, 4}},
        {"destination alpha 0 takes the source", {10, 20, 30, 40}, {1, 2, 3, 0}, 0, {},
         {10, 20, 30, 40}},
        {"opaque source gives opaque result", {10, 20, 30, 255}, {0, 0, 0, 100}, 0, {},
         {10, 20, 30, 255}},
        // 0 + 255 * (255 - 128) / 255 = 127; alpha 128 + 200 - mul(128, 200) = 228
        {"white background under half cover", {0, 0, 0, 128}, {0, 0, 0, 200}, 0, {},
         {127, 127, 127, 228}},
        // background (r 255, g 0, b 0) alpha 254 premultiplied: r = 254
        {"coloured background premultiplied", {0, 0, 0, 128}, {0, 0, 0, 255}, 1,
         {255, 0, 0, 254}, {0, 0, Mul255(254, 127), 255}},
        // checkerboard at (0, 0) is 204
        {"checkerboard level", {0, 0, 0, 0x80}, {0, 0, 0, 255}, 2, {},
         {Mul255(204, 127), Mul255(204, 127), Mul255(204, 127), 255}},
        {"sum saturates", {200, 200, 200, 128}, {0, 0, 0, 255}, 0, {}, {255, 255, 255, 255}},
    };
    for (const Case& c : cases) {
        Target t(1, 1, 4, 4);
        Source s(1, 1, 4);
        SetPixel(s.Pixel(0, 0), {c.src[0], c.src[1], c.src[2], c.src[3]});
        SetPixel(t.Pixel(0, 0), {c.dst[0], c.dst[1], c.dst[2], c.dst[3]});
        CompositeRequest r = Request(t, s);
        r.background_mode = c.mode;
        // An empty list leaves the request's own background values in place.
        if (!c.bg.empty())
            for (int k = 0; k < 4; ++k)
                r.background[k] = c.bg[k];
        ASSERT_TRUE(CompositeBuffer(r)) << c.what;
        EXPECT_EQ(PixelOf(t.Pixel(0, 0), 4), c.expect) << c.what;
    }
}

// Division by alpha truncates: 64 * 255 / 128 = 127.5 becomes 127. The target starts with alpha 0,
// so the source pixel is taken as it is and then divided.
TEST(CompositeBuffer, DemultiplyInTheCompositeAndAfterwards) {
    Target t(1, 1, 4, 4);
    Source s(1, 1, 4);
    SetPixel(s.Pixel(0, 0), {64, 64, 64, 128});
    CompositeRequest r = Request(t, s);
    r.demultiply = true;
    ASSERT_TRUE(CompositeBuffer(r));
    EXPECT_EQ(PixelOf(t.Pixel(0, 0), 4), (std::vector<uint8_t>{127, 127, 127, 128}));

    // Alpha 0 must not be divided by, and alpha 255 changes nothing, so both of those pixels keep
    // their colours.
    std::vector<uint8_t> px = {64, 64, 64, 128, 7, 8, 9, 0, 7, 8, 9, 255};
    DemultiplyBuffer(px.data(), 3, 1, 0, 4);
    EXPECT_EQ(px, (std::vector<uint8_t>{127, 127, 127, 128, 7, 8, 9, 0, 7, 8, 9, 255}));
    // With five components the fifth byte is the divisor: 10 * 255 / 80 = 31.875 gives 31.
    std::vector<uint8_t> cmyk = {10, 20, 30, 40, 80};
    DemultiplyBuffer(cmyk.data(), 1, 1, 0, 5);
    EXPECT_EQ(cmyk, (std::vector<uint8_t>{31, 63, 95, 127, 80}));
}

// Over an opaque destination, white adds 127 to the complements: 128 + 127 = 255 inverts to ink 0,
// and 0 + 127 inverts to 128. With destination alpha 0 no background is added, so the source is
// just inverted: 255 - 128 = 127 and 255 - 0 = 255.
TEST(CompositeBuffer, CmykaOverCmykaInWhiteMode) {
    // Black at half coverage in the working form: complements 128, 128, 128, 0.
    for (const auto& [dst_alpha, expect] :
         {std::pair<uint8_t, std::vector<uint8_t>>{255, {0, 0, 0, 128, 255}},
          std::pair<uint8_t, std::vector<uint8_t>>{0, {127, 127, 127, 255, 128}}}) {
        Target t(1, 1, 5, 5);
        Source s(1, 1, 5);
        SetPixel(s.Pixel(0, 0), {128, 128, 128, 0, 128});
        t.Pixel(0, 0)[4] = dst_alpha;
        ASSERT_TRUE(CompositeBuffer(Request(t, s)));
        EXPECT_EQ(PixelOf(t.Pixel(0, 0), 5), expect) << int(dst_alpha);
    }
}

TEST(CompositeBuffer, CmykaCopyKeepsOrInvertsTheWorkingForm) {
    for (bool working : {false, true}) {
        Target t(2, 1, 5, 10, 77);
        Source s(2, 1, 5);
        SetPixel(s.Pixel(0, 0), {10, 20, 30, 40, 200});
        CompositeRequest r = Request(t, s);
        r.composite = false;
        r.working_format = working;
        ASSERT_TRUE(CompositeBuffer(r));
        // Inversion applies to the four inks but not to alpha, which stays 200.
        const std::vector<uint8_t> colour =
            working ? std::vector<uint8_t>{10, 20, 30, 40, 200}
                    : std::vector<uint8_t>{245, 235, 225, 215, 200};
        EXPECT_EQ(PixelOf(t.Pixel(0, 0), 5), colour);
        // The second source pixel is fully transparent. It has to overwrite the 77 fill with zeros
        // in both forms, not with the 255 that inverting its colours would give.
        EXPECT_EQ(PixelOf(t.Pixel(1, 0), 5), (std::vector<uint8_t>(5, 0)));
    }
}

// Red alone gives 76 of 255, a weight of about 0.3. White has to come out as exactly 255, so the
// weights must add up to the full scale without a rounding loss.
TEST(CompositeBuffer, BgraIntoGrayUsesTheWeights) {
    Target t(2, 1, 2, 4);
    Source s(2, 1, 4);
    SetPixel(s.Pixel(0, 0), {0, 0, 255, 255});    // red
    SetPixel(s.Pixel(1, 0), {255, 255, 255, 255}); // white
    ASSERT_TRUE(CompositeBuffer(Request(t, s)));
    EXPECT_EQ(PixelOf(t.Pixel(0, 0), 2), (std::vector<uint8_t>{76, 255}));
    EXPECT_EQ(PixelOf(t.Pixel(1, 0), 2), (std::vector<uint8_t>{255, 255}));
}

TEST(CompositeBuffer, ConvertsBetweenModelsThroughTheDeviceSpaces) {
    // Opaque white is no ink either way.
    {
        Target t(1, 1, 5, 5);
        Source s(1, 1, 4);
        SetPixel(s.Pixel(0, 0), {255, 255, 255, 255});
        ASSERT_TRUE(CompositeBuffer(Request(t, s)));
        EXPECT_EQ(PixelOf(t.Pixel(0, 0), 5), (std::vector<uint8_t>{0, 0, 0, 0, 255}));
    }
    {
        Target t(1, 1, 4, 4);
        Source s(1, 1, 5);
        SetPixel(s.Pixel(0, 0), {255, 255, 255, 255, 255});  // complements 255: no ink
        ASSERT_TRUE(CompositeBuffer(Request(t, s)));
        EXPECT_EQ(PixelOf(t.Pixel(0, 0), 4), (std::vector<uint8_t>{255, 255, 255, 255}));
    }
}

// The caller's stride is honoured: padding bytes stay untouched, and a
// negative stride puts the first image row last in memory.
TEST(CompositeBuffer, HonoursPaddedAndNegativeStrides) {
    // A row needs 8 bytes, so strides of 12 and -12 leave 4 bytes of padding and 8 leaves none.
    // The blue values 0, 1, 10, 11, 20, 21 are unique, so a swapped row or column shows up. Opaque
    // sources make compositing and copying give the same bytes.
    for (int64_t stride : {int64_t{12}, int64_t{-12}, int64_t{8}}) {
        for (bool composite : {true, false}) {
            Target t(2, 3, 4, stride, 0xEE);
            Source s(2, 3, 4);
            for (int32_t j = 0; j < 3; ++j)
                for (int32_t i = 0; i < 2; ++i)
                    SetPixel(s.Pixel(i, j), {uint8_t(10 * j + i), 0, 0, 255});
            CompositeRequest r = Request(t, s);
            r.composite = composite;
            ASSERT_TRUE(CompositeBuffer(r));
            for (int32_t j = 0; j < 3; ++j)
                for (int32_t i = 0; i < 2; ++i)
                    EXPECT_EQ(t.Pixel(i, j)[0], 10 * j + i) << stride << " " << i << "," << j;
            const int64_t step = stride < 0 ? -stride : stride;
            for (int32_t row = 0; row < 3; ++row)
                for (int64_t b = 8; b < step; ++b)
                    EXPECT_EQ(t.bytes[row * step + b], 0xEE) << "padding " << stride;
        }
    }
}

// The request is rebuilt before each change, so one altered field accounts for each refusal.
TEST(CompositeBuffer, RefusesWhatDoesNotFit) {
    Target t(2, 2, 4, 8);
    Source s(2, 2, 4);
    CompositeRequest r = Request(t, s);
    r.dst_width = 3;
    EXPECT_FALSE(CompositeBuffer(r));
    r = Request(t, s);
    r.dst = nullptr;
    EXPECT_FALSE(CompositeBuffer(r));
    r = Request(t, s);
    r.src = r.dst;
    EXPECT_FALSE(CompositeBuffer(r));
    r = Request(t, s);
    r.dst_stride = 4;  // rows would overlap
    EXPECT_FALSE(CompositeBuffer(r));
    r = Request(t, s);
    r.dst_comps = 3;
    EXPECT_FALSE(CompositeBuffer(r));
}

// BGRA output runs to the end when asked to give way; CMYKA and gray output
// stop before the next row.
TEST(CompositeBuffer, LockWantedStopsAllButTheBgraLoop) {
    // The flag is set before the call starts, so a loop that looks at it between rows stops after
    // the first one.
    const std::atomic<uint8_t> wanted{1};
    for (int32_t comps : {4, 5, 2}) {
        Target t(1, 2, comps, comps);
        Source s(1, 2, 4);
        SetPixel(s.Pixel(0, 0), {255, 255, 255, 255});
        SetPixel(s.Pixel(0, 1), {255, 255, 255, 255});
        CompositeRequest r = Request(t, s);
        r.lock_wanted = &wanted;
        // Stopping early still returns true, so success does not mean that the last row was
        // written. An untouched second row shows as alpha 0, the target's initial fill.
        ASSERT_TRUE(CompositeBuffer(r));
        const uint8_t alpha = t.Pixel(0, 1)[comps - 1];
        EXPECT_EQ(alpha, comps == 4 ? 255 : 0) << comps;
    }
}

// Stands in for the plates: it records the mode and pixel indices it is called with and returns
// fixed factors in r, g, b order.
class RecordingPlates : public PlateSource {
public:
    bool PreparePlateTables(int32_t mode) override {
        m_mode = mode;
        return true;
    }
    bool ComposePlatesPixel(uint8_t* out, size_t index, uint8_t) override {
        m_indices.push_back(index);
        out[0] = 255;  // red kept, green and blue halved
        out[1] = 128;
        out[2] = 128;
        return true;
    }
    int32_t m_mode = -1;
    std::vector<size_t> m_indices;
};

TEST(CompositeBuffer, PlatesMultiplyTheRgbResult) {
    Target t(2, 1, 4, 8);
    Source s(2, 1, 4);
    SetPixel(s.Pixel(1, 0), {255, 255, 255, 255});
    RecordingPlates plates;
    CompositeRequest r = Request(t, s);
    r.plates = &plates;
    ASSERT_TRUE(CompositeBuffer(r));
    EXPECT_EQ(plates.m_mode, 3);
    // Pixel 0 has source alpha 0 and is skipped, so the plates are asked for index 1 alone.
    EXPECT_EQ(plates.m_indices, (std::vector<size_t>{1}));
    // The factors arrive as r, g, b but the pixel is stored blue first: white times 255, 128, 128
    // reads back as 128, 128, 255, with alpha unchanged.
    EXPECT_EQ(PixelOf(t.Pixel(1, 0), 4), (std::vector<uint8_t>{128, 128, 255, 255}));
}

} // namespace
} // namespace PDF
} // namespace vqz
