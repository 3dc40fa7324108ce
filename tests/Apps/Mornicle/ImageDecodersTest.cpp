// The image decoders that start-up hooks into the stream filters (JPEG 2000,
// JBIG2, CCITT fax), seen through the built program: one page holds an image
// of each kind, each with a pattern of its own, and the page's pixels are
// read back. Without a decoder its image would come out white. Then the
// colour spaces JPEG 2000 components are drawn through.
#include <gtest/gtest.h>

#include <tiffio.h>

#include <algorithm>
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

// A 64 x 64 CMYK image in JPEG 2000: cyan rising to the right, magenta
// rising downwards, a little yellow (40) and some black (50) everywhere.
constexpr uint32_t kCmykSide = 64;
uint32_t Ink(int c, uint32_t x, uint32_t y)
{
    static constexpr uint32_t kFlat[] = {0, 0, 40, 50};
    return c == 0 ? x * 255 / (kCmykSide - 1) : c == 1 ? y * 255 / (kCmykSide - 1) : kFlat[c];
}

std::string CmykJpx(bool jp2)
{
    std::vector<vqz::test::JPXComponent> inks;
    for (int c = 0; c < 4; ++c)
        inks.push_back(
            vqz::test::MakeComponent(kCmykSide, kCmykSide, [c](uint32_t x, uint32_t y) { return Ink(c, x, y); }));
    std::string data = vqz::test::EncodeJPX({kCmykSide, kCmykSide, inks, jp2});
    if (jp2) {
        // The colour box names CMYK (enumerated colour space 12).
        const size_t at = data.find("colr");
        EXPECT_NE(std::string::npos, at);
        EXPECT_EQ(1, data[at + 4]);
        data.replace(at + 7, 4, std::string("\0\0\0\x0C", 4));
    }
    return data;
}

// One page of 64 x 64 points drawing the image with these entries and filter.
std::string ImagePage(const std::string& entries, const std::string& data, const std::string& filter)
{
    PdfBuilder b;
    const int catalog = b.AddObject("<< /Type /Catalog /Pages 2 0 R >>");
    b.AddObject("<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    b.AddObject("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 64 64] /Resources << /XObject << /I 5 0 R >> >> "
                "/Contents 4 0 R >>");
    b.AddStream("", "q 64 0 0 64 0 0 cm /I Do Q");
    b.AddStream("/Type /XObject /Subtype /Image /Width 64 /Height 64 " + entries + " " + filter, data);
    b.SetTrailer("/Root", PdfBuilder::Ref(catalog));
    return b.Build().bytes;
}

// The inks of a CMYK TIFF page, row by row; empty when it is not one.
std::vector<unsigned char> CmykTiffInks(const std::string& path)
{
    std::vector<unsigned char> inks;
    TIFF* tif = TIFFOpen(path.c_str(), "r");
    if (!tif)
        return inks;
    uint32_t w = 0, h = 0;
    uint16_t samples = 0, photometric = 0, bits = 0;
    TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &w);
    TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &h);
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &samples);
    TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &bits);
    TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &photometric);
    if (samples == 4 && bits == 8 && photometric == PHOTOMETRIC_SEPARATED && w == kCmykSide) {
        inks.resize(size_t(w) * h * 4);
        for (uint32_t y = 0; y < h; ++y)
            if (TIFFReadScanline(tif, inks.data() + size_t(y) * w * 4, y) < 0)
                inks.clear();
    }
    TIFFClose(tif);
    return inks;
}

// The page of `pdf` drawn by the program with `args` into `out` (a folder
// of `dir`): the bytes of its one image file.
std::string Drawn(const ScratchDir& dir, const std::string& pdf, const std::string& out, const std::string& args)
{
    vqz::test::WriteFileBytes(dir.File(out + ".pdf"), pdf);
    std::string output, errors;
    EXPECT_EQ(0, test::RunProgram(dir.Path(), "-o " + out + " -d 72 " + args + " " + out + ".pdf", "", output,
                                  errors))
        << output << errors;
    EXPECT_EQ("", errors);
    const char* extension = args.find("tif") != std::string::npos ? ".tif" : ".raw";
    return vqz::test::ReadFileBytes(dir.File(out + "/" + out + extension));
}

// The largest difference between two byte strings of one size; 256 when
// their sizes differ.
int LargestDifference(const std::string& a, const std::string& b)
{
    if (a.size() != b.size())
        return 256;
    int worst = 0;
    for (size_t i = 0; i < a.size(); ++i)
        worst = std::max(worst, std::abs(int(static_cast<unsigned char>(a[i])) -
                                         int(static_cast<unsigned char>(b[i]))));
    return worst;
}

