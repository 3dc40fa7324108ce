// One image (or one image mask) as the image pipeline sees it: size, colour
// space, depth, the pixel layout it is converted to, its decoded sample
// streams, the flags that steer conversion and drawing, and the pixel buffer
// that holds its converted, stored mip levels.
//
// Level geometry: level L halves the image L times (rounding up), so with
// s = 2^L a level is ceil(width / s) x ceil(height / s) pixels. Level 0 of a
// one-bit image (flag e_one_bit) stays packed at 1 bit per pixel; every other
// level has 8 bits per channel. Rows are padded to multiples of 16 bytes. The
// pixel buffer holds the stored levels, from the minimum to the maximum, one
// after the other, each top row first: all their rows, or for a draw of part
// of the image those of its stored rows (SetStoredRows).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <mutex>
#include <utility>

#include "Common/AlignedBuffer.h"
#include "Common/Matrix2D.h"
#include "PDF/Color/ColorSpace.h"
#include "PDF/Image/ImageSliceLevel.h"
#include "PDF/Image/OneBitRowExpander.h"

namespace vqz {
namespace Filters {
class BufFilter;
class Filter;
}
namespace SDF {
class Obj;
}
namespace PDF {

class CachedImageHolder;
class ImageBase;

class CachedImage {
public:
    enum Flag : int {
        e_gray = 0x1,             // the space (an Indexed space's base) is DeviceGray or CalGray
        e_one_bit = 0x2,          // an image mask, or a grey image of 1 bit per component
        e_indexed = 0x4,
        e_color_key = 0x8,        // /Mask is an array (clears e_one_bit)
        e_mask_stream = 0x10,     // /Mask is a stream (an explicit mask)
        e_soft_mask_stream = 0x20,
        e_stencil = 0x40,         // the image (in the mask pass: the mask) is an image mask
        e_mask_image = 0x80,      // the mask pass draws a mask that is no image mask
        e_spot_preserving = 0x100,
        e_interpolate = 0x200,
        e_render_only = 0x400,    // the pixels need no input
        e_none_colorant = 0x1000, // Separation or DeviceN colorant None: nothing to draw
    };

    // Which bitmap an image element is gathered for: its mask (/SMask, else
    // a /Mask stream) or the image itself.
    enum Pass { e_mask_pass, e_base_pass };

    // Output kinds (GetOutputKind): the pixel layout of converted samples.
    enum OutputKind : int {
        e_kind_gray_alt = 1,
        e_kind_rgb = 2,
        e_kind_rgba = 3,
        e_kind_bgr = 4,
        e_kind_bgra = 5,
        e_kind_cmyk = 8,
        e_kind_cmyka = 9,
        e_kind_spots = 16,
        e_kind_spots_alpha = 17,
        e_kind_gray = 32,
        e_kind_none = -128,  // no converter
    };

    CachedImage();
    // Gathers the image element (an element of a content stream, or an
    // image XObject) for a pass: the base pass reads the image, the mask pass
    // its /SMask or /Mask stream. `device_channels` is the output's colour
    // channel count. Throws "Disallowed bit depth", "NULL ColorSpace" (or
    // what reading the colour space throws), and for images whose samples or
    // converted pixels would exceed the decoded-image limit.
    CachedImage(const ImageBase& element, int device_channels, Pass pass, bool spot_preserving);
    ~CachedImage();
    CachedImage(const CachedImage&) = delete;
    CachedImage& operator=(const CachedImage&) = delete;

    // Reads everything of `image` (called by the constructor).
    void Init(const ImageBase& image);
    // A new filter over the samples of `image`, the cached image's source.
    std::unique_ptr<Filters::Filter> ReadSamples(const ImageBase& image) const;

    // ---- Conversion ---------------------------------------------------------
    // The output kind code (OutputKind); e_kind_none when no converter fits.
    int GetOutputKind() const;
    // A converter of the output kind over `rows` rows read from `source`
    // (taken over) with `bits` per component (0: the image's own); null, with
    // the source deleted, when the kind has none.
    std::unique_ptr<Filters::BufFilter> CreateConverter(std::unique_ptr<Filters::Filter> source, uint64_t rows,
                                                        int bits = 0) const;
    // The 1-bit expansion table of this image: the bytes a clear and a set
    // bit stand for, with the Decode array applied (coverage for stencils, the
    // palette entry for Indexed images, grey otherwise).
    OneBitTable CreateOneBitExpander() const;

