// Row renderers over the renderer's pixel format, for the shape loops of
// ScanlineBoolean.h: solid colour or span generator, anti-aliased (per-pixel
// coverage) or aliased (every covered pixel at full coverage).
//
// BaseRen is the library's renderer_base (one clip box) or renderer_mclip
// (several boxes) over PixFmt; both clip the spans to their boxes.
#pragma once

#include "PDF/Render/PDFAGG/DeviceColor.h"
#include "PDF/Render/PDFAGG/MallocatorVector.h"

#include <cstdlib>

namespace vqz {
namespace PDF {

// Calls f(span, y) for every span of a row (a row holds at least one span).
template <class Scanline, class F>
inline void ForEachSpan(const Scanline& sl, F&& f)
{
    const int y = sl.y();
    unsigned n = sl.num_spans();
    auto span = sl.begin();
    for (;;) {
        f(*span, y);
        if (--n == 0)
            break;
        ++span;
    }
}

template <class BaseRen, bool AntiAliased>
class SolidRenderer {
public:
    SolidRenderer(BaseRen& ren, const DeviceColor& color) : m_ren(ren), m_color(color) {}

    void prepare() {}

    template <class Scanline>
    void render(const Scanline& sl)
    {
        ForEachSpan(sl, [this](const auto& span, int y) {
            const int x = span.x;
            if constexpr (AntiAliased) {
                if (span.len > 0)
                    m_ren.blend_solid_hspan(x, y, static_cast<unsigned>(span.len), m_color, span.covers);
                else
                    m_ren.blend_hline(x, y, static_cast<unsigned>(x - span.len - 1), m_color, *(span.covers));
            } else {
                const int len = std::abs(static_cast<int>(span.len));
                m_ren.blend_hline(x, y, static_cast<unsigned>(x + len - 1), m_color, 255);
            }
        });
    }

private:
    BaseRen& m_ren;
    DeviceColor m_color;
};

// SpanGen: prepare() and generate(DeviceColor* span, int x, int y, unsigned len).
template <class BaseRen, class SpanGen, bool AntiAliased>
class SpanRenderer {
public:
    SpanRenderer(BaseRen& ren, SpanGen& gen) : m_ren(ren), m_gen(gen) {}

    void prepare() { m_gen.prepare(); }

    template <class Scanline>
    void render(const Scanline& sl)
    {
        ForEachSpan(sl, [this](const auto& span, int y) {
            const int x = span.x;
            const unsigned len = static_cast<unsigned>(std::abs(static_cast<int>(span.len)));
            if (m_colors.size() < len)  // grows in steps of 256 records, reused across rows
                m_colors.resize((static_cast<size_t>(len) + 255) & ~static_cast<size_t>(255));
            m_gen.generate(m_colors.data(), x, y, len);
            if constexpr (AntiAliased)
                m_ren.blend_color_hspan(x, y, len, m_colors.data(), span.len < 0 ? nullptr : span.covers,
                                        *(span.covers));
            else
                m_ren.blend_color_hspan(x, y, len, m_colors.data(), nullptr, 255);
        });
    }

private:
    BaseRen& m_ren;
    SpanGen& m_gen;
    MVector<DeviceColor> m_colors;
};

} // namespace PDF
} // namespace vqz
