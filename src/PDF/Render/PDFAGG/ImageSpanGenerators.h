// Span generators of the image slice renderers: for a run of device pixels
// they map each pixel centre back into a slice of a converted image (through
// the inverse of the image level's matrix, in 1/256 pixel) and write one
// device colour record per pixel.
//
// Three samplings (nearest, bilinear, resampling filter) over two kinds of
// source:
// - Direct: the slice holds pixels in the device layout: the fixed layouts of
//   1 (grey), 3 (blue-green-red) or 4 (CMYK) channels, or N spot channels, each
//   pixel optionally followed by an alpha byte. CMYK records hold the
//   complements (255 - ink), N-channel records the values themselves.
// - Palette: the slice holds one byte per pixel (a palette index, grey or
//   tint) that an IndexedPaletteCache turns into the device colour.
// SpanGeneratorBlend mixes the output of two generators (two mip levels).
//
// Pixels outside the slice read the nearest edge pixel. Records get their
// alpha in the byte after the last colorant (255 without an alpha byte).
#pragma once

#include "Common/Matrix2D.h"
#include "PDF/Image/IndexedPaletteCache.h"
#include "PDF/Render/PDFAGG/AGGBitmapAccessor.h"
#include "PDF/Render/PDFAGG/AggColor.h"
#include "PDF/Render/PDFAGG/DeviceColor.h"

#include <agg_image_filters.h>
#include <agg_span_image_filter.h>
#include <agg_trans_affine.h>

#include <cmath>
#include <cstdint>
#include <vector>

namespace vqz {
namespace PDF {

// Device pixel to slice pixel, 8 fraction bits. Each pixel's position is
// worked out from the transform of the whole image level on its own, not
// stepped along the span from its start, and the slice's first row is taken
// off as a whole number: a device pixel samples the same place whichever
// span, slice or thread draws it.
class ImageSpanInterpolator {
public:
    using trans_type = agg::trans_affine;
    enum subpixel_scale_e { subpixel_shift = 8, subpixel_scale = 1 << subpixel_shift };

    // `trans`: device to image-level pixels (SliceSourceTransform), copied;
    // `first_row`: the slice's first row within the level.
    explicit ImageSpanInterpolator(const agg::trans_affine& trans, int first_row = 0)
        : m_trans(trans),
          m_row_offset(static_cast<int64_t>(first_row) * static_cast<double>(subpixel_scale)),
          m_scale_x(agg::uround(std::sqrt(trans.sx * trans.sx + trans.shx * trans.shx) *
                                static_cast<double>(subpixel_scale))),
          m_scale_y(agg::uround(std::sqrt(trans.shy * trans.shy + trans.sy * trans.sy) *
                                static_cast<double>(subpixel_scale)))
    {
    }

    const agg::trans_affine& transformer() const { return m_trans; }

    void begin(double x, double y, unsigned)
    {
        m_x = x;
        m_row_x = y * m_trans.shx + m_trans.tx;
        m_row_y = y * m_trans.sy + m_trans.ty;
    }
    void operator++() { m_x += 1.0; }
    // One device pixel's extent along the source's columns and rows, in
    // 1/256 source pixel (the same for every pixel of an affine transform).
    void local_scale(int* x, int* y) const
    {
        *x = m_scale_x;
        *y = m_scale_y;
    }
    void coordinates(int* x, int* y) const
    {
        *x = Fixed(m_x * m_trans.sx + m_row_x, 0);
        *y = Fixed(m_x * m_trans.shy + m_row_y, m_row_offset);
    }

private:
    // v in 1/256 pixel, less `offset`, held within the range of int.
    static int Fixed(double v, int64_t offset)
    {
        constexpr double kLimit = 1073741824.0;  // 2^30
        const double scaled = v * static_cast<double>(subpixel_scale);
        const double clamped = scaled < -kLimit ? -kLimit : (scaled > kLimit ? kLimit : scaled);
        const int64_t fixed = static_cast<int64_t>(clamped < 0 ? clamped - 0.5 : clamped + 0.5) - offset;
        return static_cast<int>(fixed < -kLimitInt ? -kLimitInt : (fixed > kLimitInt ? kLimitInt : fixed));
    }
    static constexpr int64_t kLimitInt = 1073741824;

    agg::trans_affine m_trans;
    int64_t m_row_offset;
    int m_scale_x, m_scale_y;  // local_scale's answers, worked out once
    double m_x = 0, m_row_x = 0, m_row_y = 0;
};

// The device-to-image-level transform of a slice level (the inverse of the
// level's whole-image matrix); false when the matrix cannot be inverted (no
// area, not finite, or a device pixel spanning more than 2^20 level pixels).
// Pair it with the level's first row in ImageSpanInterpolator.
bool SliceSourceTransform(const Common::Matrix2D& image_matrix, agg::trans_affine& out);

// What a direct source pixel holds and what the record gets.
struct ImageSpanLayout {
    int spots = 0;       // > 0: N spot channels (the record holds the values)
    int fixed = 3;       // with no spots: 1, 3 or 4 channels
    bool alpha = false;  // an alpha byte follows the channels

