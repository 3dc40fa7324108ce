/*
 * Builds GDI+ bitmaps from image samples, in the most compact form the colour space allows.
 * ImageToGdiBitmap chooses the route: gray and indexed images keep their samples as palette
 * indices, with the decode array worked into the palette, and everything else is converted to
 * 24-bit RGB. Each route creates the bitmap, locks its pixels for writing and reads the source one
 * row at a time, in order from the top. Cancelling is checked before each row and gives null,
 * while failures throw.
 */
#include "PDF/Image/GdiPlusImageConv.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "Common/ColorValue.h"
#include "Common/Exception.h"
#include "Filters/Filter.h"
#include "Filters/FilterReader.h"
#include "PDF/Color/ColorSpace.h"
#include "PDF/Image/Image.h"
#include "PDF/Image/Image2RGB.h"
#include "PDF/Image/ImageBase.h"
#include "PDF/Image/ImageByteNormalizer.h"
#include "PDF/Image/ImageConv.h"
#include "SDF/Obj.h"

namespace vqz {
namespace PDF {
namespace image_conv {

namespace gdi = Platform::GdiPlus;

namespace {

std::unique_ptr<GdiBitmap> NewBitmap(int width, int height, int format, int components, int bits) {
    // Checks the size against the decoded-image limit before the library
    // allocates anything.
    ImageSampleBytes(width, height, components, bits);
    std::unique_ptr<GdiBitmap> bmp = GdiBitmap::Create(width, height, format);
    // Turns a null result into an exception, so callers can use the bitmap without testing it.
    VQZ_CHECK(bmp.get(),
              "Gdiplus::Bitmap() returned NULL.  May be missing call to Gdiplus::GdiplusStartup().");
    return bmp;
}

// The indexed format for samples of `bpc` bits, and its bits per pixel.
int IndexedFormat(int bpc, int& bits) {
    VQZ_CHECK(bpc == 1 || bpc == 2 || bpc == 4 || bpc == 8 || bpc == 16,
              "Bad bits per component: %d", bpc);
    // GDI+ has no indexed formats of 2 or 16 bits, so both become 8. Callers must then put an
    // ImageByteNormalizer in front of the source, or the rows would not match the bitmap's depth.
    bits = bpc == 1 || bpc == 4 ? bpc : 8;
    return bits == 1 ? gdi::kPixelFormat1bppIndexed
                     : bits == 4 ? gdi::kPixelFormat4bppIndexed : gdi::kPixelFormat8bppIndexed;
}

// The bitmap's pixels, locked for writing until unlocked or destroyed.
class WriteLock {
public:
    // Holds only a reference, so the bitmap must outlive the lock. If locking fails the
    // constructor throws, and no unlock is attempted.
    WriteLock(GdiBitmap& bmp, int format) : m_bmp(bmp) {
        VQZ_CHECK(m_bmp.LockBits(gdi::kImageLockModeWrite, format, m_bits),
                  "Gdiplus::Bitmap::LockBits() failed with status %d", m_bmp.GetLastStatus());
    }
    ~WriteLock() { Unlock(); }
    void Unlock() {
        if (m_bits.scan0 != nullptr)
            m_bmp.UnlockBits(m_bits);
    }
    // Row `y`, its first `bytes` bytes zeroed.
    uint8_t* Row(int y, size_t bytes) {
        // The row number is widened before the multiplication so that the offset of a late row in
        // a large bitmap does not overflow int; the signed type also allows for a negative stride.
        // Clearing the row first means that bytes a short source does not supply are zero instead
        // of leftover memory.
        uint8_t* row = m_bits.scan0 + static_cast<ptrdiff_t>(y) * m_bits.stride;
        std::memset(row, 0, bytes);
        return row;
    }

private:
    GdiBitmap& m_bmp;
    gdi::LockedBits m_bits;
};

// A null pointer means the work cannot be cancelled.
bool Cancelled(const uint8_t* cancel) { return cancel != nullptr && *cancel != 0; }

// Fills every row with `row_bytes` bytes of `source`; null when cancelled.
std::unique_ptr<GdiBitmap> FillRows(std::unique_ptr<GdiBitmap> bmp, int format, int height,
                                    Filters::Filter& source, uint64_t row_bytes,
                                    const uint8_t* cancel) {
    // `lock` is destroyed before the parameter `bmp`, so returning early on cancel unlocks the
    // pixels before the half-filled bitmap is deleted.
    WriteLock lock(*bmp, format);
    Filters::FilterReader reader(source);
    const size_t n = static_cast<size_t>(row_bytes);
    for (int y = 0; y < height; ++y) {
        if (Cancelled(cancel))
            return nullptr;
        reader.Read(lock.Row(y, n), row_bytes);
    }
    reader.ReleaseWindow();
    lock.Unlock();
    return bmp;
}

// The first two numbers of a decode array; false when there are none.
bool DecodePair(SDF::Obj* decode, double& d0, double& d1) {
    // The outputs are written only when both entries are numbers, so on false the caller's
    // defaults still hold, never a mix of the two.
    SDF::Obj* arr = decode != nullptr ? decode->GetDirectObj() : nullptr;
    if (arr == nullptr || !arr->IsArray() || arr->Size() < 2)
        return false;
    SDF::Obj* a = arr->GetAt(0)->GetDirectObj();
    SDF::Obj* b = arr->GetAt(1)->GetDirectObj();
    if (!a->IsNumber() || !b->IsNumber())
        return false;
    d0 = a->GetNumber();
    d1 = b->GetNumber();
    return true;
}

// An opaque palette entry of components in [0, 1], each truncated to a byte.
// The small allowance keeps values that are whole bytes in exact arithmetic
// (33 / 255 x 255) from dropping one step through rounding error.
uint32_t Opaque(double r, double g, double b) {
    // Truncation means 0.5 x 255 = 127.5 gives 127. Values outside the range are held to 0 and
    // 255, and NaN fails the `x > 0` test and gives 0.
    auto byte = [](double v) {
        const double x = std::trunc(v * 255.0 + 1e-6);
        return static_cast<uint32_t>(x > 0 ? std::min(x, 255.0) : 0.0);
    };
    return 0xFF000000u | (byte(r) << 16) | (byte(g) << 8) | byte(b);
}

} // namespace

// Expects `source` to deliver 8-bit R, G, B samples, followed by an alpha byte for each pixel when
// `alpha` is set. Unlike the indexed builders it only borrows the source.
std::unique_ptr<GdiBitmap> CreateRGB(int width, int height, Filters::Filter& source, bool alpha,
                                     const uint8_t* cancel) {
    const int format = alpha ? gdi::kPixelFormat32bppARGB : gdi::kPixelFormat24bppRGB;
    const int pixel = alpha ? 4 : 3;
    std::unique_ptr<GdiBitmap> bmp = NewBitmap(width, height, format, pixel, 8);
    // The length of the samples alone, without the bitmap's row padding: five RGB pixels take 15
    // bytes, while GDI+ rows are aligned to 16. This is why rows are read singly rather than as
    // one block.
    const uint64_t row_bytes = ImageSampleBytes(width, 1, pixel, 8);
    // Declared after `bmp` so that it is destroyed first, which unlocks the pixels before a
    // cancelled bitmap is deleted.
    WriteLock lock(*bmp, format);
    Filters::FilterReader reader(source);
    for (int y = 0; y < height; ++y) {
        if (Cancelled(cancel))
            return nullptr;
        uint8_t* row = lock.Row(y, static_cast<size_t>(row_bytes));
        reader.Read(row, row_bytes);
        // With alpha the step is 4 and the fourth byte stays where it is.
        for (uint8_t* p = row; p < row + row_bytes; p += pixel)
            std::swap(p[0], p[2]); // R, G, B to the library's B, G, R
    }
    reader.ReleaseWindow();
    lock.Unlock();
    return bmp;
}

// Leaves the samples undecoded and puts the decode array into the palette. With `mask_color` the
// result is a stencil of that colour on transparent, otherwise a gray ramp.
std::unique_ptr<GdiBitmap> CreateGrayIndexed(int width, int height,
                                             std::unique_ptr<Filters::Filter> source, int bpc,
                                             SDF::Obj* decode, const uint32_t* mask_color,
                                             const uint8_t* cancel) {
    int bits = 0;
    const int format = IndexedFormat(bpc, bits);
    std::unique_ptr<GdiBitmap> bmp = NewBitmap(width, height, format, 1, bits);

    double d0 = 0, d1 = 1;
    const bool has_decode = DecodePair(decode, d0, d1);
    gdi::Palette palette;
    if (mask_color != nullptr) {
        palette.flags = gdi::kPaletteFlagsHasAlpha;
        // Sample 0 paints and sample 1 is transparent by default; only a decode of exactly [1 0]
        // swaps them. The two entries cover the values of a 1-bit sample.
        if (has_decode && d0 == 1 && d1 == 0)
            palette.entries = {0, *mask_color};
        else
            palette.entries = {*mask_color, 0};
    } else {
        palette.flags = gdi::kPaletteFlagsGrayScale;
        const int count = 1 << bits;
        palette.entries.resize(static_cast<size_t>(count));
        for (int i = 0; i < count; ++i) {
            // Spreads the decode range evenly over the palette: with 4 bits, entry 5 is 5 / 15 =
            // 0.333, byte 85, and under [1 0] it is 0.667, byte 170. The divisor is not zero,
            // since `count` is at least 2.
            const double g = (d1 - d0) / (count - 1) * i + d0;
            palette.entries[static_cast<size_t>(i)] = Opaque(g, g, g);
        }
    }
    bmp->SetPalette(palette);

    // The flag is true for 2-bit samples here but false in CreateIndexed: this palette has 256
    // entries for them, while the indexed one has at most four.
    if (bpc == 2 || bpc == 16)
        source = std::make_unique<ImageByteNormalizer>(std::move(source), width, 1, bpc, true);
    // Uses the bitmap's depth, not `bpc`, because the normalizer may have changed the size of a
    // sample by now.
    return FillRows(std::move(bmp), format, height, *source, ImageSampleBytes(width, 1, 1, bits),
                    cancel);
}

// Keeps the samples as palette indices and resolves each palette entry to RGB once, so the colour
// conversion runs at most 256 times however large the image is.
std::unique_ptr<GdiBitmap> CreateIndexed(int width, int height,
                                         std::unique_ptr<Filters::Filter> source, int bpc,
                                         const ColorSpace& indexed, SDF::Obj* decode,
                                         const uint8_t* cancel) {
    int bits = 0;
    const int format = IndexedFormat(bpc, bits);
    std::unique_ptr<GdiBitmap> bmp = NewBitmap(width, height, format, 1, bits);

    const double m = std::ldexp(1.0, bpc) - 1;
    const int hival = indexed.GetHighVal();
    // The last palette entry is the smaller of the highest sample value and the highest colour
    // index: 4-bit samples with a high value of 200 give 15, and 16-bit ones with 255 give 255.
    const int n = std::clamp(static_cast<int>(std::min<double>(m, hival)), 0, 255);
    const ColorSpace base = indexed.GetBaseColorSpace();

    double low = 0, high = 0;
    bool remap = false;
    if (DecodePair(decode, low, high)) {
        const double range = high - low;
        // A 4-bit image with [0 15] also takes the remapping path, but there the formula gives
        // back each index unchanged.
        if (low != 0 || range != 255) {
            // Both ends must lie within a byte's range. A reversed array is allowed, since `range`
            // may be negative.
            VQZ_CHECK(low >= 0 && low < 256 && low + range >= 0 && low + range < 256,
                      "Invalid image decode array");
            remap = true;
        }
    }
    gdi::Palette palette;
    palette.flags = 0;
    palette.entries.resize(static_cast<size_t>(n) + 1);
    ColorValue base_color, rgb;
    for (int i = 0; i <= n; ++i) {
        double index = i;
        // Under [15 0] with 4-bit samples, entry 3 becomes 3 x -15 / 15 + 15 + 0.5 = 12.5,
        // truncated to 12; the half makes the truncation round to nearest.
        if (remap)
            index = std::trunc(i * (high - low) / m + low + 0.5);
        // Clamping to `n` keeps a remapped index within the colours the table has and makes the
        // cast to a byte lossless.
        indexed.GetBaseColor(static_cast<uint8_t>(std::clamp(index, 0.0, double(n))), base_color);
        base.Convert2RGB(base_color, rgb);
        palette.entries[static_cast<size_t>(i)] = Opaque(rgb[0], rgb[1], rgb[2]);
    }
    bmp->SetPalette(palette);

    if (bpc == 2 || bpc == 16)
        source = std::make_unique<ImageByteNormalizer>(std::move(source), width, 1, bpc, bpc == 16);
    return FillRows(std::move(bmp), format, height, *source, ImageSampleBytes(width, 1, 1, bits),
                    cancel);
}

// The gray test comes first, so an image that passes it never reaches the indexed branch. An image
// without a colour space goes to Image2RGB.
std::unique_ptr<GdiBitmap> ImageToGdiBitmap(const ImageBase& image, const uint8_t* cancel) {
    const int width = image.GetImageWidth();
    const int height = image.GetImageHeight();
    const int bpc = image.GetBitsPerComponent();
    SDF::Obj* decode = image.GetDecodeArray();
    if (IsGrayIndexedImage(image))
        return CreateGrayIndexed(width, height, image.GetImageData(), bpc, decode, nullptr, cancel);
    const ColorSpace cs = image.GetImageColorSpace();
    if (cs && cs.GetType() == ColorSpace::e_indexed)
        return CreateIndexed(width, height, image.GetImageData(), bpc, cs, decode, cancel);
    // No decode array is passed on this route: the converter is built from the whole image and
    // CreateRGB receives finished RGB bytes. `rgb` is a local that CreateRGB reads from until it
    // returns.
    Image2RGB rgb(image);
    return CreateRGB(width, height, rgb, false, cancel);
}

} // namespace image_conv
} // namespace PDF
} // namespace vqz
