/*
 * Works out from a width and height alone whether a page image fits an output kind and how many
 * bytes its reduction needs. OutputHolds gives the yes or no. CheckOutputSize asks it first and,
 * on a no, tests the limits again to find the one that was passed, then throws with the size, the
 * limit and other formats to use. A limit changed in one of the two therefore has to change in the
 * other. ReductionBytes and ReductionCopies form a separate pair, a byte count and the words for
 * it. Nothing is kept between calls.
 */
#include "PDF/Render/OutputSizeLimits.h"

#include "Common/CheckedMath.h"
#include "Filters/JPEGCompress.h"
#include "Filters/PNGEncoder.h"
#include "PDF/Render/BitmapReduction.h"
#include "PDF/Render/LeptonicaAdapter.h"
#include "PDF/Render/PageSizeException.h"
#include "PDF/Render/PaletteImage.h"

#include <cstdio>
#include <string>

namespace vqz {
namespace PDF {

namespace {

// The 14-byte file header and the 40-byte info header.
constexpr uint64_t kBmpHeaderBytes = 54;
// BMP keeps the file's size in 32 bits, and the width and height as signed
// 32-bit numbers.
constexpr uint64_t kMaxBmpFileBytes = UINT32_MAX;
constexpr uint32_t kMaxBmpSide = INT32_MAX;
// 1-bit output is reduced from 8-bit grey rows, palettised TIFF from RGBA.
constexpr uint32_t kGreyDepth = 8;
constexpr uint32_t kRgbaDepth = 32;
// A 32-bit word holds four grey pixels but one RGBA pixel, so the row limits are 67,108,860 and
// 16,777,215 pixels. At 4 bytes a pixel the image limit comes to 536,870,911 pixels.
constexpr uint64_t kMaxGreyWidth = Lept::kMaxWordsPerLine * 4;
constexpr uint64_t kMaxRgbaWidth = Lept::kMaxWordsPerLine;
constexpr uint64_t kMaxRgbaPixels = Lept::kMaxImageBytes / 4;

// Patterns may hold at most two conversions, both %llu. With a single one, b is passed and
// ignored. Text past 199 characters is cut off.
std::string Format(const char* format, unsigned long long a, unsigned long long b = 0)
{
    char text[200];
    std::snprintf(text, sizeof text, format, a, b);
    return text;
}

// "is W pixels wide", "is H pixels high" or both, for sides past `limit`.
std::string Sides(uint32_t width, uint32_t height, uint64_t limit)
{
    if (width > limit && height > limit)
        return Format("is %llu pixels wide and %llu pixels high", width, height);
    if (width > limit)
        return Format("is %llu pixels wide", width);
    // Reached by elimination, so callers must know that at least one side is past the limit.
    return Format("is %llu pixels high", height);
}

// Always throws, which is why the cases of CheckOutputSize that end in it need no break. A BMP of
// 40000 x 40000 gives "The page image of 40000 x 40000 pixels takes 4800000054 bytes as a BMP
// file: a BMP file holds at most 4294967295 bytes; PNG or TIFF can hold it".
[[noreturn]] void Refuse(uint32_t width, uint32_t height, const std::string& what, const std::string& limit,
                         const char* holders)
{
    const std::string message = Format("The page image of %llu x %llu pixels ", width, height) + what + ": " +
                                limit + "; " + holders + " can hold it";
    throw PageSizeException(PageSizeException::e_format_limit, "vqz::PDF::CheckOutputSize", message);
}

} // namespace

uint64_t BmpFileSize(uint32_t width, uint32_t height)
{
    // Three bytes a pixel, each row padded to a multiple of 4: 5 x 2 pixels take 2 rows of 16
    // bytes plus 54, so 86.
    const uint64_t row = Common::CheckedAlignUp(uint64_t{width} * 3, uint64_t{4});
    return Common::CheckedAdd(Common::CheckedMul(row, uint64_t{height}), kBmpHeaderBytes);
}

uint64_t ReductionBytes(OutputKind kind, uint32_t width, uint32_t height)
{
    const uint64_t pixels = uint64_t{width} * height;
    switch (kind) {
    case OutputKind::e_png8:
        // One index byte a pixel.
        return pixels + PaletteImage::WorkingBytes(width, height);
    case OutputKind::e_tiff8:
        // The 8-bit copy and rows of dithering values (9 ints a pixel at
        // most); Leptonica makes an image of few colours at 2 or 4 bits
        // first and widens it.
        return Lept::RowBytes(width, 8) * height + 36 * uint64_t{width} +
               (pixels <= kLeptonicaOctreeMaxPixels ? Lept::RowBytes(width, 4) * height : 0);
    case OutputKind::e_one_bit:
        // The 1-bit copy and the dithering's rows.
        return Lept::RowBytes(width, 1) * height + 4 * Lept::RowBytes(width, 8);
    case OutputKind::e_any:
    case OutputKind::e_png:
    case OutputKind::e_jpeg:
    case OutputKind::e_tiff:
    case OutputKind::e_bmp:
        break;
    }
    return 0;
}

const char* ReductionCopies(OutputKind kind)
{
    switch (kind) {
    case OutputKind::e_png8: return "its palette indices and the quantizer's working memory (png8)";
    case OutputKind::e_tiff8: return "its colour-mapped copy (tif8)";
    case OutputKind::e_one_bit: return "its 1-bit copy";
    default: return "";
    }
}

// The two Leptonica kinds are judged by the rows they are reduced from, not by the smaller result:
// 50000 x 50000 is refused for 1-bit output because its grey rows take 2,500,000,000 bytes.
bool OutputHolds(OutputKind kind, uint32_t width, uint32_t height)
{
    switch (kind) {
    case OutputKind::e_png:
        return width <= Filters::PNG::PNGEncoder::kMaxSide && height <= Filters::PNG::PNGEncoder::kMaxSide;
    case OutputKind::e_png8:
        return PaletteImage::CanQuantize(width, height);
    case OutputKind::e_jpeg:
        return width <= Filters::JPEG::kMaxSide && height <= Filters::JPEG::kMaxSide;
    case OutputKind::e_tiff8:
        return Lept::Holds(width, height, kRgbaDepth);
    case OutputKind::e_one_bit:
        return Lept::Holds(width, height, kGreyDepth);
    case OutputKind::e_bmp:
        // The sides are tested first, which keeps the file size computed after them within 64
        // bits.
        return width <= kMaxBmpSide && height <= kMaxBmpSide && BmpFileSize(width, height) <= kMaxBmpFileBytes;
    case OutputKind::e_any:
    case OutputKind::e_tiff:
        break;
    }
    return true;
}

void CheckOutputSize(OutputKind kind, uint32_t width, uint32_t height)
{
    if (OutputHolds(kind, width, height))
        return;
    switch (kind) {
    case OutputKind::e_png: {
        const uint64_t side = Filters::PNG::PNGEncoder::kMaxSide;
        Refuse(width, height, Sides(width, height, side), Format("PNG holds at most %llu pixels a side", side),
               "TIFF");
    }
    case OutputKind::e_jpeg: {
        const uint64_t side = Filters::JPEG::kMaxSide;
        Refuse(width, height, Sides(width, height, side), Format("JPEG holds at most %llu pixels a side", side),
               "PNG or TIFF");
    }
    case OutputKind::e_png8: {
        // The other palettised format has limits of its own, so it is offered only if it holds
        // this very size.
        const char* holders = OutputHolds(OutputKind::e_tiff8, width, height)
                                  ? "a palettised TIFF (tif8), PNG or TIFF"
                                  : "PNG or TIFF";
        if (width > PaletteImage::kMaxWidth)
            Refuse(width, height, Format("is %llu pixels wide", width),
                   Format("a palettised PNG (png8) holds at most %llu pixels a row", PaletteImage::kMaxWidth),
                   holders);
        if (height > PaletteImage::kMaxHeight)
            Refuse(width, height, Format("is %llu pixels high", height),
                   Format("a palettised PNG (png8) holds at most %llu rows", PaletteImage::kMaxHeight), holders);
        Refuse(width, height, Format("has %llu pixels", uint64_t{width} * height),
               Format("a palettised PNG (png8) holds at most %llu pixels", PaletteImage::kMaxPixels), holders);
    }
    case OutputKind::e_tiff8: {
        const char* holders = OutputHolds(OutputKind::e_png8, width, height)
                                  ? "a palettised PNG (png8), PNG or TIFF"
                                  : "PNG or TIFF";
        // A row can be too long while the pixel count is fine, as with 20,000,000 x 1. Once the
        // width fits, the pixel count is the limit left, as with 30,000 x 20,000.
        if (width > kMaxRgbaWidth)
            Refuse(width, height, Format("is %llu pixels wide", width),
                   Format("a palettised TIFF (tif8) holds at most %llu pixels a row", kMaxRgbaWidth), holders);
        Refuse(width, height, Format("has %llu pixels", uint64_t{width} * height),
               Format("a palettised TIFF (tif8) holds at most %llu pixels", kMaxRgbaPixels), holders);
    }
    case OutputKind::e_one_bit:
        if (width > kMaxGreyWidth)
            Refuse(width, height, Format("is %llu pixels wide", width),
                   Format("1-bit output holds at most %llu pixels a row", kMaxGreyWidth), "grey PNG or TIFF");
        // Counts whole 32-bit words, so a row 50,001 pixels wide adds 50,004 bytes.
        Refuse(width, height,
               Format("needs %llu bytes of grey rows", Lept::RowBytes(width, kGreyDepth) * height),
               Format("1-bit output is made from at most %llu bytes of grey rows", Lept::kMaxImageBytes),
               "grey PNG or TIFF");
    case OutputKind::e_bmp:
        if (width > kMaxBmpSide || height > kMaxBmpSide)
            Refuse(width, height, Sides(width, height, kMaxBmpSide),
                   Format("BMP holds at most %llu pixels a side", kMaxBmpSide), "PNG or TIFF");
        Refuse(width, height, Format("takes %llu bytes as a BMP file", BmpFileSize(width, height)),
               Format("a BMP file holds at most %llu bytes", kMaxBmpFileBytes), "PNG or TIFF");
    // Not reached, since OutputHolds accepts these kinds at every size.
    case OutputKind::e_any:
    case OutputKind::e_tiff:
        break;
    }
}

} // namespace PDF
} // namespace vqz