    // ---- Levels ---------------------------------------------------------------
    uint64_t GetLevelStride(int level) const;
    // Bytes of `rows` rows of the image (0: all) at the level.
    uint64_t GetLevelBytes(int level, uint64_t rows = 0) const;
    // Bytes of level 0 with a byte per sample (rows padded as levels pad
    // them): its bytes, but for a 1-bit image, whose level 0 packs its bits.
    uint64_t GetLevelSampleBytes0() const;
    // Offset in the pixel buffer of the level's row that holds image row
    // `row`.
    uint64_t GetLevelOffset(int level, uint64_t row) const;
    // Bytes of all stored levels (of the stored rows).
    uint64_t GetTotalBytes() const;
    // Stores only rows [first, end) of the image (the levels' rows that
    // hold them): `first` a multiple of 2^(maximum level); the pipeline then
    // reads and stores no row outside them. Set before the pixel buffer is.
    void SetStoredRows(uint32_t first, uint32_t end);
    uint32_t GetFirstStoredRow() const { return m_stored_first; }
    // Whether every row of the image is stored.
    bool StoresAllRows() const { return m_stored_first == 0 && m_stored_end >= m_height; }
    // The rows [first, end) of the image at `level` (those of them stored),
    // with `pixel_matrix` (image pixels to device, GetImagePixelMatrix) made
    // to map the level's pixels of the view. Data is null without a pixel
    // buffer or for a level that is not stored. The kind is left invalid.
    parallel_pipeline::ImageSliceLevel GetLevelView(int level, uint32_t first, uint32_t end,
                                                    const Common::Matrix2D& pixel_matrix) const;
    // The stored levels (min, max) for drawing under the image matrix M:
    // the coarsest that still holds about 1 KiB of samples (however short one
    // side is, and however few bits a sample has), limited by the work of a
    // slice; the finest whose level 0 share stays within 100 MiB.
    std::pair<int, int> ChooseMipRange(const Common::Matrix2D& m) const;

    // A render-only black image of one pixel (the fill of black images) for
    // an output of `device_channels` channels, in a holder that owns it.
    static std::unique_ptr<CachedImageHolder> CreateBlackPixel(int device_channels);

    // Opens the source's decoded data again as the second data stream, for a
    // draw that must read the image from its start after a cancelled one.
    void ResetSource();
    // Marks the image render-only and drops its streams and colour space;
    // the pixel buffer stays.
    void ReleaseData();
    // Marks the image render-only and drops its streams, for an image kept
    // to be drawn again: the colour space stays (drawing one-channel and
    // one-bit images reads it).
    void ReleaseStreams();
    // True when the draw read every row of samples from the data stream:
    // the pixel buffer then holds the whole image.
    bool ReadAllSamples() const;
    // Bytes of one row of samples as the data stream delivers them.
    uint64_t GetSampleRowBytes() const;

