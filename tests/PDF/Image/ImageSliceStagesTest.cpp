// The first three stages of the image pipeline, run serially: reading
// slices (short, broken and resumed streams), converting them and storing
// their mip levels with and without a pixel buffer.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "PDF/ElementTestUtil.h"
#include "PDF/Image/CachedImage.h"
#include "PDF/Image/Image.h"
#include "PDF/Image/ImageSliceConverterFilter.h"
#include "PDF/Image/ImageSliceInputFilter.h"
#include "PDF/Image/ImageSliceMipCreateFilter.h"
#include "PDF/Image/ImageTestSupport.h"
#include "Filters/FilterReader.h"

namespace vqz::PDF::parallel_pipeline {
namespace {

using testing::Bytes;
using testing::MakeStream;
using testing::Thrown;

// Slice buffers as a run would size them: one spare row with one token, two
// buffers per token otherwise.
struct RunBuffers {
    RunBuffers(CachedImage& image, uint32_t rows_per_slice, int tokens = 1) {
        const bool one_bit = image.HasFlag(CachedImage::e_one_bit);
        const uint64_t raw = RoundUp16((uint64_t(image.GetWidth()) * image.GetBitsPerComponent() *
                                            std::max(1, image.GetColorSpaceComponents()) + 7) / 8);
        const uint64_t conv = RoundUp16(uint64_t(image.GetWidth()) * std::max(1, image.GetOutputComponents()));
        const uint64_t d = (rows_per_slice + (tokens == 1 ? 1 : 0)) * (one_bit ? 2 : 1) * std::max(raw, conv);
        config.tokens = tokens;
        config.rows_per_slice = rows_per_slice;
        config.slice_count = (image.GetHeight() + rows_per_slice - 1) / rows_per_slice;
        const int count = tokens == 1 ? 1 : 2 * tokens;
        storage.resize(count + 2);
        for (int i = 0; i < count; ++i) {
            storage[i].assign((d + 63) / 64 * 64, 0);
            config.slice_buffers.push_back({storage[i].data(), storage[i].size()});
        }
    }
    ImageSliceStageConfig config;
    std::vector<std::vector<uint8_t>> storage;
};

std::vector<uint8_t> Rows(const ImageView& v) {
    std::vector<uint8_t> out;
    const uint64_t bytes = (uint64_t(v.width) * v.components * v.bits + 7) / 8;
    for (uint32_t r = 0; r < v.rows; ++r) out.insert(out.end(), v.data + r * v.stride, v.data + r * v.stride + bytes);
    return out;
}

class ImageSliceStagesTest : public ::testing::Test {
protected:
    std::unique_ptr<CachedImage> Cache(const std::string& dict, const std::string& data, int channels = 3) {
        return std::make_unique<CachedImage>(Image(MakeStream(m_doc, dict, data)), channels, CachedImage::e_base_pass,
                                             false);
    }
    SDF::SDFDoc m_doc;
};

TEST_F(ImageSliceStagesTest, ShortImageIsOneSlice) {
    auto img = Cache("<< /Width 2 /Height 10 /ColorSpace /DeviceGray /BitsPerComponent 8 >>", std::string(20, 'x'));
    RunBuffers run(*img, 16);
    ImageSliceInputFilter input(*img, run.config, nullptr, 0);
    ImageSlice* s = input();
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->raw.rows, 10u);
    EXPECT_EQ(s->converted.rows, 10u);
    EXPECT_EQ(s->first_row, 0u);
    EXPECT_EQ(Rows(s->raw), std::vector<uint8_t>(20, 'x'));
    s->Release();
    EXPECT_EQ(input(), nullptr);
    EXPECT_EQ(input.GetState(), ImageSliceInputFilter::e_reading);
}

TEST_F(ImageSliceStagesTest, TwoTokensUseTheirOwnBuffers) {
    auto img = Cache("<< /Width 2 /Height 6 /ColorSpace /DeviceGray /BitsPerComponent 8 >>", "abcdefghijkl");
    RunBuffers run(*img, 2, 2);
    ImageSliceInputFilter input(*img, run.config, nullptr, 0);
    ImageSliceConverterFilter converter(*img, 0);
    ImageSlice* a = input();
    ImageSlice* b = input();
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->raw.data, run.storage[0].data());
    EXPECT_EQ(a->converted.data, run.storage[1].data());
    EXPECT_EQ(b->raw.data, run.storage[2].data());
    EXPECT_EQ(b->converted.data, run.storage[3].data());
    converter(b);
    EXPECT_EQ(Rows(b->converted), Bytes({'e', 'f', 'g', 'h'}));
    // The record given back first is claimed for the next slice.
    b->Release();
    ImageSlice* c = input();
    ASSERT_EQ(c, b);
    EXPECT_EQ(c->first_row, 4u);
    EXPECT_EQ(Rows(c->raw), Bytes({'i', 'j', 'k', 'l'}));
}

