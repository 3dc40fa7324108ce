/*
 * Writes images as TIFF in two ways. TIFFCompress encodes one image, read row by row, into a
 * seekable writer, with WriterIO carrying the library's output. The page functions work on a file
 * opened by path: SetPageFields describes a page, WriteRows fills it in one or more calls,
 * WriteDirectory ends it, and Close finishes the file. Fields come before rows in both, because
 * the scanline size depends on them. Both also copy each row and clear its padding before
 * encoding.
 */
#include "Filters/TIFFCompress.h"

#include "Common/Exception.h"
#include "Filters/Filter.h"
#include "Filters/FilterWriter.h"
#include "Filters/RowPadding.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace vqz {
namespace Filters {
namespace TIF {

namespace {

// Tag numbers and values of the TIFF 6.0 format.
enum : uint32_t {
    kTagNewSubfileType = 254,
    kTagImageWidth = 256,
    kTagImageLength = 257,
    kTagBitsPerSample = 258,
    kTagCompression = 259,
    kTagPhotometric = 262,
    kTagOrientation = 274,
    kTagSamplesPerPixel = 277,
    kTagRowsPerStrip = 278,
    kTagXResolution = 282,
    kTagYResolution = 283,
    kTagPlanarConfig = 284,
    kTagPageName = 285,
    kTagResolutionUnit = 296,
    kTagPageNumber = 297,
    kTagInkSet = 332,
    kTagExtraSamples = 338,
};

constexpr uint16_t kCompressionGroup4 = 4;
constexpr uint16_t kCompressionLZW = 5;
constexpr uint16_t kPhotometricWhiteIsZero = 0;
constexpr uint16_t kPhotometricBlackIsZero = 1;
constexpr uint16_t kPhotometricRGB = 2;
constexpr uint16_t kPhotometricPalette = 3;
constexpr uint16_t kPhotometricSeparated = 5;
constexpr uint16_t kExtraSampleAssociatedAlpha = 1;
constexpr uint16_t kInkSetCMYK = 1;
constexpr uint16_t kResolutionUnitNone = 1;
constexpr uint16_t kResolutionUnitInch = 2;
constexpr uint16_t kSubfilePage = 2;

// Also the highest pixel type there is, which SetPageFields uses as its upper bound.
constexpr int kPixelPalette = 5;
// A ColorMap holds 2^BitsPerSample entries; the caller's palette has 256.
constexpr int kMaxPaletteBits = 8;
// Widest sample libtiff's LZW path is asked to write here.
constexpr int kMaxBitsPerSample = 16;

// The one further tag a pixel type may need beside its photometric value.
enum class ExtraTag { None, AssociatedAlpha, InkSetCMYK };

struct PixelLayout {
    uint16_t samples;
    uint16_t photometric;
    ExtraTag extra;
};

// The layout depends on the pixel type alone. Bit depth is checked in CheckBits, and the inverted
// form of 1-bit grey is chosen in SetImageFields.
PixelLayout LayoutOf(int pixel_type)
{
    switch (pixel_type) {
    case 0: return {1, kPhotometricBlackIsZero, ExtraTag::None};
    case 1: return {2, kPhotometricBlackIsZero, ExtraTag::AssociatedAlpha};
    case 2: return {3, kPhotometricRGB, ExtraTag::None};
    case 3: return {4, kPhotometricRGB, ExtraTag::AssociatedAlpha};
    case 4: return {4, kPhotometricSeparated, ExtraTag::InkSetCMYK};
    case kPixelPalette: return {1, kPhotometricPalette, ExtraTag::None};
    // Zero samples mark an unknown type; SetPageFields refuses such types before it asks for a
    // layout.
    default: return {0, kPhotometricRGB, ExtraTag::None};
    }
}

void SetExtraTag(TIFFHandle& tif, ExtraTag extra)
{
    if (extra == ExtraTag::AssociatedAlpha) {
        // One entry is enough, as both alpha layouts have a single sample beyond their colour: 2
        // for grey with alpha, 4 for RGB with alpha.
        const uint16_t kinds[1] = {kExtraSampleAssociatedAlpha};
        tif.SetUInt16Array(kTagExtraSamples, 1, kinds);
    } else if (extra == ExtraTag::InkSetCMYK) {
        tif.SetUInt16(kTagInkSet, kInkSetCMYK);
    }
}

void SetResolution(TIFFHandle& tif, double dpi)
{
    // Zero, negative and NaN values all count as not given, and the file then states no unit.
    const bool given = dpi > 0;
    tif.SetUInt16(kTagResolutionUnit, given ? kResolutionUnitInch : kResolutionUnitNone);
    tif.SetDouble(kTagXResolution, given ? dpi : 0.0);
    tif.SetDouble(kTagYResolution, given ? dpi : 0.0);
}

// Both callers run this before they set the first tag, so a refused combination leaves the
// handle's fields untouched.
void CheckBits(int pixel_type, int bits_per_sample, const uint8_t* palette)
{
    VQZ_CHECK(bits_per_sample >= 1 && bits_per_sample <= kMaxBitsPerSample,
              "Unsupported bits per sample for TIFF output: %d", bits_per_sample);
    // Group 4 codes one sample per pixel; libtiff would write more samples
    // without complaint into a file that no reader decodes.
    VQZ_CHECK(bits_per_sample != 1 || pixel_type == 0 || pixel_type == kPixelPalette,
              "1-bit TIFF output is grey or palette only, not pixel type %d", pixel_type);
    if (pixel_type == kPixelPalette) {
        VQZ_CHECK(palette, "A palette image needs a palette");
        VQZ_CHECK(bits_per_sample <= kMaxPaletteBits, "Unsupported bits per sample for a TIFF palette: %d",
                  bits_per_sample);
    }
}

// ColorMap from 256 RGB triples: each 8-bit component c becomes c * 257, so
// that 255 is full intensity (65535).
void SetColorMap(TIFFHandle& tif, const uint8_t* palette)
{
    uint16_t map[3][256];
    // Reads all 768 palette bytes whatever the bit depth, so even a 4-bit image needs a palette of
    // 256 triples.
    for (int i = 0; i < 256; ++i)
        for (int c = 0; c < 3; ++c)
            map[c][i] = static_cast<uint16_t>(palette[3 * i + c] * 257);
    tif.SetColorMap(map[0], map[1], map[2]);
}

// Group 4 codes only two-level pixels, so deeper samples go to LZW. Both are lossless.
uint16_t CompressionFor(int bits_per_sample)
{
    return bits_per_sample == 1 ? kCompressionGroup4 : kCompressionLZW;
}

// Needs width, bit depth and sample count to be set already: 100 RGB pixels of 8 bits need 300
// bytes. A longer row passes, and its surplus bytes are read but not written. The sign is tested
// first, since a negative length would turn into a huge unsigned one.
void CheckRowLength(TIFFHandle& tif, int64_t row_bytes)
{
    const uint64_t needed = tif.ScanlineSize();
    VQZ_CHECK(row_bytes >= 0 && static_cast<uint64_t>(row_bytes) >= needed,
              "The row length %lld is shorter than the image's row of %llu bytes",
              static_cast<long long>(row_bytes), static_cast<unsigned long long>(needed));
}

// libtiff's client procedures over the caller's writer.
class WriterIO final : public TIFFClientIO {
public:
    // Keeps only a reference, so the writer has to outlive this object.
    explicit WriterIO(FilterWriter& out) : m_out(out) {}