    int Colorants() const { return spots > 0 ? spots : fixed; }
    int SourceBytes() const { return Colorants() + (alpha ? 1 : 0); }
};

// Reads a slice level with edge clamping. Also offers the run reading of the
// library's image accessors (span, next_x, next_y) for the resampling loops.
// An empty view reads zero bytes.
//
// A run may go on past the `len` pixels that span() was told: a resampling
// loop steps through the filter in steps rounded to 1/256 pixel and can take
// a few more columns than its own count says (the library's grey resampler
// up to three at a reach of 20 pixels). Those columns are pixels like any
// other: inside the row the row's own, past its end the edge pixel. The
// direct pointer therefore never leaves the row: what lies beyond it is the
// row's padding or the next row (or, after the last row, bytes that no stage
// writes), and reading it would make the image depend on what the buffer
// held before.
class ImageSpanSource {
public:
    ImageSpanSource() = default;
    explicit ImageSpanSource(const AGGBitmapAccessor<>& view);

    int PixelBytes() const { return m_bpp; }
    const uint8_t* Pixel(int x, int y) const
    {
        if (m_empty)
            return kZeros;
        x = x < 0 ? 0 : (x >= m_w ? m_w - 1 : x);
        y = y < 0 ? 0 : (y >= m_h ? m_h - 1 : y);
        return m_view.PixPtr(x, y);
    }

    // Pixel (x, y) and its right, lower and lower-right neighbours.
    void Neighbours(int x, int y, const uint8_t* p[4]) const
    {
        if (!m_empty && x >= 0 && y >= 0 && x + 1 < m_w && y + 1 < m_h) {
            p[0] = m_view.PixPtr(x, y);
            p[1] = p[0] + m_bpp;
            p[2] = p[0] + m_view.stride;
            p[3] = p[2] + m_bpp;
            return;
        }
        p[0] = Pixel(x, y);
        p[1] = Pixel(x + 1, y);
        p[2] = Pixel(x, y + 1);
        p[3] = Pixel(x + 1, y + 1);
    }

    const uint8_t* span(int x, int y, unsigned len)
    {
        m_x = m_x0 = x;
        m_y = y;
        if (!m_empty && y >= 0 && y < m_h && x >= 0 && int64_t{x} + len <= m_w)
            return m_ptr = m_view.PixPtr(x, y);
        m_ptr = nullptr;
        return Pixel(m_x, m_y);
    }
    const uint8_t* next_x()
    {
        ++m_x;
        if (m_ptr && m_x < m_w)
            return m_ptr += m_bpp;
        return Pixel(m_x, m_y);
    }
    const uint8_t* next_y()
    {
        ++m_y;
        m_x = m_x0;
        if (m_ptr && m_y >= 0 && m_y < m_h)
            return m_ptr = m_view.PixPtr(m_x, m_y);
        m_ptr = nullptr;
        return Pixel(m_x, m_y);
    }

private:
    static const uint8_t kZeros[kDeviceColorSize + 1];

