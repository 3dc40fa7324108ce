// The image facade, the bitmap type and the bitmaps made from images.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Filters/DecodedImageLimit.h"
#include "Filters/Filter.h"
#include "PDF/Color/ColorSpace.h"
#include "PDF/ElementTestUtil.h"
#include "PDF/Image/Image.h"
#include "PDF/Image/ImageBitmap.h"

namespace vqz::PDF {
namespace {

using testing::MakeStream;
using testing::Thrown;

// Builds images from dictionary text and optional sample bytes, then checks what the facade reads
// from the entries and which pixels come out of a bitmap made from them. The fixture tests create
// their images through Make, which puts a new stream into the fixture's own document, so that
// document lives as long as the test. Where input must be refused, the test only asks that the
// message from Thrown differs from "no exception", so the wording of those errors is free to
// change. The last test needs no document and works on ImageBitmap directly.
class ImageTest : public ::testing::Test {
protected:
    Image Make(const std::string& dict, const std::string& data = "") {
        return Image(MakeStream(m_doc, dict, data));
    }
    SDF::SDFDoc m_doc;
};

TEST_F(ImageTest, CompressionByFilters) {
    // Position alone does not decide. DCTDecode wins after FlateDecode and CCITTFaxDecode wins
    // before it, while of LZWDecode and RunLengthDecode the later one counts. The ASCII filters
    // never name a compression, and the stray number 5 in the array is passed over.
    const std::vector<std::pair<std::string, Image::Compression>> cases = {
        {"<< >>", Image::e_none},
        {"<< /Filter /DCTDecode >>", Image::e_dct},
        {"<< /Filter /JBIG2Decode >>", Image::e_jbig2},
        {"<< /Filter [/FlateDecode /DCTDecode] >>", Image::e_dct},
        {"<< /Filter [/ASCII85Decode /FlateDecode] >>", Image::e_flate},
        {"<< /Filter [/LZWDecode 5 /RunLengthDecode /ASCIIHexDecode] >>", Image::e_rle},
        {"<< /Filter [/ASCIIHexDecode] >>", Image::e_none},
        {"<< /Filter [/CCITTFaxDecode /FlateDecode] >>", Image::e_ccitt},
        {"<< /Filter 5 >>", Image::e_none},
    };
    for (const auto& [dict, kind] : cases)
        EXPECT_EQ(Make(dict).GetCompression(), kind) << dict;
    EXPECT_EQ(FilterNameToCompression("JPXDecode"), Image::e_jpx);
    // Only full filter names are matched; the short form that inline images use gives e_none, as
    // does a null name.
    EXPECT_EQ(FilterNameToCompression("Fl"), Image::e_none);
    EXPECT_EQ(FilterNameToCompression(nullptr), Image::e_none);
}

TEST_F(ImageTest, ColorSpaceAndBits) {
    const Image rgb = Make("<< /Width 10 /Height 3 /ColorSpace /DeviceRGB /BitsPerComponent 8 >>");
    EXPECT_EQ(rgb.GetImageColorSpace().GetType(), ColorSpace::e_device_rgb);
    EXPECT_EQ(rgb.GetComponentNum(), 3);
    // 10 pixels of 3 bytes make 30 bytes a row, times 3 rows.
    EXPECT_EQ(rgb.GetImageDataSize(), 90u);

    // ImageMask overrides the entry of 8 bits: the mask has 1 bit per sample and counts as grey
    // without a ColorSpace.
    const Image mask = Make("<< /Width 10 /Height 3 /ImageMask true /BitsPerComponent 8 >>");
    EXPECT_EQ(mask.GetBitsPerComponent(), 1);
    EXPECT_EQ(mask.GetImageColorSpace().GetType(), ColorSpace::e_device_gray);
    // Rows are padded to whole bytes: 10 bits take 2 bytes, times 3 rows is 6. Packed without
    // padding, the 30 bits would fit in 4.
    EXPECT_EQ(mask.GetImageDataSize(), 6u);

    // Construction succeeds without a colour space; the error comes only when the space is asked
    // for, which is why Make stays outside Thrown.
    const Image no_cs = Make("<< /Width 10 /Height 3 /BitsPerComponent 8 >>");
    const auto e = Thrown([&] { no_cs.GetImageColorSpace(); });
    EXPECT_EQ(e.GetMessage(), "Bad cs");
    EXPECT_EQ(e.GetFunction(), "vqz::PDF::Image::GetImageColorSpace");

    // For JPX the DeviceCMYK entry gives way to RGB, and the depth is 8 though the dictionary
    // names none. The next image shows that a Decode array beside ColorSpace keeps CMYK in force.
    const Image jpx_cmyk = Make("<< /Filter /JPXDecode /ColorSpace /DeviceCMYK >>");
    EXPECT_EQ(jpx_cmyk.GetImageColorSpace().GetType(), ColorSpace::e_device_rgb);
    EXPECT_EQ(jpx_cmyk.GetBitsPerComponent(), 8);
    const Image jpx_decode =
        Make("<< /Filter /JPXDecode /ColorSpace /DeviceCMYK /Decode [1 0 1 0 1 0 1 0] >>");
    EXPECT_EQ(jpx_decode.GetImageColorSpace().GetType(), ColorSpace::e_device_cmyk);
    // A palette of the dictionary rules: the codestream holds its indices.
    const Image jpx_indexed = Make("<< /Filter /JPXDecode /ColorSpace [/Indexed /DeviceRGB 1 <FF0000 0000FF>] >>");
    EXPECT_EQ(jpx_indexed.GetImageColorSpace().GetType(), ColorSpace::e_indexed);
    EXPECT_NE(jpx_decode.GetDecodeArray(), nullptr);
    // Without ColorSpace the Decode of a JPX image is not used; an
    // unreadable header counts as RGB.
    const Image jpx_bare = Make("<< /Filter /JPXDecode /Decode [1 0] >>", "not a jp2 file");
    EXPECT_EQ(jpx_bare.GetDecodeArray(), nullptr);
    EXPECT_EQ(jpx_bare.GetImageColorSpace().GetType(), ColorSpace::e_device_rgb);
}

TEST_F(ImageTest, EntriesAndIntent) {
    EXPECT_EQ(Make("<< /Intent /Perceptual >>").GetImageRenderingIntent(), 3);
    // A missing intent and an unknown one are different cases: 1 for the first, 4 for the second.
    EXPECT_EQ(Make("<< >>").GetImageRenderingIntent(), 1);
    EXPECT_EQ(Make("<< /Intent /Foo >>").GetImageRenderingIntent(), 4);
    const Image img = Make("<< /Interpolate true /Mask [1 2] /SMask 7 >>");
    EXPECT_TRUE(img.IsImageInterpolate());
    EXPECT_FALSE(img.IsImageMask());
    EXPECT_NE(img.GetMask(), nullptr);
    // A soft mask must be a stream: /SMask 7 (like /SMask /None) names none.
    EXPECT_EQ(img.GetSoftMask(), nullptr);
    // Without BitsPerComponent the depth falls back to 1, although this image is no mask.
    EXPECT_EQ(img.GetBitsPerComponent(), 1);
    EXPECT_EQ(Make("<< /Mask /None >>").GetMask(), nullptr);
}

TEST_F(ImageTest, AbsurdSizesAreRefusedBeforeAllocating) {
    // Each entry fails differently: 60,000,000,000 bytes that still fit 64 bits, a width above the
    // signed 32-bit range, a negative width, a byte count beyond 64 bits, and no width at all.
    const std::vector<std::string> cases = {
        "<< /Width 100000 /Height 100000 /ColorSpace /DeviceRGB /BitsPerComponent 16 >>",
        "<< /Width 4000000000 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 8 >>",
        "<< /Width -5 /Height 3 /ColorSpace /DeviceGray /BitsPerComponent 8 >>",
        "<< /Width 2147483647 /Height 2147483647 /ColorSpace /DeviceCMYK /BitsPerComponent 16 >>",
        "<< /Height 3 /ColorSpace /DeviceGray /BitsPerComponent 8 >>",
    };
    for (const std::string& dict : cases) {
        const Image img = Make(dict);
        EXPECT_NE(Thrown([&] { img.GetImageDataSize(); }).GetMessage(), "no exception") << dict;
        EXPECT_NE(Thrown([&] { ImageToBitmap(img); }).GetMessage(), "no exception") << dict;
    }
    // 2^30 x 2^30 x 4 x 16 is 2^66 bits, which wraps to 0 in 64 bits, so an unchecked product
    // would look like a tiny image.
    EXPECT_NE(Thrown([] { ImageSampleBytes(1 << 30, 1 << 30, 4, 16); }).GetMessage(), "no exception");
    EXPECT_NE(Thrown([] { ImageSampleBytes(INT64_MAX, INT64_MAX, 4, 16); }).GetMessage(),
              "no exception");
}

TEST_F(ImageTest, GrayBitmapAppliesDecode) {
    // The explicit length matters: the data starts with a zero byte, at which a plain C string
    // would end.
    const Image img = Make(
        "<< /Width 2 /Height 2 /ColorSpace /DeviceGray /BitsPerComponent 8 /Decode [1 0] >>",
        std::string("\x00\xff\x40\x80", 4));
    auto bmp = ImageToBitmap(img);
    ASSERT_EQ(bmp->GetFormat(), ImageBitmap::e_indexed8);
    EXPECT_EQ(bmp->GetPixel(0, 0), 0xffffffffu);
    EXPECT_EQ(bmp->GetPixel(1, 0), 0xff000000u);
    // With Decode [1 0] the sample 0x40 (64) reads as 255 - 64 = 191, or 0xbf.
    EXPECT_EQ(bmp->GetPixel(0, 1), 0xffbfbfbfu);
}

TEST_F(ImageTest, MaskBitmapIsOneBitAndShortDataReadsZero) {
    // 9 pixels need 2 bytes a row, so 4 in all, and 3 are given. Pixel 8 of row 1 falls in the
    // absent fourth byte.
    const Image img = Make("<< /Width 9 /Height 2 /ImageMask true >>", std::string("\x80\x00\xff", 3));
    auto bmp = ImageToBitmap(img);
    ASSERT_EQ(bmp->GetFormat(), ImageBitmap::e_indexed1);
    EXPECT_EQ(bmp->GetIndex(0, 0), 1u);
    EXPECT_EQ(bmp->GetIndex(1, 0), 0u);
    EXPECT_EQ(bmp->GetIndex(0, 1), 1u);
    EXPECT_EQ(bmp->GetIndex(8, 1), 0u);  // beyond the data
}

TEST_F(ImageTest, RgbAndCmykBitmaps) {
    // Two pixels of three 4-bit samples fill 3 bytes: f 0 0, then f 8 0. Widening repeats the
    // digit, so 8 becomes 0x88.
    const Image rgb = Make("<< /Width 2 /Height 1 /ColorSpace /DeviceRGB /BitsPerComponent 4 >>",
                           std::string("\xf0\x0f\x80", 3));
    auto bmp = ImageToBitmap(rgb);
    ASSERT_EQ(bmp->GetFormat(), ImageBitmap::e_rgb24);
    EXPECT_EQ(bmp->GetPixel(0, 0), 0xffff0000u);
    EXPECT_EQ(bmp->GetPixel(1, 0), 0xffff8800u);

    const Image cmyk = Make("<< /Width 1 /Height 1 /ColorSpace /DeviceCMYK /BitsPerComponent 8 >>",
                            std::string("\x00\x00\x00\xff", 4));
    // Through the colour space's own conversion: full black ink is dark.
    const uint32_t px = ImageToBitmap(cmyk)->GetPixel(0, 0);
    EXPECT_EQ(px >> 24, 0xffu);
    // A bound instead of an exact value lets the conversion give a black that is not quite zero.
    for (int shift : {0, 8, 16})
        EXPECT_LT((px >> shift) & 0xff, 64u);
}

TEST(ImageBitmap, FormatsStridesAndPalettes) {
    ImageBitmap one(9, 2, ImageBitmap::e_indexed1);
    // 9 bits need 2 bytes, and rows are padded to a multiple of 4.
    EXPECT_EQ(one.GetStride(), 4u);
    one.SetPalette({0xff000000u, 0xffffffffu});
    one.SetIndex(8, 1, 1);
    EXPECT_EQ(one.GetPixel(8, 1), 0xffffffffu);
    // The neighbour sits in the byte before and must keep index 0.
    EXPECT_EQ(one.GetPixel(7, 1), 0xff000000u);
    // One bit can address two entries, so three are refused.
    EXPECT_NE(Thrown([&] { one.SetPalette(std::vector<uint32_t>(3)); }).GetMessage(),
              "no exception");

    ImageBitmap four(3, 1, ImageBitmap::e_indexed4);
    // Pixel 1 shares its byte with pixel 0 and pixel 2 opens the next, so both halves of a byte
    // are exercised.
    four.SetIndex(1, 0, 0xa);
    four.SetIndex(2, 0, 0x5);
    EXPECT_EQ(four.GetIndex(1, 0), 0xau);
    EXPECT_EQ(four.GetIndex(2, 0), 0x5u);
    EXPECT_EQ(four.GetPixel(1, 0), 0xff000000u);  // no palette entry: black

    ImageBitmap argb(5, 1, ImageBitmap::e_argb32);
    EXPECT_EQ(argb.GetStride(), 20u);
    ImageBitmap rgb(5, 1, ImageBitmap::e_rgb24);
    // 15 bytes are padded to 16, whereas the 20 above need no padding.
    EXPECT_EQ(rgb.GetStride(), 16u);

    EXPECT_NE(Thrown([] { ImageBitmap(0, 1, ImageBitmap::e_rgb24); }).GetMessage(), "no exception");
    EXPECT_NE(Thrown([] { ImageBitmap(1 << 30, 1 << 30, ImageBitmap::e_argb32); }).GetMessage(),
              "no exception");
}

} // namespace
} // namespace vqz::PDF