    // ---- Fields -------------------------------------------------------------
    bool IsMaskLike() const { return (m_flags & (e_stencil | e_mask_image)) != 0; }
    int GetFlags() const { return m_flags; }
    bool HasFlag(int flag) const { return (m_flags & flag) != 0; }
    void SetFlags(int flags) { m_flags = flags; }
    const ColorSpace& GetColorSpace() const { return m_cs; }
    int GetColorSpaceType() const { return m_cs_type; }
    int GetColorSpaceComponents() const { return m_cs_components; }
    int GetDeviceChannels() const { return m_device_channels; }
    int GetSpotCount() const { return m_spot_count; }
    int GetBitsPerComponent() const { return m_bits; }
    uint32_t GetWidth() const { return m_width; }
    uint32_t GetHeight() const { return m_height; }
    int GetOutputComponents() const { return m_output_components; }
    SDF::Obj* GetSourceObject() const { return mp_source; }
    // Why the decoders stopped before the samples were complete (their
    // first error), or empty. Set by the input stage, which runs on one
    // thread at a time.
    const std::string& GetDecodeError() const { return m_decode_error; }
    void NoteDecodeError(const std::string& reason) {
        if (m_decode_error.empty()) m_decode_error = reason.empty() ? "the data cannot be decoded" : reason;
        m_read_failed = true;
    }
    // What a decoder that delivers every row says its data lack (JPEG 2000
    // data cut short and mended): told like an error, but the stream stays
    // fit to go on with in the next strip.
    // `in_part`: the decoder delivered every row, as far as its data go.
    void NoteLeftOut(const std::string& reason, bool in_part) {
        if (!m_decode_error.empty()) return;
        m_decode_error = reason;
        m_drawn_in_part = in_part;
    }
    // Whether the reason is what a decoder that delivered every row left
    // out (NoteLeftOut): the image is drawn in part, not missing.
    bool DrawnInPart() const { return m_drawn_in_part; }
    // Whether a decoder failed or ended early (NoteDecodeError).
    bool ReadFailed() const { return m_read_failed; }
    // Rows of samples the image's decoders delivered to the input stage
    // (those it read and those it dropped on its way to the first row a
    // draw needs), and rows it passed over without their being decoded (a
    // decoder leaves them out, or they were kept from an earlier draw).
    // Set by the input stage.
    void NoteRowsDecoded(uint64_t rows) { m_rows_decoded += rows; }
    void NoteRowsPassed(uint64_t rows) { m_rows_passed += rows; }
    uint64_t GetRowsDecoded() const { return m_rows_decoded; }
    uint64_t GetRowsPassed() const { return m_rows_passed; }
    SDF::Obj* GetDecode() const { return mp_decode; }
    SDF::Obj* GetColorKey() const { return mp_color_key; }
    const std::shared_ptr<Filters::Filter>& GetDataStream() const { return mp_data; }
    const std::shared_ptr<Filters::Filter>& GetSecondDataStream() const { return mp_second_data; }
    // The stream the pipeline reads: the second one once there is one.
    const std::shared_ptr<Filters::Filter>& GetStreamInUse() const { return mp_second_data ? mp_second_data : mp_data; }
    // Reads the samples from `stream` (a stream of this image's source, read
    // part way by an earlier draw) instead of the one Init opened.
    void UseDataStream(std::shared_ptr<Filters::Filter> stream) {
        mp_data = std::move(stream);
        mp_second_data.reset();
    }
    uint8_t* GetPixelBuffer() const { return mp_pixels; }
    void SetPixelBuffer(uint8_t* pixels) { mp_pixels = pixels; }
    // Makes a pixel buffer of `bytes` (at most 4 GiB - 16) that the image
    // owns, in place of one from elsewhere. Throws BadAllocException.
    void AllocatePixelBuffer(uint64_t bytes);
    bool OwnsPixelBuffer() const { return !m_own_pixels.Empty(); }
    int GetMinLevel() const { return m_min_level; }
    int GetMaxLevel() const { return m_max_level; }
    void SetLevels(int min_level, int max_level) {
        m_min_level = min_level;
        m_max_level = max_level;
    }
    std::mutex& GetMutex() const { return *mp_mutex; }

private:
    void SetColorFlags(const ImageBase& image);
    void SetMaskFlags(const ImageBase& image);
    // With a soft mask that has /Matte, `samples` inside a filter that
    // undoes their pre-multiplication with the matte colour (8-bit samples
    // of a space other than Indexed, a mask of the image's size); otherwise
    // `samples` themselves.
    std::unique_ptr<Filters::Filter> UndoMatte(const ImageBase& image,
                                               std::unique_ptr<Filters::Filter> samples) const;
    int ComputeSpotCount() const;
    // Bits per sample at a level: 1 for level 0 of a one-bit image, else 8.
    int LevelBits(int level) const;
    // Rows of the level that hold the stored rows.
    uint64_t StoredLevelRows(int level) const;

    ColorSpace m_cs;
    int m_cs_type = 0;
    uint8_t* mp_pixels = nullptr;
    SDF::Obj* mp_source = nullptr;
    std::string m_decode_error;
    bool m_drawn_in_part = false;
    bool m_read_failed = false;
    int m_cs_components = 0;
    int m_device_channels = 0;
    int m_spot_count = 0;
    int m_bits = 0;
    uint32_t m_width = 0;
    uint32_t m_height = 0;
    int m_flags = 0;
    int m_output_components = 0;
    SDF::Obj* mp_decode = nullptr;
    SDF::Obj* mp_color_key = nullptr;
    std::shared_ptr<Filters::Filter> mp_data;
    std::shared_ptr<Filters::Filter> mp_second_data;
    int m_min_level = 0;
    int m_max_level = 0;
    uint32_t m_stored_first = 0;
    uint32_t m_stored_end = UINT32_MAX;
    uint64_t m_rows_decoded = 0;
    uint64_t m_rows_passed = 0;
    std::shared_ptr<std::mutex> mp_mutex;
    Common::AlignedBuffer m_own_pixels;
};

} // namespace PDF
} // namespace vqz
