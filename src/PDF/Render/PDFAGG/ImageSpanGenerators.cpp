/*
 * Fills runs of device colour records by taking every pixel centre back into a slice of an image
 * and sampling there. A caller first builds the inverse transform, which the interpolator carries;
 * the resampling generators also need prepare() to turn it into a filter reach. Each generate()
 * then starts the interpolator, and for every pixel reads the coordinates, fetches source pixels,
 * writes a record and steps on. Direct sources yield the channels themselves, palette sources
 * yield one byte that is looked up last. Interpolator and source keep their position between
 * calls, so two runs must not use the same objects at once.
 */
#include "PDF/Render/PDFAGG/ImageSpanGenerators.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace vqz {
namespace PDF {

namespace {

// Must equal the interpolator's subpixel_shift, since its coordinates are split into whole pixel
// and fraction with these two constants.
constexpr int kShift = agg::image_subpixel_shift;  // 8
constexpr int kMask = agg::image_subpixel_mask;

// The four bilinear weights of the fractions fx, fy (they sum to 65536).
struct BilinearWeights {
    int w[4];
    BilinearWeights(int fx, int fy)
    {
        // With fx = 64 and fy = 128 the weights are 24576, 8192, 24576 and 8192, which add up to
        // 65536, so a weighted sum of bytes needs only a shift by 16. The order matches the
        // neighbours in BilinearSample::p.
        w[0] = (256 - fx) * (256 - fy);
        w[1] = fx * (256 - fy);
        w[2] = (256 - fx) * fy;
        w[3] = fx * fy;
    }
};

// The pixel under (x, y) and its right, lower and lower-right neighbours,
// after the filter offsets are taken off; fx, fy are the fractions.
struct BilinearSample {
    const uint8_t* p[4];
    int fx;
    int fy;
};

template <class Base>
BilinearSample SampleBilinear(Base& gen, int x, int y)
{
    // The library's default offset is half a pixel, 128. A position of 640 (2.5, the centre of
    // pixel 2) becomes 512: pixel 2 with fraction 0, so a sample on a centre returns that pixel
    // unmixed.
    x -= static_cast<int>(gen.filter_dx_int());
    y -= static_cast<int>(gen.filter_dy_int());
    // The shift rounds down for negative positions too, and the mask below agrees with it: -100
    // gives pixel -1 and fraction 156. Neighbours() then clamps to the edge.
    const int x0 = x >> kShift;
    const int y0 = y >> kShift;
    BilinearSample s;
    gen.source().Neighbours(x0, y0, s.p);
    s.fx = x & kMask;
    s.fy = y & kMask;
    return s;
}

// The resampling footprint loop of the library's affine resampling
// generators: calls add(pixel, weight) for every source pixel under the
// filter, and returns the sum of the weights.
template <class Add>
int ResampleFootprint(ImageSpanResampleBase& gen, int rx, int ry, int rx_inv, int ry_inv, int x, int y, Add&& add)
{
    const agg::image_filter_lut& filter = gen.filter();
    const int diameter = filter.diameter();
    const int filter_scale = diameter << kShift;
    // The reach rx is in 1/256 pixel. For a filter of diameter 2 and a reach of 5 pixels (rx =
    // 1280) the radius is 1280, or 5 pixels, and the row length below is 10 columns.
    const int radius_x = (diameter * rx) >> 1;
    const int radius_y = (diameter * ry) >> 1;
    const int len_x_lr = (diameter * rx + kMask) >> kShift;
    const agg::int16* weights = filter.weight_array();

    x += static_cast<int>(gen.filter_dx_int()) - radius_x;
    y += static_cast<int>(gen.filter_dy_int()) - radius_y;
    // Position in the weight table of the first row, and below of the first column. It advances by
    // the inverse reach per source pixel, so a wider reach stretches the filter: with fraction 64
    // and rx_inv = 51 the columns start at 38 and go on to 89, 140 and so on, ten of them below
    // 512.
    int y_hr = ((kMask - (y & kMask)) * ry_inv) >> kShift;
    const int x_hr0 = ((kMask - (x & kMask)) * rx_inv) >> kShift;
    int total = 0;
    const uint8_t* p = gen.source().span(x >> kShift, y >> kShift, static_cast<unsigned>(len_x_lr));
    for (;;) {
        const int wy = weights[y_hr];
        int x_hr = x_hr0;
        for (;;) {
            // Both weights are scaled by image_filter_scale, so one factor is taken out again with
            // rounding. The sum of these products varies with reach and fraction, which is why
            // callers divide by the returned total.
            const int w = (wy * weights[x_hr] + agg::image_filter_scale / 2) >> agg::image_filter_shift;
            add(p, w);
            total += w;
            x_hr += rx_inv;
            // Tested before the source advances: the table index stays below its end, and no pixel
            // is fetched that gets no weight.
            if (x_hr >= filter_scale)
                break;
            p = gen.source().next_x();
        }
        y_hr += ry_inv;
        if (y_hr >= filter_scale)
            break;
        // Also returns to the first column of the run, matching x_hr, which restarts at x_hr0.
        p = gen.source().next_y();
    }
    return total;
}

// Compares as long before narrowing, so a large sum cannot wrap into the range.
inline int Clamp(long v, int lo, int hi)
{
    return static_cast<int>(v < lo ? lo : (v > hi ? hi : v));
}

} // namespace

bool SliceSourceTransform(const Common::Matrix2D& m, agg::trans_affine& out)
{
    // A determinant of zero means the image has no area on the device and no inverse exists. On
    // any false return the caller must not use `out`, which may already have been written.
    const double det = m.m_a * m.m_d - m.m_b * m.m_c;
    if (!std::isfinite(det) || det == 0)
        return false;
    const double k = 1.0 / det;
    // Inverts scale and shift together: a = 2, d = 4, h = 10, v = 20 without shear gives scales
    // 0.5 and 0.25 and offsets -5 and -5, so device point (10, 20) lands on source (0, 0).
    out = agg::trans_affine(m.m_d * k, -m.m_b * k, -m.m_c * k, m.m_a * k, (m.m_c * m.m_v - m.m_d * m.m_h) * k,
                            (m.m_b * m.m_h - m.m_a * m.m_v) * k);
    // Slice coordinates are kept in 1/256 pixel in ints: a device pixel may
    // span at most 2^20 slice pixels, which mip levels keep far away.
    const double limit = 1048576.0;
    // Written as a negated comparison so that NaN is refused as well.
    for (double c : {out.sx, out.shy, out.shx, out.sy})
        if (!(std::fabs(c) <= limit))
            return false;
    return std::isfinite(out.tx) && std::isfinite(out.ty);
}

// Has to run after the interpolator has its transform and before generate(); until then the reach
// stays at one source pixel per device pixel.
void ImageSpanResampleBase::prepare()
{
    // One device pixel's extent along the source's columns and rows.
    const agg::trans_affine& t = interpolator().transformer();
    double rx = std::sqrt(t.sx * t.sx + t.shx * t.shx);
    double ry = std::sqrt(t.shy * t.shy + t.sy * t.sy);
    // A footprint of more than kMaxReach source pixels is narrowed on both
    // axes: each reach becomes kMaxReach over the other one.
    constexpr double kMaxReach = 20.0;
    if (rx * ry > kMaxReach) {
        // The second division needs the old rx, as rx has just been replaced. A reach of 10 by 4
        // becomes 5 by 2.
        const double old_rx = rx;
        rx = kMaxReach / ry;
        ry = kMaxReach / old_rx;
    }
    // The lower bound keeps magnified images at the filter's natural width. The upper bound also
    // keeps the inverse reach at 13 or more, so the footprint loops always move forward.
    rx = std::clamp(rx, 1.0, kMaxReach);
    ry = std::clamp(ry, 1.0, kMaxReach);
    m_rx = agg::uround(rx * static_cast<double>(agg::image_subpixel_scale));
    m_ry = agg::uround(ry * static_cast<double>(agg::image_subpixel_scale));
    m_rx_inv = agg::uround(static_cast<double>(agg::image_subpixel_scale) / rx);
    m_ry_inv = agg::uround(static_cast<double>(agg::image_subpixel_scale) / ry);
}

// The generators read up to p[n], the byte after the last colorant, so this must cover the longest
// pixel with its alpha.
const uint8_t ImageSpanSource::kZeros[kDeviceColorSize + 1] = {};

ImageSpanSource::ImageSpanSource(const AGGBitmapAccessor<>& view)
    : m_view(view), m_w(view.width), m_h(static_cast<int>(view.rows)), m_bpp(view.channels > 0 ? view.channels : 1),
      m_empty(view.IsEmpty())
{
}

// ---- direct ----------------------------------------------------------------

void SpanImageNNDirect::generate(DeviceColor* span, int x, int y, unsigned len)
{
    interpolator().begin(x + filter_dx_dbl(), y + filter_dy_dbl(), len);
    const int n = m_layout.Colorants();
    const bool alpha = m_layout.alpha;
    // Tested on the layout and not on the count alone: four spot channels are copied as they are,
    // only fixed CMYK is complemented.
    const bool invert = m_layout.spots <= 0 && m_layout.fixed == 4;
    const ImageSpanSource& src = source();
    for (; len; --len, ++span) {
        int sx, sy;
        interpolator().coordinates(&sx, &sy);
        const uint8_t* p = src.Pixel(sx >> kShift, sy >> kShift);
        uint8_t* out = span->c;
        if (invert) {
            for (int i = 0; i < n; ++i)
                out[i] = static_cast<uint8_t>(255 - p[i]);
        } else {
            std::memcpy(out, p, static_cast<size_t>(n));
        }
        out[n] = alpha ? p[n] : 255;
        ++interpolator();
    }
}

// The bilinear loop of one layout: N colorants (0: `n` at run time), values
// mixed as complements when Invert, spot complements given back as values
// (and transparent pixels counted as no ink) when Spots.
template <int N, bool Invert, bool Spots, bool Alpha>
void BilinearRun(ImageSpanFilterBase& gen, DeviceColor* span, unsigned len, int n_run)
{
    // A non-zero N makes the channel count a compile-time constant for the common layouts.
    const int n = N > 0 ? N : n_run;
    for (; len; --len, ++span) {
        int sx, sy;
        gen.interpolator().coordinates(&sx, &sy);
        const BilinearSample s = SampleBilinear(gen, sx, sy);
        const BilinearWeights bw(s.fx, s.fy);
        uint8_t* out = span->c;
        for (int i = 0; i < n; ++i) {
            // Half of 65536, for rounding to nearest. Values 100 and 200 with fx = 64 and fy = 0
            // give 125.
            unsigned acc = 0x8000;
            for (int k = 0; k < 4; ++k) {
                unsigned v = Invert ? 255u - s.p[k][i] : s.p[k][i];
                // A fully transparent pixel adds nothing to the complement sum, whatever its
                // colour bytes hold.
                if (Spots && Alpha && s.p[k][n] == 0)
                    v = 0;
                acc += static_cast<unsigned>(bw.w[k]) * v;
            }
            const unsigned r = acc >> 16;
            out[i] = static_cast<uint8_t>(Spots ? (r ^ 0xFF) : r);
        }
        if (Alpha) {
            unsigned acc = 0x8000;
            for (int k = 0; k < 4; ++k)
                acc += static_cast<unsigned>(bw.w[k]) * s.p[k][n];
            out[n] = static_cast<uint8_t>(acc >> 16);
        } else {
            out[n] = 255;
        }
        ++gen.interpolator();
    }
}

// Turns the run-time alpha flag into a template argument, so the pixel loop does not test it.
template <int N, bool Invert, bool Spots>
void BilinearRun(ImageSpanFilterBase& gen, DeviceColor* span, unsigned len, int n, bool alpha)
{
    if (alpha)
        BilinearRun<N, Invert, Spots, true>(gen, span, len, n);
    else
        BilinearRun<N, Invert, Spots, false>(gen, span, len, n);
}

void SpanImageBilinearDirect::generate(DeviceColor* span, int x, int y, unsigned len)
{
    interpolator().begin(x + filter_dx_dbl(), y + filter_dy_dbl(), len);
    const int n = m_layout.Colorants();
    const bool alpha = m_layout.alpha;
    // Spots come first, so that 1, 3 or 4 spot channels do not fall into the fixed layouts below.
    if (m_layout.spots > 0)
        BilinearRun<0, true, true>(*this, span, len, n, alpha);
    else if (n == 3)
        BilinearRun<3, false, false>(*this, span, len, n, alpha);
    else if (n == 4)
        BilinearRun<4, true, false>(*this, span, len, n, alpha);
    else if (n == 1)
        BilinearRun<1, false, false>(*this, span, len, n, alpha);
    else
        BilinearRun<0, false, false>(*this, span, len, n, alpha);
}

void SpanImageResampleDirect::generate(DeviceColor* span, int x, int y, unsigned len)
{
    interpolator().begin(x + filter_dx_dbl(), y + filter_dy_dbl(), len);
    const int n = m_layout.Colorants();
    const bool alpha = m_layout.alpha;
    const bool spots = m_layout.spots > 0;
    const bool invert = spots || m_layout.fixed == 4;
    // Without this, a transparent pixel with zero ink would add a complement of 255 and brighten
    // the result beyond its alpha.
    const bool skip_transparent = alpha && invert;
    // Holds the colorants and then alpha at index n, so n must be below kDeviceColorSize.
    long acc[kDeviceColorSize];
    for (; len; --len, ++span) {
        int sx, sy;
        interpolator().coordinates(&sx, &sy);
        for (int i = 0; i < n; ++i)
            acc[i] = agg::image_filter_scale / 2;
        acc[n] = spots ? 0 : agg::image_filter_scale / 2;
        const int total = ResampleFootprint(*this, m_rx, m_ry, m_rx_inv, m_ry_inv, sx, sy,
                                            [&](const uint8_t* p, int w) {
                                                if (!(skip_transparent && p[n] == 0)) {
                                                    for (int i = 0; i < n; ++i)
                                                        acc[i] += long{w} * (invert ? 255 - p[i] : p[i]);
                                                }
                                                if (alpha)
                                                    acc[n] += long{w} * p[n];
                                            });
        // Filters may have negative weights, so a zero total is possible and must not be divided
        // by.
        if (total != 0) {
            for (int i = 0; i <= n; ++i)
                acc[i] /= total;
        }
        uint8_t* out = span->c;
        const int a = alpha ? Clamp(acc[n], 0, 255) : 255;
        for (int i = 0; i < n; ++i) {
            // Such weights can also push a sum out of range. Colorants are held to the record's
            // alpha, not just to 255; for spots the limit applies to the complement before it is
            // turned back.
            const int v = Clamp(acc[i], 0, a);
            out[i] = static_cast<uint8_t>(spots ? 255 - v : v);
        }
        out[n] = static_cast<uint8_t>(a);
        ++interpolator();
    }
}

// ---- palette -----------------------------------------------------------------

void WritePaletteRecord(IndexedPaletteCache& cache, uint8_t index, int tint_colorants, DeviceColor& out)
{
    if (cache.IsTint()) {
        // At least one channel, so that the alpha byte does not overwrite the tint. Index 90 with
        // three colorants gives 90, 0, 0, 255.
        const int n = std::clamp(tint_colorants, 1, kMaxColorants);
        std::memset(out.c, 0, static_cast<size_t>(n));
        out.c[0] = index;
        out.c[n] = 255;
        return;
    }
    const uint8_t* e = cache.Lookup(index);
    const int n = cache.GetEntrySize();
    if (n == 4) {
        // An entry of 255, 0, 0, 51 becomes 0, 255, 255, 204, the form that direct CMYK pixels
        // have in a record.
        for (int i = 0; i < 4; ++i)
            out.c[i] = static_cast<uint8_t>(255 - e[i]);
    } else {
        std::memcpy(out.c, e, static_cast<size_t>(n));
    }
    out.c[n] = 255;
}

void SpanImageNNPalette::generate(DeviceColor* span, int x, int y, unsigned len)
{
    interpolator().begin(x + filter_dx_dbl(), y + filter_dy_dbl(), len);
    const ImageSpanSource& src = source();
    for (; len; --len, ++span) {
        int sx, sy;
        interpolator().coordinates(&sx, &sy);
        WritePaletteRecord(m_cache, *src.Pixel(sx >> kShift, sy >> kShift), m_tint_colorants, *span);
        ++interpolator();
    }
}

void SpanImageBilinearPalette::generate(DeviceColor* span, int x, int y, unsigned len)
{
    interpolator().begin(x + filter_dx_dbl(), y + filter_dy_dbl(), len);
    for (; len; --len, ++span) {
        int sx, sy;
        interpolator().coordinates(&sx, &sy);
        const BilinearSample s = SampleBilinear(*this, sx, sy);
        const BilinearWeights bw(s.fx, s.fy);
        // The bytes are mixed first and looked up once: halfway between 10 and 20 the record is
        // that of entry 15, not a mix of two entries' colours.
        unsigned acc = 0x8000;
        for (int k = 0; k < 4; ++k)
            acc += static_cast<unsigned>(bw.w[k]) * s.p[k][0];
        WritePaletteRecord(m_cache, static_cast<uint8_t>(acc >> 16), m_tint_colorants, *span);
        ++interpolator();
    }
}

void SpanImageResamplePalette::generate(DeviceColor* span, int x, int y, unsigned len)
{
    interpolator().begin(x + filter_dx_dbl(), y + filter_dy_dbl(), len);
    for (; len; --len, ++span) {
        int sx, sy;
        interpolator().coordinates(&sx, &sy);
        long acc = agg::image_filter_scale / 2;
        const int total = ResampleFootprint(*this, m_rx, m_ry, m_rx_inv, m_ry_inv, sx, sy,
                                            [&](const uint8_t* p, int w) { acc += long{w} * p[0]; });
        if (total != 0)
            acc /= total;
        // The clamp comes before the cast, as a sum just above 255 would otherwise wrap to a low
        // index.
        WritePaletteRecord(m_cache, static_cast<uint8_t>(Clamp(acc, 0, 255)), m_tint_colorants, *span);
        ++interpolator();
    }
}

} // namespace PDF
} // namespace vqz