TEST(ImageDecodersTest, CmykJpxImagesAreDrawnInTheirInks)
{
    // Four components under /DeviceCMYK, in a raw codestream and in a JP2
    // file, a JP2 file whose own colour box says CMYK without /ColorSpace,
    // and a raw codestream without /ColorSpace (it has no colour box to say
    // otherwise): each drawn through DeviceCMYK, as the same samples are
    // uncompressed. Read as RGB with black left out, the page's mean colour
    // came to (127, 127, 40) against pdftoppm's (112, 99, 140).
    ScratchDir dir;
    std::string samples;
    for (uint32_t y = 0; y < kCmykSide; ++y)
        for (uint32_t x = 0; x < kCmykSide; ++x)
            for (int c = 0; c < 4; ++c)
                samples.push_back(static_cast<char>(Ink(c, x, y)));
    const std::string plain =
        Drawn(dir, ImagePage("/ColorSpace /DeviceCMYK /BitsPerComponent 8", samples, ""), "plain", "-f raw");
    ASSERT_EQ(size_t(kCmykSide) * kCmykSide * 3, plain.size());
    double blue = 0;
    for (size_t i = 2; i < plain.size(); i += 3)
        blue += static_cast<unsigned char>(plain[i]);
    EXPECT_NEAR(140, blue / (kCmykSide * kCmykSide), 10);

    const struct {
        const char* name;
        std::string entries;
        bool jp2;
    } cases[] = {
        {"codestream under DeviceCMYK", "/ColorSpace /DeviceCMYK", false},
        {"JP2 under DeviceCMYK", "/ColorSpace /DeviceCMYK", true},
        {"JP2 with a CMYK colour box", "", true},
        {"codestream without /ColorSpace", "", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string pdf = ImagePage(c.entries, CmykJpx(c.jp2), "/Filter /JPXDecode");
        EXPECT_LE(LargestDifference(plain, Drawn(dir, pdf, "rgb", "-f raw")), 1);

        // CMYK output keeps the inks as they are.
        Drawn(dir, pdf, "cmyk", "-f tif -k");
        const std::vector<unsigned char> inks = CmykTiffInks(dir.File("cmyk/cmyk.tif"));
        ASSERT_EQ(size_t(kCmykSide) * kCmykSide * 4, inks.size());
        std::string wrong;
        for (uint32_t y = 0; y < kCmykSide; ++y)
            for (uint32_t x = 0; x < kCmykSide; ++x)
                for (int k = 0; k < 4; ++k) {
                    const int got = inks[(size_t(y) * kCmykSide + x) * 4 + size_t(k)];
                    if (std::abs(got - int(Ink(k, x, y))) > 1 && wrong.size() < 200)
                        wrong += " (" + std::to_string(x) + "," + std::to_string(y) + ") ink " + std::to_string(k) +
                                 ": " + std::to_string(got);
                }
        EXPECT_EQ("", wrong);
    }
}

TEST(ImageDecodersTest, OneComponentJpxImagesAreDrawnThroughTheirColourSpace)
{
    // One component under a Separation (a magenta ink) or DeviceGray: drawn
    // as the same samples uncompressed, whatever /BitsPerComponent says
    // (it does not count for JPEG 2000 data). They were drawn as grey.
    ScratchDir dir;
    std::string ramp;
    for (uint32_t y = 0; y < kCmykSide; ++y)
        for (uint32_t x = 0; x < kCmykSide; ++x)
            ramp.push_back(static_cast<char>(Ink(0, x, y)));
    const std::string codestream = vqz::test::EncodeJPX(
        {kCmykSide, kCmykSide, {vqz::test::MakeComponent(kCmykSide, kCmykSide, [](uint32_t x, uint32_t y) {
             return Ink(0, x, y);
         })},
         false});
    for (const char* space : {"[/Separation /Spot /DeviceCMYK << /FunctionType 2 /Domain [0 1] /C0 [0 0 0 0] "
                              "/C1 [0 1 0 0] /N 1 >>]",
                              "/DeviceGray"}) {
        SCOPED_TRACE(space);
        const std::string entries = std::string("/ColorSpace ") + space;
        const std::string plain =
            Drawn(dir, ImagePage(entries + " /BitsPerComponent 8", ramp, ""), "plain", "-f raw");
        ASSERT_EQ(size_t(kCmykSide) * kCmykSide * 3, plain.size());
        const std::string jpx = ImagePage(entries + " /BitsPerComponent 4", codestream, "/Filter /JPXDecode");
        EXPECT_LE(LargestDifference(plain, Drawn(dir, jpx, "jpx", "-f raw")), 1);
    }
}

} // namespace
} // namespace imprillo
