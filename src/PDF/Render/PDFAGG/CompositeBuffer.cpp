/*
 * Lays one pixel buffer, premultiplied BGRA or five-component ink values with alpha, over a
 * destination of four, two or five components, or copies it converted. CompositeBuffer checks
 * sizes and strides, then picks one walk per pair of formats; a Loop carries rows, background and
 * plates through it, and a ModelConverter turns RGB into CMYK and back. Where the destination
 * already has alpha, the result is built on the request's background and not on the stored colour,
 * of which only the alpha is read. DemultiplyBuffer is a separate pass over a finished buffer.
 */
#include "PDF/Render/PDFAGG/CompositeBuffer.h"

#include <algorithm>
#include <cstring>
#include <mutex>

#include "CMS/CMSBase.h"
#include "CMS/ColorTransform.h"
#include "PDF/Color/ColorSpace.h"
#include "PDF/Resource.h"
#include "PDF/Resources.h"

namespace vqz {
namespace PDF {

// The pattern repeats after 14 pixels, in squares of 7. The remainder of a negative t is negative
// in C++, so -1 is moved to 13: (0,0) gives 204 and (-1,0) gives 253.
uint8_t CheckerboardLevel(int32_t x, int32_t y) {
    auto rem = [](int32_t t) {
        int32_t r = t % 14;
        return r < 0 ? r + 14 : r;
    };
    return (rem(x) < 7) == (rem(y) < 7) ? 204 : 253;
}

namespace {

uint8_t ClampByte(int32_t v) { return static_cast<uint8_t>(std::clamp(v, 0, 255)); }

// channel * 255 / alpha, kept within a byte (a channel above its alpha, which
// a composite over a partly covered destination can give, saturates).
uint8_t Divide(uint32_t channel, uint32_t alpha) {
    // Alpha must not be zero, which the callers rule out beforehand. 64 at alpha 128 gives 127.
    return static_cast<uint8_t>(std::min<uint32_t>(255, channel * 255 / alpha));
}

// RGB <-> CMYK for single pixels: the colour-management engine's default
// transform when there is an engine (its lock held for the whole composite),
// else the device spaces' own conversions. Each transform is fetched on its
// first use, so that a composite that needs one direction never makes the
// other.
class ModelConverter {
public:
    ModelConverter() {
        if ((mp_cms = Resource::GetCMS()) != nullptr)
            m_lock = Resource::LockResources();
    }

    void RGBToCMYK(const uint8_t rgb[3], uint8_t cmyk[4]) {
        if (CMS::ColorTransform* t = Transform(mp_rgb2cmyk, m_rgb2cmyk_asked, &CMS::CMSBase::GetRGB2CMYKTransform))
            t->TransformRow(rgb, 3, cmyk);
        else
            RGBSpace().Convert2CMYK(rgb, 3, cmyk);
    }

    void CMYKToRGB(const uint8_t cmyk[4], uint8_t rgb[3]) {
        if (CMS::ColorTransform* t = Transform(mp_cmyk2rgb, m_cmyk2rgb_asked, &CMS::CMSBase::GetCMYK2RGBTransform))
            t->TransformRow(cmyk, 4, rgb);
        else
            CMYKSpace().Convert2RGB(cmyk, 4, rgb);
    }

private:
    const ColorSpace& RGBSpace() {
        if (!m_rgb_made) {
            m_rgb = ColorSpace::CreateDeviceRGB();
            m_rgb_made = true;
        }
        return m_rgb;
    }
    const ColorSpace& CMYKSpace() {
        if (!m_cmyk_made) {
            m_cmyk = ColorSpace::CreateDeviceCMYK();
            m_cmyk_made = true;
        }
        return m_cmyk;
    }

    // The engine's transform through `get`, asked for once.
    CMS::ColorTransform* Transform(CMS::ColorTransform*& slot, bool& asked,
                                   CMS::ColorTransform* (CMS::CMSBase::*get)()) {
        // The flag is set even when the engine gives null, so it is not asked again for the next
        // pixel and the device space serves instead.
        if (!asked && mp_cms != nullptr)
            slot = (mp_cms->*get)();
        asked = true;
        return slot;
    }