TEST_F(ImageSliceStagesTest, StreamEndingInsideASliceFillsItAndEnds) {
    // 2.5 rows of 4 bytes for an image of 8 rows in slices of 4.
    auto img = Cache("<< /Width 4 /Height 8 /ColorSpace /DeviceGray /BitsPerComponent 8 >>", "abcdefghij");
    RunBuffers run(*img, 4);
    ImageSliceInputFilter input(*img, run.config, nullptr, 0);
    ImageSlice* s = input();
    ASSERT_NE(s, nullptr);
    std::vector<uint8_t> expected = Bytes({'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h'});
    expected.resize(16, 0xFF);
    EXPECT_EQ(Rows(s->raw), expected);
    EXPECT_EQ(input.GetState(), ImageSliceInputFilter::e_ended_early);
    s->Release();
    EXPECT_EQ(input(), nullptr);
}

TEST_F(ImageSliceStagesTest, ReadErrorInFirstRowEndsWithoutSlice) {
    // A deflate stream broken right after its header.
    auto img = Cache("<< /Width 4 /Height 4 /ColorSpace /DeviceGray /BitsPerComponent 8 /Filter /FlateDecode >>",
                     std::string("\x78\x9c\xff\xff\xff\xff\xff\xff", 8));
    RunBuffers run(*img, 4);
    ImageSliceInputFilter input(*img, run.config, nullptr, 0);
    EXPECT_EQ(input(), nullptr);
    EXPECT_NE(input.GetState(), ImageSliceInputFilter::e_reading);
    EXPECT_EQ(input.GetSlices()[0].in_use.load(), 0);
}

TEST_F(ImageSliceStagesTest, MissingSourceAndRecordOverrun) {
    auto img = Cache("<< /Width 2 /Height 4 /ColorSpace /DeviceGray /BitsPerComponent 8 >>", std::string(8, 'x'));
    RunBuffers run(*img, 2);
    {
        ImageSliceInputFilter input(*img, run.config, nullptr, 0);
        ASSERT_NE(input(), nullptr);  // not released
        EXPECT_THROW(input(), std::runtime_error);
    }
    img->ReleaseData();
    const Common::Exception e = Thrown([&] { ImageSliceInputFilter input(*img, run.config, nullptr, 0); });
    EXPECT_EQ(e.GetMessage(), "Image does not have any source data");
    EXPECT_EQ(e.GetConditionalExpression(), "m_source_filter");
}

// Reads `n` bytes of the image's samples, as a cancelled draw would have.
void ReadAhead(CachedImage& img, uint64_t n) {
    Filters::FilterReader r(*img.GetDataStream());
    std::vector<uint8_t> buf(n);
    ASSERT_EQ(r.Read(buf.data(), n), n);
    r.ReleaseWindow();
}

