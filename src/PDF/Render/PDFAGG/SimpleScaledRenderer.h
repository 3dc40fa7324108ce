// Slice renderers for images whose device matrix has no rotation or skew
// (b = c = 0, a > 0): every device row of a slice is produced by table
// look-up from precomputed interpolation maps (ScaleMap), blended with SIMD
// row routines, and written to the target whole.
//
// N is the destination pixel size: 4 (blue-green-red-alpha render target), 5
// (CMYK-alpha render target, colorants stored as 255 - ink) or 1 (a plain
// one-byte-per-pixel mask bitmap). Sources: 1, 3 or 4 channels for N = 4;
// 1, 4 or 5 for N = 5; 1 for N = 1.
//
// Map A follows the primary level of the slices, map B the secondary; a map
// is rebuilt only when a slice arrives at another level. Boundary rows
// between slices are drawn by the slice whose edge code there is
// e_edge_draw, never by the one with e_edge_leave.
#pragma once

#include <cstdint>
#include <memory>
#include <type_traits>

#include "Common/Matrix2D.h"
#include "Common/Rect.h"
#include "PDF/Image/ImageSliceRenderer.h"
#include "PDF/Image/ScaleMap.h"

namespace vqz {
namespace PDF {

class PixFmt;
class RenderState;

namespace ImageSliceRenderers {

template <int N, class Dest>
class SimpleScaledRenderer : public ImageSliceRenderer {
public:
    static_assert(N == 1 || N == 4 || N == 5, "destination pixels of 1, 4 or 5 bytes");
    // The destination: the render state (copied) for N = 4, 5; the mask
    // bitmap (rows, width, channels, stride, data) for N = 1.
    using Target = std::conditional_t<N == 1, parallel_pipeline::ImageSliceLevel, RenderState>;

    // `width` x `height` image pixels at level 0, drawn by `matrix` (the unit
    // square to the device); `clip` bounds the device pixels drawn (the
    // image's device box within the target for N = 4, 5; the whole mask
    // bitmap for N = 1). With `grid` (the target is part of a page's grid)
    // source positions are worked out there.
    SimpleScaledRenderer(int32_t width, int32_t height, const Common::Matrix2D& matrix, const Target& target,
                         const Rect& clip, int32_t flags, const ImageOnGrid* grid = nullptr);
    SimpleScaledRenderer(const SimpleScaledRenderer& other);
    SimpleScaledRenderer& operator=(const SimpleScaledRenderer& other);
    ~SimpleScaledRenderer() override;

    // Draws the slice's device rows; false when it covers none.
    bool Render(const parallel_pipeline::ImageSliceJob& job, const SliceQuad& quad,
                const SliceEdgeCodes& edges) override;

    const ScaleMap& GetMapA() const { return m_map_a; }
    const ScaleMap& GetMapB() const { return m_map_b; }
    // Device rows [start, start + count) that Render draws for the quad and
    // edge codes; count < 1 when none.
    void DeviceRows(const SliceQuad& quad, const SliceEdgeCodes& edges, int64_t& start, int64_t& count) const;

private:
    struct RowIterator;

    bool BeginRows(ScaleMap& map, const parallel_pipeline::ImageSliceLevel& level, int64_t start, int64_t count,
                   RowIterator& it) const;
    void ConvertRow(RowIterator& it, bool nearest, int channels) const;
    void ConvertPixels(const uint8_t* src, uint8_t* dst, const ScaleMap& map, bool nearest, int channels) const;
    void WriteRow(const uint8_t* row, uint32_t y, uint32_t count, int channels);
    void RenderRows(const parallel_pipeline::ImageSliceJob& job, int64_t start, int64_t count);

    int32_t m_x_first = 0;
    int32_t m_y_first = 0;
    int32_t m_x_end = 0;
    int32_t m_y_end = 0;
    std::unique_ptr<RenderState> mp_state;  // N = 4, 5
    parallel_pipeline::ImageSliceLevel m_mask;  // N = 1
    ScaleMap m_map_a;
    ScaleMap m_map_b;
};

using ScaledBGRARenderer = SimpleScaledRenderer<4, PixFmt>;
using ScaledCMYKARenderer = SimpleScaledRenderer<5, PixFmt>;
using ScaledMaskRenderer = SimpleScaledRenderer<1, parallel_pipeline::ImageSliceLevel>;

extern template class SimpleScaledRenderer<4, PixFmt>;
extern template class SimpleScaledRenderer<5, PixFmt>;
extern template class SimpleScaledRenderer<1, parallel_pipeline::ImageSliceLevel>;

} // namespace ImageSliceRenderers
} // namespace PDF
} // namespace vqz