    CMS::CMSBase* mp_cms = nullptr;
    std::unique_lock<Resource::ResourcesMutex> m_lock;
    CMS::ColorTransform* mp_cmyk2rgb = nullptr;
    CMS::ColorTransform* mp_rgb2cmyk = nullptr;
    bool m_cmyk2rgb_asked = false;
    bool m_rgb2cmyk_asked = false;
    ColorSpace m_rgb, m_cmyk;
    bool m_rgb_made = false, m_cmyk_made = false;
};

// What every loop shares: row addressing, the background and the plates.
struct Loop {
    const CompositeRequest& r;
    int64_t dst_stride;
    uint8_t* dst_first;
    size_t src_stride;
    uint8_t bg[4];        // premultiplied background: red, green, blue, alpha
    bool plates = false;  // plate tables ready

    Loop(const CompositeRequest& req, int64_t stride) : r(req), dst_stride(stride) {
        // dst is the lowest address in either direction. With height 3 and stride -100, row 0
        // starts at dst + 200 and row 2 at dst.
        dst_first = stride < 0 ? r.dst - static_cast<int64_t>(r.dst_height - 1) * stride : r.dst;
        // Own rows are padded to a multiple of 4 bytes: 3 pixels of 5 components take 15 bytes and
        // step by 16.
        src_stride = (static_cast<size_t>(r.src_width) * r.src_comps + 3) / 4 * 4;
        std::memcpy(bg, r.background, 4);
        // Premultiplied once here, so that the pixel loops can add the background without looking
        // at its alpha.
        if (r.background_mode == e_background_color && bg[3] < 255)
            for (int k = 0; k < 3; ++k)
                bg[k] = Mul255(bg[k], bg[3]);
    }

    uint8_t* DstRow(int32_t j) const { return dst_first + static_cast<int64_t>(j) * dst_stride; }
    const uint8_t* SrcRow(int32_t j) const { return r.src + static_cast<size_t>(j) * src_stride; }

    bool Interrupted() const {
        // Either flag may be absent. Relaxed order is enough because the flag only asks for a stop
        // and no other data is read on the strength of it.
        return (r.lock_wanted && r.lock_wanted->load(std::memory_order_relaxed)) ||
               (r.cancel && *r.cancel);
    }

    // The background level of channel k (red 0, green 1, blue 2) at (i, j).
    uint8_t Background(int k, int32_t i, int32_t j) const {
        switch (r.background_mode) {
        case e_background_color:
            return bg[k];
        case e_background_checkerboard:
            return CheckerboardLevel(i - r.checker_x, j - r.checker_y);
        default:
            return 255;
        }
    }

    void PreparePlates(int32_t mode) {
        // Stays false without plates or when PreparePlateTables refuses, and the pixel loops then
        // leave the plates out.
        plates = r.plates && r.plates->PreparePlateTables(mode);
    }

    // Multiplies red, green, blue by the plates' colour of the pixel.
    void ApplyRGBPlates(uint8_t rgb[3], int32_t i, int32_t j, uint8_t alpha) const {
        if (!plates)
            return;
        uint8_t p[5] = {255, 255, 255, 255, 255};
        if (r.plates->ComposePlatesPixel(p, Index(i, j), alpha))
            for (int k = 0; k < 3; ++k)
                rgb[k] = Mul255(rgb[k], p[k]);
    }