TEST_F(ImageSliceStagesTest, CancelledStreamResumes) {
    const std::string data = "0123456789abcdef";  // 8 rows of 2
    auto img = Cache("<< /Width 2 /Height 8 /ColorSpace /DeviceGray /BitsPerComponent 8 >>", data);
    // Stopped on a slice boundary: the slices before it are skipped.
    ReadAhead(*img, 8);
    RunBuffers run(*img, 2);
    {
        ImageSliceInputFilter input(*img, run.config, nullptr, 0);
        EXPECT_EQ(input.GetResumeRow(), 4u);
        for (int i = 0; i < 2; ++i) {
            ImageSlice* s = input();
            ASSERT_NE(s, nullptr);
            EXPECT_TRUE(s->skipped);
            s->Release();
        }
        ImageSlice* s = input();
        ASSERT_NE(s, nullptr);
        EXPECT_FALSE(s->skipped);
        EXPECT_EQ(s->first_row, 4u);
        EXPECT_EQ(Rows(s->raw), Bytes({'8', '9', 'a', 'b'}));
        s->Release();
    }
    // Stopped inside a slice: read again from the start up to that slice.
    auto img2 = Cache("<< /Width 2 /Height 8 /ColorSpace /DeviceGray /BitsPerComponent 8 >>", data);
    ReadAhead(*img2, 6);
    RunBuffers run2(*img2, 2);
    ImageSliceInputFilter input(*img2, run2.config, nullptr, 0);
    EXPECT_EQ(input.GetResumeRow(), 2u);
    ImageSlice* s = input();
    ASSERT_NE(s, nullptr);
    EXPECT_TRUE(s->skipped);
    s->Release();
    s = input();
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(Rows(s->raw), Bytes({'4', '5', '6', '7'}));
    s->Release();
}

// Runs the three stages over every slice.
void RunStages(CachedImage& img, RunBuffers& run, int options) {
    ImageSliceInputFilter input(img, run.config, nullptr, options);
    ImageSliceConverterFilter converter(img, options);
    ImageSliceMipCreateFilter mip(options, run.config);
    while (ImageSlice* s = input()) {
        s = mip(converter(s));
        ASSERT_NE(s, nullptr);
        s->Release();
    }
}

TEST_F(ImageSliceStagesTest, ConvertsAndStoresLevels) {
    // 4 x 4 RGB; BGR output; levels 0 and 1 in the pixel buffer; the
    // dedicated downsampler and the halving filters agree.
    std::string data;
    for (int i = 0; i < 48; ++i) data.push_back(static_cast<char>(i * 5));
    std::vector<uint8_t> levels[2];
    for (int options : {0, 1}) {
        auto img = Cache("<< /Width 4 /Height 4 /ColorSpace /DeviceRGB /BitsPerComponent 8 >>", data, 3);
        ASSERT_EQ(img->GetOutputKind(), CachedImage::e_kind_bgr);
        img->SetLevels(0, 1);
        std::vector<uint8_t> pixels(img->GetTotalBytes(), 0xEE);
        img->SetPixelBuffer(pixels.data());
        RunBuffers run(*img, 2);
        RunStages(*img, run, options);
        // Level 0, row 1, pixel 2: source bytes 18..20 in reverse.
        const uint8_t* px = pixels.data() + img->GetLevelStride(0) + 2 * 3;
        EXPECT_EQ(px[0], 20 * 5);
        EXPECT_EQ(px[2], 18 * 5);
        // Level 1, pixel (0, 0): the average of its 2 x 2 block.
        const uint8_t* l1 = pixels.data() + img->GetLevelOffset(1, 0);
        EXPECT_EQ(l1[0], (2 * 5 + 5 * 5 + 14 * 5 + 17 * 5) / 4);
        levels[options].assign(l1, l1 + img->GetLevelBytes(1));
        img->SetPixelBuffer(nullptr);
    }
    EXPECT_EQ(levels[0], levels[1]);
}