    AGGBitmapAccessor<> m_view;
    int m_w = 0;
    int m_h = 0;
    int m_bpp = 1;
    bool m_empty = true;
    int m_x = 0, m_x0 = 0, m_y = 0;
    const uint8_t* m_ptr = nullptr;
};

// The same reading for the library's grey resampler over one-byte pixels
// (mask levels), which takes the colour type from its source.
class ImageSpanGraySource : public ImageSpanSource {
public:
    using color_type = agg::gray8;
    using ImageSpanSource::ImageSpanSource;
};

using ImageSpanFilterBase = agg::span_image_filter<ImageSpanSource, ImageSpanInterpolator>;

// The base of the resampling generators: the filter's reach along each source
// axis follows the size of one device pixel in source pixels (at least 1,
// at most 20, and at most 20 in area), worked out by prepare().
class ImageSpanResampleBase : public ImageSpanFilterBase {
public:
    ImageSpanResampleBase(ImageSpanSource& src, ImageSpanInterpolator& inter, agg::image_filter_lut& filter)
        : ImageSpanFilterBase(src, inter, &filter)
    {
    }
    void prepare();

protected:
    int m_rx = agg::image_subpixel_scale;
    int m_ry = agg::image_subpixel_scale;
    int m_rx_inv = agg::image_subpixel_scale;
    int m_ry_inv = agg::image_subpixel_scale;
};

// ---- direct sources -------------------------------------------------------

class SpanImageNNDirect : public ImageSpanFilterBase {
public:
    using color_type = DeviceColor;
    SpanImageNNDirect(ImageSpanSource& src, ImageSpanInterpolator& inter, const ImageSpanLayout& layout)
        : ImageSpanFilterBase(src, inter, nullptr), m_layout(layout)
    {
    }
    void generate(DeviceColor* span, int x, int y, unsigned len);

private:
    ImageSpanLayout m_layout;
};

class SpanImageBilinearDirect : public ImageSpanFilterBase {
public:
    using color_type = DeviceColor;
    SpanImageBilinearDirect(ImageSpanSource& src, ImageSpanInterpolator& inter, const ImageSpanLayout& layout)
        : ImageSpanFilterBase(src, inter, nullptr), m_layout(layout)
    {
    }
    void generate(DeviceColor* span, int x, int y, unsigned len);

private:
    ImageSpanLayout m_layout;
};

// prepare() derives the filter scales from the interpolator's matrix (scale
// limit and blur as set on the generator).
class SpanImageResampleDirect : public ImageSpanResampleBase {
public:
    using color_type = DeviceColor;
    SpanImageResampleDirect(ImageSpanSource& src, ImageSpanInterpolator& inter, agg::image_filter_lut& filter,
                            const ImageSpanLayout& layout)
        : ImageSpanResampleBase(src, inter, filter), m_layout(layout)
    {
    }
    void generate(DeviceColor* span, int x, int y, unsigned len);

private:
    ImageSpanLayout m_layout;
};

// ---- palette sources --------------------------------------------------------

// The record of one sampled byte: the cache's entry (CMYK entries as
// complements) with alpha 255 after it; with the tint flag the byte itself as
// channel 0 and alpha 255 after `tint_colorants` channels.
void WritePaletteRecord(IndexedPaletteCache& cache, uint8_t index, int tint_colorants, DeviceColor& out);

class SpanImageNNPalette : public ImageSpanFilterBase {
public:
    using color_type = DeviceColor;
    SpanImageNNPalette(ImageSpanSource& src, ImageSpanInterpolator& inter, IndexedPaletteCache& cache,
                       int tint_colorants = 1)
        : ImageSpanFilterBase(src, inter, nullptr), m_cache(cache), m_tint_colorants(tint_colorants)
    {
    }
    void generate(DeviceColor* span, int x, int y, unsigned len);

private:
    IndexedPaletteCache& m_cache;
    int m_tint_colorants;
};

class SpanImageBilinearPalette : public ImageSpanFilterBase {
public:
    using color_type = DeviceColor;
    SpanImageBilinearPalette(ImageSpanSource& src, ImageSpanInterpolator& inter, IndexedPaletteCache& cache,
                             int tint_colorants = 1)
        : ImageSpanFilterBase(src, inter, nullptr), m_cache(cache), m_tint_colorants(tint_colorants)
    {
    }
    void generate(DeviceColor* span, int x, int y, unsigned len);

private:
    IndexedPaletteCache& m_cache;
    int m_tint_colorants;
};

class SpanImageResamplePalette : public ImageSpanResampleBase {
public:
    using color_type = DeviceColor;
    SpanImageResamplePalette(ImageSpanSource& src, ImageSpanInterpolator& inter, agg::image_filter_lut& filter,
                             IndexedPaletteCache& cache, int tint_colorants = 1)
        : ImageSpanResampleBase(src, inter, filter), m_cache(cache), m_tint_colorants(tint_colorants)
    {
    }
    void generate(DeviceColor* span, int x, int y, unsigned len);

private:
    IndexedPaletteCache& m_cache;
    int m_tint_colorants;
};

// ---- blend of two generators ------------------------------------------------

namespace ImageSpanDetail {
inline uint8_t* Bytes(DeviceColor& c)
{
    return c.c;
}
inline uint8_t* Bytes(agg::gray8& c)
{
    static_assert(sizeof(agg::gray8) == 2, "a grey colour is value and alpha");
    return reinterpret_cast<uint8_t*>(&c);
}
} // namespace ImageSpanDetail

// Both generators fill a buffer for the same run; the first `bytes` bytes of
// every colour become b + (((a - b) w + ((a - b) w >> 8)) >> 8), a from the
// first generator, b from the second, w in 0..255 the weight of the first.
template <class Gen1, class Gen2>
class SpanGeneratorBlend {
public:
    using color_type = typename Gen1::color_type;

    SpanGeneratorBlend(Gen1& first, Gen2& second, int bytes, int weight)
        : m_first(first), m_second(second), m_bytes(bytes < 0 ? 0 : (bytes > kMaxBytes ? kMaxBytes : bytes)),
          m_weight(weight < 0 ? 0 : (weight > 255 ? 255 : weight))
    {
    }

    void prepare()
    {
        m_first.prepare();
        m_second.prepare();
    }

    void generate(color_type* span, int x, int y, unsigned len)
    {
        if (m_other.size() < len)
            m_other.resize(len);
        m_first.generate(span, x, y, len);
        m_second.generate(m_other.data(), x, y, len);
        const int w = m_weight;
        for (unsigned i = 0; i < len; ++i) {
            uint8_t* a = ImageSpanDetail::Bytes(span[i]);
            const uint8_t* b = ImageSpanDetail::Bytes(m_other[i]);
            for (int j = 0; j < m_bytes; ++j) {
                const int d = (int{a[j]} - int{b[j]}) * w;
                a[j] = static_cast<uint8_t>(b[j] + ((d + (d >> 8)) >> 8));
            }
        }
    }

private:
    static constexpr int kMaxBytes = static_cast<int>(sizeof(color_type));

    Gen1& m_first;
    Gen2& m_second;
    int m_bytes;
    int m_weight;
    std::vector<color_type> m_other;
};

} // namespace PDF
} // namespace vqz
