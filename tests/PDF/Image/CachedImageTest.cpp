// The cached image: flags, output kinds and converters, level geometry,
// mip ranges and the 1-bit tables.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "Filters/BufFilter.h"
#include "Filters/DecodedImageLimit.h"
#include "PDF/ElementTestUtil.h"
#include "PDF/Image/CachedImage.h"
#include "PDF/Image/CachedImageHolder.h"
#include "PDF/Image/Image.h"
#include "PDF/Image/ImageGeometry.h"
#include "PDF/Image/ImageTestSupport.h"
#include "SDF/Obj.h"

namespace vqz::PDF {
namespace {

using testing::Bytes;
using testing::Drain;
using testing::MakeStream;
using testing::Raw;
using testing::Thrown;

// Checks what a cached image derives from a PDF image dictionary and hands to a renderer: flags,
// output kind, converter, and the layout and choice of its reduced levels. Cache() turns
// dictionary text into a stream in m_doc, wraps it in an Image and builds a CachedImage for the
// base pass, so a test spells out just the entries it depends on. The channel count and spot flag
// describe the output side; with the dictionary they settle the kind, and the kind settles the
// converter. Later tests cover the image geometry helpers and how an image is locked, released and
// reopened.
class CachedImageTest : public ::testing::Test {
protected:
    Image Make(const std::string& dict, const std::string& data = "") { return Image(MakeStream(m_doc, dict, data)); }
    // With the default empty data the image can still be built, which is enough for tests of flags
    // and geometry. Tests that read samples pass data here or hand a source of their own to
    // CreateConverter().
    std::unique_ptr<CachedImage> Cache(const std::string& dict, int channels = 3, bool spots = false,
                                       const std::string& data = "") {
        return std::make_unique<CachedImage>(Make(dict, data), channels, CachedImage::e_base_pass, spots);
    }
    // The streams are created in this document, so it has to outlive the images. As a fixture
    // member it does, because a test's local images are destroyed first.
    SDF::SDFDoc m_doc;
};

TEST_F(CachedImageTest, FlagsComponentsAndKinds) {
    struct Case {
        const char* dict;
        int channels;
        bool spots;
        int flags;
        // Counts the mask's alpha as a component: RGB gives 3, and 4 once a /Mask colour range is
        // present.
        int components;
        int kind;
    };
    // Rows that differ in one entry show what that entry adds. The /Mask range adds 0x8, one
    // component and 1 to the kind, both for RGB (4 to 5) and for CMYK (8 to 9). Grey without a
    // mask stays at one component even for 4 channels, but 1-bit grey with a mask needs alpha and
    // is converted to the full 4 + 1 components.
    const Case cases[] = {
        {"<< /Width 8 /Height 2 /ColorSpace /DeviceGray /BitsPerComponent 1 >>", 3, false, 0x3, 1, 32},
        {"<< /Width 8 /Height 2 /ColorSpace [/Indexed /DeviceGray 1 <20E0>] /BitsPerComponent 1 >>", 3, false, 0x7,
         1, 32},
        {"<< /Width 8 /Height 2 /ColorSpace /DeviceRGB /BitsPerComponent 8 >>", 3, false, 0, 3, 4},
        {"<< /Width 8 /Height 2 /ColorSpace /DeviceRGB /BitsPerComponent 8 /Mask [0 1 0 1 0 1] >>", 3, false, 0x8,
         4, 5},
        {"<< /Width 8 /Height 2 /ColorSpace /DeviceCMYK /BitsPerComponent 8 >>", 4, false, 0, 4, 8},
        {"<< /Width 8 /Height 2 /ColorSpace /DeviceCMYK /BitsPerComponent 8 /Mask [0 1 0 1 0 1 0 1] >>", 4, false,
         0x8, 5, 9},
        {"<< /Width 8 /Height 2 /ColorSpace /DeviceGray /BitsPerComponent 1 /Mask [1 1] >>", 4, false, 0x9, 5, 9},
        {"<< /Width 8 /Height 2 /ColorSpace [/CalGray << /WhitePoint [1 1 1] >>] /BitsPerComponent 8 >>", 4, false,
         0x1, 1, 32},
        {"<< /Width 8 /Height 2 /ImageMask true >>", 3, false, 0x42, 1, 32},
        {"<< /Width 8 /Height 2 /ColorSpace [/Separation /Spot /DeviceCMYK << /FunctionType 2 /Domain [0 1] "
         "/C0 [0 0 0 0] /C1 [1 0 0 0] /N 1 >>] /BitsPerComponent 8 >>",
         4, true, 0x100, 1, 16},
        {"<< /Width 8 /Height 2 /ColorSpace [/Separation /None /DeviceGray << /FunctionType 2 /Domain [0 1] "
         "/C0 [0] /C1 [1] /N 1 >>] /BitsPerComponent 8 >>",
         3, false, 0x1000, 3, 4},
        {"<< /Width 8 /Height 2 /ColorSpace /DeviceRGB /BitsPerComponent 8 /Interpolate true >>", 3, false, 0x200,
         3, 4},
    };
    for (const Case& c : cases) {
        auto img = Cache(c.dict, c.channels, c.spots);
        EXPECT_EQ(img->GetFlags(), c.flags) << c.dict;
        EXPECT_EQ(img->GetOutputComponents(), c.components) << c.dict;
        EXPECT_EQ(img->GetOutputKind(), c.kind) << c.dict;
    }
}

TEST_F(CachedImageTest, RefusesBadDepthsAndSizes) {
    auto e = Thrown([&] { Cache("<< /Width 8 /Height 2 /ColorSpace /DeviceRGB /BitsPerComponent 12 >>"); });
    EXPECT_EQ(e.GetMessage(), "Disallowed bit depth");
    // The depth is checked while the colour flags are worked out, so a bad value stops the
    // construction itself.
    EXPECT_EQ(e.GetFunction(), "vqz::PDF::CachedImage::SetColorFlags");
    // Converted pixels beyond the decoded-image limit are refused before
    // any buffer exists, though the 1-bit samples would fit.
    const uint64_t saved = Filters::GetDecodedImageLimit();
    // 1 << 20 is 1,048,576 bytes. The packed samples take 500 bytes x 1000 rows = 500,000 and
    // would pass, but the mask forces 3 colours and alpha, so 4,000,000 pixels need 16,000,000
    // bytes.
    Filters::SetDecodedImageLimit(1 << 20);
    e = Thrown([&] { Cache("<< /Width 4000 /Height 1000 /ColorSpace /DeviceGray /BitsPerComponent 1 /Mask [1 1] >>"); });
    // The limit is shared by the whole process, so it is put back before anything is checked;
    // otherwise later tests would run under the small one.
    Filters::SetDecodedImageLimit(saved);
    EXPECT_NE(e.GetMessage().find("limit"), std::string::npos) << e.GetMessage();
    e = Thrown([&] { Cache("<< /Width 0 /Height 2 /ColorSpace /DeviceRGB /BitsPerComponent 8 >>"); });
    // Any exception will do for a zero width; the wording is left open.
    EXPECT_NE(e.GetMessage(), "no exception");
}

TEST_F(CachedImageTest, MaskPassReadsTheMaskStream) {
    SDF::Obj* smask = MakeStream(m_doc, "<< /Width 3 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 8 >>",
                                 Raw({0, 128, 255}));
    SDF::Obj* image = MakeStream(m_doc, "<< /Width 3 /Height 1 /ColorSpace /DeviceRGB /BitsPerComponent 8 >>",
                                 Raw({1, 2, 3, 4, 5, 6, 7, 8, 9}));
    // The mask pass finds its samples through this entry, so it must be in the dictionary before
    // the cached images are built.
    image->GetDirectObj()->Put("SMask", smask);
    const Image element(image);
    CachedImage mask(element, 3, CachedImage::e_mask_pass, false);
    // Direct objects are compared because either side may be an indirect reference to the same
    // stream.
    EXPECT_EQ(mask.GetSourceObject()->GetDirectObj(), smask->GetDirectObj());
    EXPECT_TRUE(mask.HasFlag(CachedImage::e_mask_image));
    EXPECT_TRUE(mask.IsMaskLike());
    EXPECT_EQ(mask.GetOutputKind(), CachedImage::e_kind_gray);
    auto conv = mask.CreateConverter(Image(smask).GetImageData(), 1);
    ASSERT_NE(conv, nullptr);
    // 8-bit grey mask samples pass through unchanged, one byte per pixel.
    EXPECT_EQ(Drain(*conv), Bytes({0, 128, 255}));

    CachedImage base(element, 3, CachedImage::e_base_pass, false);
    // The base pass over the same element only notes that a soft mask exists; it still reads the
    // RGB samples and is not treated as a mask.
    EXPECT_TRUE(base.HasFlag(CachedImage::e_soft_mask_stream));
    EXPECT_FALSE(base.IsMaskLike());
}

TEST_F(CachedImageTest, ConverterMatchesTheOutputKind) {
    auto rgb = Cache("<< /Width 2 /Height 1 /ColorSpace /DeviceRGB /BitsPerComponent 8 /Mask [0 9 0 9 0 9] >>");
    auto conv = rgb->CreateConverter(testing::Source(Raw({1, 2, 3, 10, 20, 30})), 1);
    ASSERT_NE(conv, nullptr);
    EXPECT_STREQ(conv->GetName(), "Image2RGBA");
    // Pixel 1, 2, 3 lies inside the range 0 to 9 in all three components, so it is masked out and
    // its colour is cleared along with its alpha. Pixel 10, 20, 30 lies outside and comes out
    // opaque, in blue, green, red order.
    EXPECT_EQ(Drain(*conv), Bytes({0, 0, 0, 0, 30, 20, 10, 255}));
    // Grey images keep their one channel for the renderers.
    auto gray = Cache("<< /Width 2 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 8 /Decode [1 0] >>", 4);
    conv = gray->CreateConverter(testing::Source(Raw({0, 255})), 1);
    EXPECT_STREQ(conv->GetName(), "Image2DeviceN");
    // The Decode array is applied on the way: [1 0] turns 0 into 255 and 255 into 0.
    EXPECT_EQ(Drain(*conv), Bytes({255, 0}));
    auto cmyk = Cache("<< /Width 1 /Height 1 /ColorSpace /DeviceRGB /BitsPerComponent 8 >>", 4);
    EXPECT_STREQ(cmyk->CreateConverter(testing::Source(Raw({0, 0, 0})), 1)->GetName(), "Image2CMYK");
    // A kind without converter gives none.
    auto odd = Cache("<< /Width 1 /Height 1 /ColorSpace /DeviceRGB /BitsPerComponent 8 >>", 2);
    EXPECT_EQ(odd->GetOutputKind(), CachedImage::e_kind_none);
    EXPECT_EQ(odd->CreateConverter(testing::Source(Raw({0, 0, 0})), 1), nullptr);
}

TEST_F(CachedImageTest, OneBitTables) {
    // In 0x80 just the top bit is set, so the first two bytes of its pattern are the value for a 1
    // bit followed by the value for a 0 bit. The expected pairs below are in that order.
    auto expand = [](const OneBitTable& t) { return std::vector<uint8_t>(t.Pattern(0x80), t.Pattern(0x80) + 2); };
    // In an image mask a 0 sample paints, so 0 becomes full coverage, 255, and 1 becomes 0. Decode
    // [1 0] swaps the two.
    EXPECT_EQ(expand(Cache("<< /Width 8 /Height 1 /ImageMask true >>")->CreateOneBitExpander()), Bytes({0, 255}));
    EXPECT_EQ(expand(Cache("<< /Width 8 /Height 1 /ImageMask true /Decode [1 0] >>")->CreateOneBitExpander()),
              Bytes({255, 0}));
    // The table holds the palette's greys, not the indices: index 1 is 0xE0 and index 0 is 0x20.
    EXPECT_EQ(expand(Cache("<< /Width 8 /Height 1 /ColorSpace [/Indexed /DeviceGray 1 <20E0>] /BitsPerComponent 1 >>")
                         ->CreateOneBitExpander()),
              Bytes({0xE0, 0x20}));
    EXPECT_EQ(expand(Cache("<< /Width 8 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 1 >>")
                         ->CreateOneBitExpander()),
              Bytes({255, 0}));
    // An index outside the palette is black.
    EXPECT_EQ(expand(Cache("<< /Width 8 /Height 1 /ColorSpace [/Indexed /DeviceGray 1 <20E0>] /BitsPerComponent 1 "
                           "/Decode [0 7] >>")
                         ->CreateOneBitExpander()),
              Bytes({0, 0x20}));

    // Expansion copies 8 bytes per source byte, padding bits included.
    const OneBitTable table = OneBitTable::Get(0xFF, 0x00);
    const uint8_t src[2] = {0xA5, 0x80};
    // Output rows lie 16 bytes apart, so the second starts at dst + 16. A row needs room for 8
    // bytes per source byte, even where the image is narrower.
    uint8_t dst[2 * 16] = {};
    OneBitRowExpander(2, 3, 1, 1, 1, src, table, 16, dst).ExpandSlice();
    // 0xA5 is 1010 0101, read from the top bit down.
    EXPECT_EQ(std::vector<uint8_t>(dst, dst + 8), Bytes({255, 0, 255, 0, 0, 255, 0, 255}));
    EXPECT_EQ(std::vector<uint8_t>(dst + 16, dst + 24), Bytes({255, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(reinterpret_cast<uintptr_t>(table.Data()) % 64, 0u);
    // Equal value pairs share one table, so asking again does not build a second copy.
    EXPECT_EQ(OneBitTable::Get(0x01, 0x00).Data(), OneBitTable::Get(0x01, 0x00).Data());
}

TEST_F(CachedImageTest, LevelGeometry) {
    // Each level halves the size and rounds up: 21 x 10, 11 x 5, 6 x 3, 3 x 2. Row strides are
    // rounded up to 16 bytes.
    auto img = Cache("<< /Width 21 /Height 10 /ColorSpace /DeviceRGB /BitsPerComponent 8 >>");
    EXPECT_EQ(img->GetLevelStride(0), 64u);   // 63 bytes
    EXPECT_EQ(img->GetLevelStride(1), 48u);   // 11 pixels
    EXPECT_EQ(img->GetLevelBytes(1), 48u * 5);
    // The second argument counts rows of the full image: 7 of them cover 2 rows at level 2, since
    // 7 / 4 is rounded up.
    EXPECT_EQ(img->GetLevelBytes(2, 7), 32u * 2);
    // Only levels 1 to 3 are stored, back to back, so level 1 starts at offset 0 and level 2 after
    // its 5 rows of 48 bytes.
    img->SetLevels(1, 3);
    EXPECT_EQ(img->GetLevelOffset(1, 0), 0u);
    EXPECT_EQ(img->GetLevelOffset(2, 0), 240u);
    // Full-image row 8 is row 8 / 4 = 2 of level 2, hence two strides of 32 bytes further on.
    EXPECT_EQ(img->GetLevelOffset(2, 8), 240u + 2 * 32);
    EXPECT_EQ(img->GetTotalBytes(), 240u + 3 * 32 + 2 * 16);

    // A one-bit image keeps level 0 packed.
    auto bits = Cache("<< /Width 21 /Height 10 /ColorSpace /DeviceGray /BitsPerComponent 1 >>");
    // 21 bits take 3 bytes, rounded up to 16. Level 1 holds 11 pixels of one byte each, which also
    // rounds to 16.
    EXPECT_EQ(bits->GetLevelStride(0), 16u);
    EXPECT_EQ(bits->GetLevelStride(1), 16u);

    // The stored levels need 368 bytes, so the buffer is large enough.
    uint8_t buffer[1024] = {};
    img->SetPixelBuffer(buffer);
    const Common::Matrix2D p(2, 0, 0, 3, 10, 20);
    // Source row 5 falls into level row 5 / 4 = 1, so the view starts there.
    const parallel_pipeline::ImageSliceLevel view = img->GetLevelView(2, 5, 10, p);
    EXPECT_EQ(view.firstRow, 1);
    EXPECT_EQ(view.rows, 2u);  // level rows 1 and 2 of 3
    EXPECT_EQ(view.levelRows, 3);
    EXPECT_EQ(view.width, 6);
    EXPECT_EQ(view.bits, 8u);
    EXPECT_EQ(view.data, buffer + 240 + 32);
    // The view carries data and rows but no output kind, and does not count as valid.
    EXPECT_EQ(view.kind, parallel_pipeline::kInvalidOutputKind);
    EXPECT_FALSE(view.IsValid());
    // A level 2 pixel covers 4 x 4 source pixels, so the scales 2 and 3 become 8 and 12. The view
    // begins at level row 1, which moves the origin by 12, from 20 to 32.
    EXPECT_EQ(view.matrix, Common::Matrix2D(8, 0, 0, 12, 10, 32));
    EXPECT_EQ(img->GetLevelView(0, 0, 10, p).data, nullptr);  // not stored
}

TEST_F(CachedImageTest, MipRanges) {
    // The results are pairs of finest and coarsest level, both included; (0, 0) stores the full
    // size alone.
    const Common::Matrix2D m(100, 0, 0, 100, 0, 0);
    EXPECT_EQ(Cache("<< /Width 20 /Height 20 /ColorSpace /DeviceRGB /BitsPerComponent 8 >>")->ChooseMipRange(m),
              std::make_pair(0, 0));
    // A short side does not stop the halving: strips of scanned or printed
    // pages get levels down to about 1 KiB like whole pages (each level keeps
    // at least one row).
    const struct {
        const char* size;
        std::pair<int, int> range;
    } thin[] = {
        {"/Width 2000 /Height 25", {0, 3}},  // 150,000 bytes
        {"/Width 4810 /Height 16", {0, 3}},  // a 600 ppi print strip, 230,880 bytes
        {"/Width 16 /Height 4810", {0, 3}},  // the same standing
        {"/Width 40000 /Height 1", {0, 2}},  // 120,000 bytes in one row
    };
    for (const auto& c : thin)
        EXPECT_EQ(Cache(std::string("<< ") + c.size + " /ColorSpace /DeviceRGB /BitsPerComponent 8 >>")
                      ->ChooseMipRange(m),
                  c.range)
            << c.size;
    // 1-bit images go by their samples too, not their packed bytes: a strip
    // of a page scanned at 600 ppi (5,100 bytes packed, 40,960 samples) is
    // halved twice, as the same strip in 8-bit grey is.
    for (const char* kind : {"/ColorSpace /DeviceGray /BitsPerComponent 1", "/ImageMask true",
                             "/ColorSpace /DeviceGray /BitsPerComponent 8"})
        EXPECT_EQ(Cache(std::string("<< /Width 5100 /Height 8 ") + kind + " >>")->ChooseMipRange(m),
                  std::make_pair(0, 2))
            << kind;
    // 1 KiB at the coarsest level: 512 x 512 RGB is 786,432 bytes.
    const auto range = Cache("<< /Width 512 /Height 512 /ColorSpace /DeviceRGB /BitsPerComponent 8 >>")
                           ->ChooseMipRange(Common::Matrix2D(512, 0, 0, 512, 0, 0));
    // The coarsest level, 4, is 32 x 32 pixels, or 3,072 bytes.
    EXPECT_EQ(range.first, 0);
    EXPECT_EQ(range.second, 4);
    // Level 0 of 10,000 x 10,000 RGB (300,000,000 bytes) is not stored.
    EXPECT_EQ(Cache("<< /Width 10000 /Height 10000 /ColorSpace /DeviceRGB /BitsPerComponent 8 >>")
                  ->ChooseMipRange(m)
                  .first,
              1);
}

TEST(ImageGeometry, ScaleAndPixelMatrix) {
    ImagePoint quad[4];
    // The unit square's corners are mapped by the matrix: quad[0] is the top left, (0, 1), and
    // quad[2] the bottom right, (1, 0).
    GetImageQuad(Common::Matrix2D(100, 0, 0, 50, 10, 20), quad);
    EXPECT_DOUBLE_EQ(quad[0].x, 10);
    EXPECT_DOUBLE_EQ(quad[0].y, 70);
    EXPECT_DOUBLE_EQ(quad[2].x, 110);
    EXPECT_DOUBLE_EQ(quad[2].y, 20);
    // The value is one and a half times the larger ratio of edge length to pixel count: 100 / 400
    // is 0.25, which gives 0.375. The rotated case below has 100 / 50 = 2, which gives 3.
    EXPECT_DOUBLE_EQ(GetImageScale(quad, 400, 400), 0.375);
    // Rotated: by edge lengths.
    GetImageQuad(Common::Matrix2D(0, 100, -100, 0, 0, 0), quad);
    EXPECT_DOUBLE_EQ(GetImageScale(quad, 50, 200), 3.0);
    // Maps pixel coordinates, whose rows run downwards, to page coordinates, whose y runs upwards.
    // Pixel (0, 0) is therefore the top left corner and (4, 2) the bottom right one.
    const Common::Matrix2D p = GetImagePixelMatrix(4, 2, Common::Matrix2D(100, 0, 0, 50, 10, 20));
    double x = 0, y = 0;
    p.Mult(x, y);
    EXPECT_DOUBLE_EQ(x, 10);
    EXPECT_DOUBLE_EQ(y, 70);  // the top row
    x = 4, y = 2;
    p.Mult(x, y);
    EXPECT_DOUBLE_EQ(x, 110);
    EXPECT_DOUBLE_EQ(y, 20);
}

TEST(CachedImage, BlackPixelAndRelease) {
    auto holder = CachedImage::CreateBlackPixel(4);
    // The holder arrives locked, and its lock is the image's own mutex: Unlock() below is what
    // makes the mutex free again.
    EXPECT_TRUE(holder->IsLocked());
    CachedImage* black = holder->Get();
    EXPECT_EQ(black->GetFlags(), CachedImage::e_gray | CachedImage::e_render_only);
    EXPECT_EQ(black->GetDeviceChannels(), 4);
    EXPECT_EQ(black->GetOutputKind(), CachedImage::e_kind_gray);
    ASSERT_NE(black->GetPixelBuffer(), nullptr);
    EXPECT_EQ(black->GetPixelBuffer()[0], 0);
    // The single pixel takes a whole row, rounded up to 16 bytes.
    EXPECT_EQ(black->GetTotalBytes(), 16u);
    EXPECT_FALSE(black->GetMutex().try_lock());
    holder->Unlock();
    EXPECT_TRUE(black->GetMutex().try_lock());
    // The successful try_lock() took the mutex, so it has to be given back before the image is
    // destroyed.
    black->GetMutex().unlock();
    black->ReleaseData();
    EXPECT_FALSE(black->GetColorSpace());
    EXPECT_EQ(black->GetDataStream(), nullptr);
}

TEST_F(CachedImageTest, ResetSourceOpensTheSamplesAgain) {
    auto img = Cache("<< /Width 3 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 8 >>", 3, false, "abc");
    // Uses up the first stream, so the bytes read below can only come from a stream opened anew.
    Drain(*img->GetDataStream());
    img->ResetSource();
    // The reopened samples arrive as the second data stream, positioned at their start.
    ASSERT_NE(img->GetSecondDataStream(), nullptr);
    EXPECT_EQ(Drain(*img->GetSecondDataStream()), Bytes({'a', 'b', 'c'}));
    img->ReleaseData();
    img->ResetSource();  // render-only: nothing to read
    EXPECT_EQ(img->GetSecondDataStream(), nullptr);
}

} // namespace
} // namespace vqz::PDF