TEST_F(ImageSliceStagesTest, OneBitStencilLevels) {
    // 8 x 2 stencil: level 0 stays packed; level 1 comes from the expanded rows.
    const std::string data = std::string("\xF0\x0F", 2);
    for (int max_level : {0, 1}) {
        auto img = Cache("<< /Width 8 /Height 2 /ImageMask true >>", data);
        img->SetLevels(0, max_level);
        std::vector<uint8_t> pixels(img->GetTotalBytes(), 0xEE);
        img->SetPixelBuffer(pixels.data());
        RunBuffers run(*img, 2);
        RunStages(*img, run, 1);
        EXPECT_EQ(pixels[0], 0xF0);
        EXPECT_EQ(pixels[img->GetLevelStride(0)], 0x0F);
        if (max_level == 1) {
            // Each level-1 pixel averages two set and two clear bits.
            const uint8_t* l1 = pixels.data() + img->GetLevelOffset(1, 0);
            const std::vector<uint8_t> row(l1, l1 + 4);
            EXPECT_EQ(row[0], row[3]);
            EXPECT_NE(row[0], 0xEE);
        }
        img->SetPixelBuffer(nullptr);
    }
}

TEST_F(ImageSliceStagesTest, WithoutPixelBufferTwoLevelsInRunBuffers) {
    // 4 x 8 grey in slices of 4, levels 0 to 3 asked: only 0 and 1 have
    // buffers; each keeps the previous slice ahead of the current one.
    std::string data;
    for (int i = 0; i < 32; ++i) data.push_back(static_cast<char>(i));
    auto img = Cache("<< /Width 4 /Height 8 /ColorSpace /DeviceGray /BitsPerComponent 8 >>", data);
    img->SetLevels(0, 3);
    EXPECT_EQ(ImageSliceMipCreateFilter::ClampMaxLevel(*img), 1);
    RunBuffers run(*img, 4);
    std::vector<uint8_t> a(2 * 4 * 16, 0xEE), b(2 * 2 * 16, 0xEE);
    run.config.level_a = {a.data(), a.size()};
    run.config.level_b = {b.data(), b.size()};
    ImageSliceInputFilter input(*img, run.config, nullptr, 1);
    ImageSliceConverterFilter converter(*img, 1);
    ImageSliceMipCreateFilter mip(1, run.config);
    for (int slice = 0; slice < 3; ++slice) {
        ImageSlice* s = input();
        if (slice == 2) {
            EXPECT_EQ(s, nullptr);
            break;
        }
        s = mip(converter(s));
        ASSERT_NE(s, nullptr);
        s->Release();
    }
    // Buffer A: slice 0's rows 0-3 then slice 1's rows 4-7.
    for (int row = 0; row < 8; ++row) EXPECT_EQ(a[row * 16], row * 4) << row;
    // Buffer B: two rows per slice at level 1.
    EXPECT_EQ(b[0], (0 + 1 + 4 + 5) / 4);
    EXPECT_EQ(b[2 * 16], (16 + 17 + 20 + 21) / 4);
}

TEST_F(ImageSliceStagesTest, FiveChannelsUseHalvingFilters) {
    // CMYK with a colour-key mask: 5 output channels, always the general path.
    std::string data(4 * 2 * 4, '\x40');
    auto img = Cache("<< /Width 4 /Height 2 /ColorSpace /DeviceCMYK /BitsPerComponent 8 /Mask [0 1 0 1 0 1 0 1] >>",
                     data, 4);
    ASSERT_EQ(img->GetOutputComponents(), 5);
    img->SetLevels(0, 1);
    std::vector<uint8_t> pixels(img->GetTotalBytes(), 0xEE);
    img->SetPixelBuffer(pixels.data());
    RunBuffers run(*img, 2);
    RunStages(*img, run, 1);
    const uint8_t* l0 = pixels.data();
    const uint8_t* l1 = pixels.data() + img->GetLevelOffset(1, 0);
    for (int k = 0; k < 10; ++k) EXPECT_EQ(l1[k], l0[k % 5]) << k;
    img->SetPixelBuffer(nullptr);
}

} // namespace
} // namespace vqz::PDF::parallel_pipeline