    void Write(const void* data, uint64_t size) override
    {
        m_out.WriteBuffer(static_cast<const uint8_t*>(data), size);
    }

    uint64_t Seek(int64_t offset, int origin) override
    {
        // FlushAll also empties the writer's window, so the next write
        // starts at the new position.
        m_out.FlushAll();
        Filter& f = m_out.GetFilter();
        // Origins 0, 1 and 2 are begin, current and end; a value other than 0 or 1 is treated as
        // end.
        f.Seek(offset, origin == 0 ? Filter::e_begin : origin == 1 ? Filter::e_cur : Filter::e_end);
        return static_cast<uint64_t>(f.Tell());
    }

    uint64_t Size() override
    {
        // Bytes still waiting in the writer have to reach the filter first, or the end found below
        // would fall short of them.
        m_out.Flush();
        Filter& f = m_out.GetFilter();
        const auto pos = f.Tell();
        f.Seek(0, Filter::e_end);
        const auto size = f.Tell();
        // The library does not expect a size query to move the stream, so the old position is
        // restored.
        f.Seek(static_cast<int64_t>(pos), Filter::e_begin);
        return static_cast<uint64_t>(size);
    }

    // Only empties the writer; the filter behind it stays open for the caller.
    void Close() override { m_out.FlushAll(); }

private:
    FilterWriter& m_out;
};

// The one report of a failed compression: no condition, file, function or
// line, as callers show it to users as it is; the cause's message (a write
// error with the system's reason) follows when there is one.
[[noreturn]] void RaiseCompressError(const std::string& cause = std::string())
{
    // Without a cause the sentence stands alone, with no trailing colon.
    const std::string message = std::string("TIFFCompress: An error occurred while compressing the image") +
                                (cause.empty() ? "" : ": " + cause);
    throw Common::Exception("", 0, "", "", message.c_str(), 0);
}

void SetImageFields(TIFFHandle& tif, uint32_t height, uint32_t width, int pixel_type, int bits_per_sample,
                    const uint8_t* palette, double dpi)
{
    const PixelLayout layout = LayoutOf(pixel_type);
    // TIFFCompress tests the same condition to invert the bits. The two must change together, or
    // the picture comes out as a negative.
    const bool one_bit_grey = pixel_type == 0 && bits_per_sample == 1;
    CheckBits(pixel_type, bits_per_sample, palette);
    SetResolution(tif, dpi);
    tif.SetUInt32(kTagImageWidth, width);
    tif.SetUInt32(kTagImageLength, height);
    tif.SetUInt16(kTagBitsPerSample, static_cast<uint16_t>(bits_per_sample));
    // 1 means that the first row is the top one and the first column the left one.
    tif.SetUInt16(kTagOrientation, 1);
    SetExtraTag(tif, layout.extra);
    tif.SetUInt16(kTagSamplesPerPixel, layout.samples);
    // 1 means that the samples of a pixel lie side by side, so one input row is one scanline.
    tif.SetUInt16(kTagPlanarConfig, 1);
    // Asked before Compression is set, as the strip size depends on it.
    tif.SetUInt32(kTagRowsPerStrip, tif.DefaultStripSize());
    tif.SetUInt16(kTagPhotometric, one_bit_grey ? kPhotometricWhiteIsZero : layout.photometric);
    tif.SetUInt16(kTagCompression, CompressionFor(bits_per_sample));
    if (pixel_type == kPixelPalette)
        SetColorMap(tif, palette);
}

} // namespace

void TIFFCompress(FilterWriter& out, FilterReader& rows, uint32_t height, uint32_t width, int32_t row_bytes,
                  int pixel_type, int bits_per_sample, const uint8_t* palette, double dpi)
{
    // libtiff seeks from the moment it opens; a stream that cannot is refused
    // before any byte is written.
    if (!out.GetFilter().CanSeek())
        RaiseCompressError();
    // Declared before the handle so that it is destroyed after it: the handle may still write
    // through it while it closes.
    WriterIO io(out);
    std::unique_ptr<TIFFHandle> handle = TIFFHandle::OpenClient("inmemory.tif", io);
    const bool tif = handle->IsOpen();
    VQZ_CHECK(tif, "TIFFCompress: Failed to open the image.");

    try {
        SetImageFields(*handle, height, width, pixel_type, bits_per_sample, palette, dpi);
        CheckRowLength(*handle, row_bytes);
        // input keeps the caller's bytes (a short read leaves the previous
        // row's tail in place); scan is what libtiff gets and may change.
        std::vector<uint8_t> input(static_cast<size_t>(row_bytes), 0);
        // At least one scanline long, as CheckRowLength has passed, so clearing the padding below
        // stays inside the buffer.
        std::vector<uint8_t> scan(input.size());
        const bool invert = pixel_type == 0 && bits_per_sample == 1;
        // Both sizes follow from the fields set above and stay the same for all rows.
        const uint64_t pixel_bits = handle->RowPixelBits();
        const uint64_t scanline = handle->ScanlineSize();
        for (uint32_t i = 0; i < height; ++i) {
            // Reads the full row length, alignment bytes included, so that the next read starts at
            // the next row.
            rows.Read(input.data(), input.size());
            if (invert) // the file holds 1 = black under WhiteIsZero
                std::transform(input.begin(), input.end(), scan.begin(),
                               [](uint8_t b) { return static_cast<uint8_t>(~b); });
            else
                std::copy(input.begin(), input.end(), scan.begin());
            // Has to follow the inversion, which turns zero padding into ones. A 1-bit row of 10
            // pixels takes 2 bytes, and its last 6 bits are cleared here.
            ClearRowPadding(scan.data(), pixel_bits, scanline);
            handle->WriteScanline(scan.data(), i);
        }
    } catch (const FileSizeLimitException&) {
        // Said as it is: the callers name what can hold the page.
        handle->CloseQuietly();
        throw;
    } catch (const Common::Exception& e) {
        // The handle is closed before the new exception leaves, and the cause's text is carried
        // over into it.
        handle->CloseQuietly();
        RaiseCompressError(e.GetMessage());
    }
    handle->Close();
    // Closing can still produce output, such as the directory, so the writer is emptied last.
    out.FlushAll();
}

std::unique_ptr<TIFFHandle> Open(const std::string& utf8_path) { return TIFFHandle::OpenFile(utf8_path); }

// Describes one page of a file that may hold several. The checks come first and the tags after
// them; WriteRows relies on the result for its scanline size.
void SetPageFields(TIFFHandle& tif, int page_number, int page_count, uint32_t width, uint32_t height,
                   int pixel_type, int bits_per_sample, const uint8_t* palette, double dpi)
{
    VQZ_CHECK(pixel_type >= 0 && pixel_type <= kPixelPalette, "Unsupported pixel type for a TIFF page: %d",
              pixel_type);
    // PageNumber holds two 16-bit values.
    VQZ_CHECK(page_number >= 0 && page_number <= 0xFFFF && page_count >= 0 && page_count <= 0xFFFF,
              "Page number %d of %d does not fit a TIFF page number", page_number, page_count);
    CheckBits(pixel_type, bits_per_sample, palette);
    const PixelLayout layout = LayoutOf(pixel_type);

    SetResolution(tif, dpi);
    tif.SetUInt32(kTagImageWidth, width);
    tif.SetUInt32(kTagImageLength, height);
    tif.SetUInt16(kTagBitsPerSample, static_cast<uint16_t>(bits_per_sample));
    tif.SetUInt16(kTagOrientation, 1);
    // Comes after BitsPerSample, which decides how many of the 256 entries the library takes.
    if (pixel_type == kPixelPalette)
        SetColorMap(tif, palette);
    tif.SetUInt16(kTagSamplesPerPixel, layout.samples);
    SetExtraTag(tif, layout.extra);
    tif.SetUInt16(kTagPlanarConfig, 1);
    // Unlike in SetImageFields, 1-bit grey stays BlackIsZero here, which matches WriteRows: it
    // passes the bits on without inverting them.
    tif.SetUInt16(kTagPhotometric, layout.photometric);
    // Asked while Compression is still unset, as in SetImageFields.
    tif.SetUInt32(kTagRowsPerStrip, tif.DefaultStripSize());
    tif.SetUInt16(kTagCompression, CompressionFor(bits_per_sample));
    tif.SetUInt32(kTagNewSubfileType, kSubfilePage);
    char name[32];
    // The range check above keeps this to at most 10 characters, as in "Page 65535".
    std::snprintf(name, sizeof(name), "Page %d", page_number);
    tif.SetString(kTagPageName, name);
    tif.SetUInt16Pair(kTagPageNumber, static_cast<uint16_t>(page_number), static_cast<uint16_t>(page_count));
}

// A page can be written in slices: 50 rows with first_scanline 100 fill scanlines 100 to 149. A
// negative stride walks backwards through memory, for images stored bottom row first.
void WriteRows(TIFFHandle& tif, const uint8_t* first_row, uint32_t row_count, int32_t row_stride,
               uint32_t first_scanline)
{
    if (row_count == 0)
        return;
    VQZ_CHECK(first_row, "No rows to write");
    const uint64_t scanline = tif.ScanlineSize();
    // Widened before the sign is changed, because the negative of the lowest 32-bit value does not
    // fit 32 bits.
    const uint64_t stride = static_cast<uint64_t>(row_stride < 0 ? -static_cast<int64_t>(row_stride) : row_stride);
    // A single row never uses the stride, so any value is accepted for it.
    VQZ_CHECK(row_count == 1 || stride >= scanline, "The row stride %d is shorter than the page's row of %llu bytes",
              row_stride, static_cast<unsigned long long>(scanline));
    const uint64_t pixel_bits = tif.RowPixelBits();
    // libtiff may encode in place: each row goes through a copy.
    std::vector<uint8_t> scan(static_cast<size_t>(scanline));
    for (uint32_t i = 0; i < row_count; ++i) {
        // With a stride of -40, row 2 starts 80 bytes before first_row. Only one scanline is read
        // from there, so the last row needs no alignment bytes behind it.
        const uint8_t* row = first_row + static_cast<int64_t>(i) * row_stride;
        std::copy(row, row + scan.size(), scan.begin());
        ClearRowPadding(scan.data(), pixel_bits, scan.size());
        tif.WriteScanline(scan.data(), first_scanline + i);
    }
}

// The result is returned as it is, not turned into an exception, so the caller has to look at it.
int WriteDirectory(TIFFHandle& tif) { return tif.WriteDirectory(); }

// Takes the handle over: it is destroyed on return, even when closing throws.
void Close(std::unique_ptr<TIFFHandle> tif)
{
    VQZ_CHECK(tif, "No TIFF handle to close");
    tif->Close();
}

} // namespace TIF
} // namespace Filters
} // namespace vqz