    size_t Index(int32_t i, int32_t j) const {
        // Plate pixels are counted without the row padding that SrcRow steps over: width 10,
        // column 3, row 2 is 23.
        return static_cast<size_t>(j) * static_cast<size_t>(r.src_width) + static_cast<size_t>(i);
    }
};

// Composites an own BGRA pixel in RGB: the result colour as red, green, blue.
void CompositeRGB(const Loop& l, const uint8_t* s, uint8_t v, int32_t i, int32_t j,
                  uint8_t rgb[3]) {
    const uint8_t a = s[3];
    const uint8_t src[3] = {s[2], s[1], s[0]};
    // Over a destination of alpha 0 the premultiplied source colour passes as it is. Otherwise the
    // background fills what the alpha leaves: 100 at alpha 128 over white gives 100 + 127 = 227.
    // The size of v does not matter beyond that choice.
    for (int k = 0; k < 3; ++k)
        rgb[k] = v == 0 ? src[k]
                        : static_cast<uint8_t>(
                              std::min(255, src[k] + Mul255(l.Background(k, i, j), 255 - a)));
    l.ApplyRGBPlates(rgb, i, j, a);
}

// The weights 29, 150 and 76 add up to 255, so white stays white; each product is rounded by
// itself, hence the limit.
uint8_t Gray(const uint8_t rgb[3]) {
    return static_cast<uint8_t>(
        std::min(255, Mul255(rgb[2], 29) + Mul255(rgb[1], 150) + Mul255(rgb[0], 76)));
}

// Walks the destination rows and, per row, the pixels: f(d, s, i, j) with the
// destination pixel d and the own pixel s at column i, row j. An interruptible
// walk stops before a row once a lock is wanted or the work is cancelled.
template <int DstComps, int SrcComps, bool Interruptible = true, class F>
void ForEachPixel(const Loop& l, F&& f) {
    const CompositeRequest& r = l.r;
    for (int32_t j = 0; j < r.dst_height; ++j) {
        // Tested once per row, so a stopped walk leaves whole rows done and the rest untouched;
        // the function that started it still returns true.
        if (Interruptible && l.Interrupted())
            break;
        uint8_t* d = l.DstRow(j);
        const uint8_t* s = l.SrcRow(j);
        for (int32_t i = 0; i < r.dst_width; ++i, d += DstComps, s += SrcComps)
            f(d, s, i, j);
    }
}

// Stores red, green, blue and alpha as a BGRA pixel, demultiplied on request.
void StoreBGRA(uint8_t* d, const uint8_t rgb[3], uint8_t alpha, bool demultiply) {
    d[0] = rgb[2];
    d[1] = rgb[1];
    d[2] = rgb[0];
    d[3] = alpha;
    // Alpha 0 cannot be divided by, and at 255 the division would change nothing.
    if (demultiply && alpha > 0 && alpha < 255)
        for (int k = 0; k < 3; ++k)
            d[k] = Divide(d[k], alpha);
}

// Stores red, green, blue and alpha as a grey-alpha pixel, demultiplied on request.
void StoreGray(uint8_t* d, const uint8_t rgb[3], uint8_t alpha, bool demultiply) {
    d[0] = Gray(rgb);
    d[1] = alpha;
    if (demultiply && alpha > 0 && alpha < 255)
        d[0] = Divide(d[0], alpha);
}

bool BGRAToBGRA(Loop& l) {
    const CompositeRequest& r = l.r;
    if (!r.composite) {
        const size_t row = static_cast<size_t>(r.dst_width) * 4;
        for (int32_t j = 0; j < r.dst_height; ++j)
            std::memcpy(l.DstRow(j), l.SrcRow(j), row);
        return true;
    }
    l.PreparePlates(3);
    ForEachPixel<4, 4, false>(l, [&](uint8_t* d, const uint8_t* s, int32_t i, int32_t j) {
        const uint8_t a = s[3];
        // A transparent own pixel leaves the destination as it was, its alpha included.
        if (a == 0)
            return;
        const uint8_t v = d[3];
        uint8_t rgb[3];
        CompositeRGB(l, s, v, i, j, rgb);
        StoreBGRA(d, rgb, UnionAlpha(a, v), r.demultiply);
    });
    return true;
}

bool BGRAToGray(Loop& l) {
    const CompositeRequest& r = l.r;
    // Grey output is written only when compositing; a plain request succeeds and leaves the
    // destination alone.
    if (!r.composite)
        return true;
    l.PreparePlates(3);
    ForEachPixel<2, 4>(l, [&](uint8_t* d, const uint8_t* s, int32_t i, int32_t j) {
        const uint8_t a = s[3];
        if (a == 0)
            return;
        const uint8_t v = d[1];
        uint8_t rgb[3];
        CompositeRGB(l, s, v, i, j, rgb);
        StoreGray(d, rgb, UnionAlpha(a, v), r.demultiply);
    });
    return true;
}

// Raises every ink to the floor that the alpha leaves (255 - alpha).
void FloorInks(uint8_t* inks, uint8_t alpha) {
    // Keeps 255 - ink at or below alpha, as a premultiplied value must be. At alpha 200, inks
    // below 55 become 55.
    for (int k = 0; k < 4; ++k)
        inks[k] = std::max<uint8_t>(inks[k], static_cast<uint8_t>(255 - alpha));
}

// The demultiplied ink: 255 - (255 - ink) * 255 / alpha.
uint8_t DemultiplyInk(uint8_t ink, uint8_t alpha) {
    // Ink 191 at alpha 128: 255 - 191 = 64, which divides to 127, giving 128. An ink at the floor
    // of 127 comes out as 0.
    return static_cast<uint8_t>(255 - Divide(255 - ink, alpha));
}

bool BGRAToCMYKA(Loop& l, ModelConverter& conv) {
    const CompositeRequest& r = l.r;
    l.PreparePlates(3);
    ForEachPixel<5, 4>(l, [&](uint8_t* d, const uint8_t* s, int32_t i, int32_t j) {
        const uint8_t a = s[3];
        if (!r.composite) {
            if (a == 0) {
                std::memset(d, 0, 5);
                return;
            }
            uint8_t rgb[3] = {s[2], s[1], s[0]};
            l.ApplyRGBPlates(rgb, i, j, a);
            conv.RGBToCMYK(rgb, d);
            // The floor has to come before the complement: it acts on inks, and the working values
            // 255 - ink are then at most alpha.
            FloorInks(d, a);
            if (r.working_format)
                for (int k = 0; k < 4; ++k)
                    d[k] = static_cast<uint8_t>(255 - d[k]);
            d[4] = a;
            if (r.demultiply && a < 255)
                for (int k = 0; k < 4; ++k)
                    d[k] = r.working_format ? Divide(d[k], a) : DemultiplyInk(d[k], a);
            return;
        }
        if (a == 0)
            return;
        const uint8_t v = d[4];
        uint8_t rgb[3];
        CompositeRGB(l, s, v, i, j, rgb);
        // The destination's inks are overwritten here; only its alpha, read above, enters the
        // result.
        conv.RGBToCMYK(rgb, d);
        const uint8_t alpha = UnionAlpha(a, v);
        // The floor uses the union alpha, since that is the alpha stored with the inks and used to
        // divide them.
        FloorInks(d, alpha);
        d[4] = alpha;
        if (r.demultiply && alpha < 255)
            for (int k = 0; k < 4; ++k)
                d[k] = DemultiplyInk(d[k], alpha);
    });
    return true;
}

// The CMYK background complements (255 - ink) of the premultiplied background
// colour, for background mode 1.
void BackgroundComplements(const Loop& l, ModelConverter& conv, uint8_t comp[4]) {
    // Complements add like light, so CompositeInks can scale them by what the alpha leaves and add
    // them to the working values.
    const uint8_t rgb[3] = {l.bg[0], l.bg[1], l.bg[2]};
    uint8_t cmyk[4];
    conv.RGBToCMYK(rgb, cmyk);
    for (int k = 0; k < 4; ++k)
        comp[k] = static_cast<uint8_t>(255 - cmyk[k]);
}

// The four inks of an own CMYKA pixel (working values w, alpha a) laid over
// the background; over a destination of alpha 0 the unpremultiplied inks.
void CompositeInks(const Loop& l, const uint8_t* w, uint8_t a, uint8_t v, const uint8_t comp[4],
                   int32_t i, int32_t j, uint8_t inks[4]) {
    // a must not be 0 here; the callers return earlier for such pixels. 64 at alpha 128 becomes
    // 127, so the ink is 128.
    if (v == 0) {
        for (int k = 0; k < 4; ++k)
            inks[k] = a == 255 ? static_cast<uint8_t>(255 - w[k])
                               : static_cast<uint8_t>(255 - std::min<uint32_t>(255, w[k] * 255u / a));
        return;
    }
    switch (l.r.background_mode) {
    // The complement of the result is w plus the background's share, so the ink is 255 minus both.
    case e_background_color:
        for (int k = 0; k < 4; ++k)
            inks[k] = ClampByte(255 - Mul255(comp[k], 255 - a) - w[k]);
        break;
    case e_background_checkerboard: {
        const uint8_t level = CheckerboardLevel(i - l.r.checker_x, j - l.r.checker_y);
        for (int k = 0; k < 4; ++k)
            inks[k] = ClampByte(255 - w[k] - Mul255(level, 255 - a));
        break;
    }
    default:
        // White has complement 255, so 255 - w - (255 - a) shortens to a - w: alpha 128 and w 64
        // give ink 64.
        for (int k = 0; k < 4; ++k)
            inks[k] = ClampByte(a - w[k]);
        break;
    }
}

// CMYKA own pixels into red, green, blue (for BGRA and gray destinations).
// `v` is the destination alpha (ignored without the composite flag).
void CMYKPixelToRGB(const Loop& l, ModelConverter& conv, const uint8_t* s, uint8_t v,
                    const uint8_t comp[4], int32_t i, int32_t j, uint8_t rgb[3]) {
    const uint8_t a = s[4];
    uint8_t inks[4];
    // Without compositing v is passed as 0, which selects the unpremultiplied inks, so the
    // transform sees the pixel's full colour.
    CompositeInks(l, s, a, l.r.composite ? v : 0, comp, i, j, inks);
    conv.CMYKToRGB(inks, rgb);
    // Those inks gave a full-strength colour, so it is premultiplied again. Over a destination
    // with alpha the background is already mixed in and no scaling is due.
    if ((!l.r.composite || v == 0) && a < 255)
        for (int k = 0; k < 3; ++k)
            rgb[k] = Mul255(rgb[k], a);
    if (l.r.composite)
        l.ApplyRGBPlates(rgb, i, j, a);
}

bool CMYKAToBGRA(Loop& l, ModelConverter& conv) {
    const CompositeRequest& r = l.r;
    uint8_t comp[4] = {0, 0, 0, 0};
    if (r.background_mode == e_background_color)
        BackgroundComplements(l, conv, comp);
    if (r.composite)
        l.PreparePlates(3);
    ForEachPixel<4, 5>(l, [&](uint8_t* d, const uint8_t* s, int32_t i, int32_t j) {
        const uint8_t a = s[4];
        if (a == 0) {
            // A plain conversion clears transparent pixels, as the destination may hold old data;
            // a composite leaves them alone.
            if (!r.composite)
                std::memset(d, 0, 4);
            return;
        }
        const uint8_t v = d[3];
        uint8_t rgb[3];
        CMYKPixelToRGB(l, conv, s, v, comp, i, j, rgb);
        StoreBGRA(d, rgb, r.composite ? UnionAlpha(a, v) : a, r.demultiply);
    });
    return true;
}

bool CMYKAToGray(Loop& l, ModelConverter& conv) {
    const CompositeRequest& r = l.r;
    if (!r.composite)
        return true;
    uint8_t comp[4] = {0, 0, 0, 0};
    if (r.background_mode == e_background_color)
        BackgroundComplements(l, conv, comp);
    l.PreparePlates(3);
    ForEachPixel<2, 5>(l, [&](uint8_t* d, const uint8_t* s, int32_t i, int32_t j) {
        const uint8_t a = s[4];
        if (a == 0)
            return;
        const uint8_t v = d[1];
        uint8_t rgb[3];
        CMYKPixelToRGB(l, conv, s, v, comp, i, j, rgb);
        StoreGray(d, rgb, UnionAlpha(a, v), r.demultiply);
    });
    return true;
}

bool CMYKAToCMYKA(Loop& l, ModelConverter& conv) {
    const CompositeRequest& r = l.r;
    uint8_t comp[4] = {0, 0, 0, 0};
    if (r.background_mode == e_background_color)
        BackgroundComplements(l, conv, comp);
    l.PreparePlates(4);
    ForEachPixel<5, 5>(l, [&](uint8_t* d, const uint8_t* s, int32_t i, int32_t j) {
        const uint8_t a = s[4];
        if (a == 0) {
            if (!r.composite)
                std::memset(d, 0, 5);
            return;
        }
        uint8_t w[4] = {s[0], s[1], s[2], s[3]};
        if (l.plates) {
            uint8_t p[5] = {0, 0, 0, 0, 255};
            // Plate inks lower the complement: at alpha 255, w 200 and plate ink 50 give 150, so
            // the ink rises from 55 to 105.
            if (r.plates->ComposePlatesPixel(p, l.Index(i, j), a))
                for (int k = 0; k < 4; ++k)
                    w[k] = ClampByte(w[k] + (255 - a) - p[k]);
        }
        if (!r.composite) {
            for (int k = 0; k < 4; ++k)
                d[k] = r.working_format ? w[k] : static_cast<uint8_t>(255 - w[k]);
            d[4] = a;
            return;
        }
        const uint8_t v = d[4];
        // Handled here because CompositeInks would divide by alpha in this case; the inks stored
        // here stay premultiplied beside their alpha.
        if (v == 0) {
            for (int k = 0; k < 4; ++k)
                d[k] = static_cast<uint8_t>(255 - w[k]);
        } else {
            uint8_t inks[4];
            CompositeInks(l, w, a, v, comp, i, j, inks);
            std::memcpy(d, inks, 4);
        }
        d[4] = UnionAlpha(a, v);
    });
    return true;
}

} // namespace

bool CompositeBuffer(const CompositeRequest& r) {
    if (!r.dst || r.dst_width <= 0 || r.dst_height <= 0 || !r.src)
        return false;
    if (r.dst == r.src)
        return false;
    if (r.dst_width != r.src_width || r.dst_height != r.src_height)
        return false;
    const int64_t row_bytes = static_cast<int64_t>(r.dst_width) * r.dst_comps;
    // A stride of 0 means packed rows. A negative one marks bottom-up rows, so its absolute value
    // is what must hold a row.
    const int64_t stride = r.dst_stride == 0 ? row_bytes : r.dst_stride;
    if ((stride < 0 ? -stride : stride) < row_bytes)
        return false;

    Loop loop(r, stride);
    if (r.src_comps == 4) {
        if (r.dst_comps == 4)
            return BGRAToBGRA(loop);
        if (r.dst_comps == 2)
            return BGRAToGray(loop);
        if (r.dst_comps == 5) {
            // Made only on paths that may convert, because its constructor takes the resource lock
            // when there is an engine.
            ModelConverter conv;
            return BGRAToCMYKA(loop, conv);
        }
    } else if (r.src_comps == 5) {
        ModelConverter conv;
        if (r.dst_comps == 4)
            return CMYKAToBGRA(loop, conv);
        if (r.dst_comps == 2)
            return CMYKAToGray(loop, conv);
        if (r.dst_comps == 5)
            return CMYKAToCMYKA(loop, conv);
    }
    return false;
}

void DemultiplyBuffer(uint8_t* buffer, int32_t width, int32_t height, int64_t stride,
                      int32_t comps) {
    if (!buffer || width <= 0 || height <= 0 || (comps != 4 && comps != 5))
        return;
    const int64_t row_bytes = static_cast<int64_t>(width) * comps;
    // The sign can be dropped because pixels are treated one by one and row order does not matter;
    // buffer must be the lowest address.
    int64_t step = stride < 0 ? -stride : stride;
    if (step == 0)
        step = row_bytes;
    if (step < row_bytes)
        return;
    const int colours = comps - 1;
    for (int32_t j = 0; j < height; ++j) {
        uint8_t* p = buffer + static_cast<int64_t>(j) * step;
        for (int32_t i = 0; i < width; ++i, p += comps) {
            const uint8_t alpha = p[colours];
            if (alpha == 0 || alpha == 255)
                continue;
            // Plain division suits premultiplied values; for five components that means
            // complements such as the working form, not the inks that DemultiplyInk takes.
            for (int k = 0; k < colours; ++k)
                p[k] = Divide(p[k], alpha);
        }
    }
}

} // namespace PDF
} // namespace vqz
