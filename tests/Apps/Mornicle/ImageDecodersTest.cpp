// The image decoders that start-up hooks into the stream filters (JPEG 2000,
// JBIG2, CCITT fax), seen through the built program: one page holds an image
// of each kind, each with a pattern of its own, and the page's pixels are
// read back. Without a decoder its image would come out white.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "ConverterFixture.h"
#include "Filters/JBIG2TestStreams.h"
#include "Filters/JPXTestImages.h"
#include "support/PdfBuilder.h"
#include "support/TestFiles.h"

namespace imprillo {
namespace {

using vqz::test::Bitmap;
using vqz::test::PdfBuilder;
using vqz::test::ScratchDir;

constexpr int kSide = 16;  // each image, in samples and in points

struct DecodedImage {
    const char* filter;
    std::string entries;  // the image dictionary's own entries
    std::string data;
    std::vector<unsigned char> grey;  // the expected pixels, row by row from the top
};

Bitmap BlackWhere(bool (*black)(int x, int y))
{
    Bitmap bitmap(kSide, std::string(kSide, '.'));
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x)
            if (black(x, y))
                bitmap[y][x] = '#';
    return bitmap;
}

std::vector<unsigned char> GreyOf(const Bitmap& bitmap)
{
    std::vector<unsigned char> grey;
    for (const std::string& row : bitmap)
        for (char c : row)
            grey.push_back(c == '#' ? 0 : 255);
    return grey;
}

// A horizontal ramp of grey levels in JPEG 2000, a triangle in JBIG2 (MMR
// coded, with its own page information) and a chequerboard in CCITT G4.
std::vector<DecodedImage> Images()
{
    std::vector<DecodedImage> images;

    auto ramp = [](uint32_t x, uint32_t) { return 16 * x + 8; };
    DecodedImage jpx{"JPXDecode", "/ColorSpace /DeviceGray /BitsPerComponent 8", "", {}};
    jpx.data = vqz::test::EncodeJPX(
        {kSide, kSide, {vqz::test::MakeComponent(kSide, kSide, ramp)}, true, OPJ_CLRSPC_GRAY});
    for (uint32_t y = 0; y < kSide; ++y)
        for (uint32_t x = 0; x < kSide; ++x)
            jpx.grey.push_back(static_cast<unsigned char>(ramp(x, y)));
    images.push_back(jpx);

    const Bitmap triangle = BlackWhere([](int x, int y) { return x < y; });
    images.push_back({"JBIG2Decode", "/ColorSpace /DeviceGray /BitsPerComponent 1",
                      vqz::test::PageInfo(0, kSide, kSide) + vqz::test::MmrRegion(1, triangle) +
                          vqz::test::EndOfPage(2),
                      GreyOf(triangle)});

    const Bitmap chequers = BlackWhere([](int x, int y) { return (x / 4 + y / 4) % 2 == 0; });
    images.push_back({"CCITTFaxDecode",
                      "/ColorSpace /DeviceGray /BitsPerComponent 1 /DecodeParms << /K -1 /Columns 16 /Rows 16 >>",
                      vqz::test::G4Encode(chequers), GreyOf(chequers)});
    return images;
}

// One page of the images side by side, each drawn on kSide x kSide points.
std::string PageOf(const std::vector<DecodedImage>& images)
{
    PdfBuilder b;
    const int catalog = b.AddObject("<< /Type /Catalog /Pages 2 0 R >>");
    b.AddObject("<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    std::string xobjects, content;
    for (size_t i = 0; i < images.size(); ++i) {
        const std::string name = "/I" + std::to_string(i);
        xobjects += name + " " + std::to_string(5 + i) + " 0 R ";
        content += "q 16 0 0 16 " + std::to_string(kSide * i) + " 0 cm " + name + " Do Q ";
    }
    b.AddObject("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + std::to_string(kSide * images.size()) + " " +
                std::to_string(kSide) + "] /Resources << /XObject << " + xobjects + ">> >> /Contents 4 0 R >>");
    b.AddStream("", content);
    for (const DecodedImage& image : images)
        b.AddStream("/Type /XObject /Subtype /Image /Width 16 /Height 16 " + image.entries + " /Filter /" +
                        image.filter,
                    image.data);
    b.SetTrailer("/Root", PdfBuilder::Ref(catalog));
    return b.Build().bytes;
}

TEST(ImageDecodersTest, JpxJbig2AndCcittImagesAreDrawn)
{
    const std::vector<DecodedImage> images = Images();
    ScratchDir dir;
    vqz::test::WriteFileBytes(dir.File("images.pdf"), PageOf(images));
    std::string output, errors;
    ASSERT_EQ(0, test::RunProgram(dir.Path(), "-o out -d 72 -f raw --gray images.pdf", "", output, errors))
        << output << errors;
    EXPECT_EQ("", errors);

    const std::string raw = vqz::test::ReadFileBytes(dir.File("out/images.raw"));
    const size_t width = kSide * images.size();
    ASSERT_EQ(width * kSide, raw.size());
    for (size_t i = 0; i < images.size(); ++i) {
        std::string wrong;
        for (size_t y = 0; y < kSide; ++y)
            for (size_t x = 0; x < kSide; ++x) {
                const int got = static_cast<unsigned char>(raw[y * width + kSide * i + x]);
                const int want = images[i].grey[y * kSide + x];
                // Grey levels pass through the colour conversion, which may
                // round them by a step.
                if (std::abs(got - want) > 1 && wrong.size() < 200)
                    wrong += " (" + std::to_string(x) + "," + std::to_string(y) + "): " + std::to_string(got) +
                             " for " + std::to_string(want);
            }
        EXPECT_EQ("", wrong) << images[i].filter;
    }
}

} // namespace
} // namespace imprillo
