// The slice renderer of the last low-memory fallback: down-samples a
// one-channel image drawn without rotation or skew by summing weighted
// source bytes into one destination row at a time, so only one device row
// (and no level pyramid) is held.
//
// Each source row lands in the device row that holds its centre; the open
// row is written out when a source row lands in another device row, and at
// the end of the image. Sums are normalised by the weights that actually
// fell into each destination byte, so partial rows and columns at the
// image's border keep their level.
#pragma once

#include <cstdint>
#include <memory>

#include "Common/AlignedArray.h"
#include "Common/AlignedBuffer.h"
#include "Common/Matrix2D.h"
#include "PDF/Image/ImageSliceRenderer.h"
#include "PDF/Image/ScaleMap.h"

namespace vqz {
namespace PDF {

class RenderState;

namespace ImageSliceRenderers {

class AccumulationRenderer : public ImageSliceRenderer {
public:
    // Device rectangle in whole pixels.
    struct DeviceRect {
        int32_t x0 = 0;
        int32_t y0 = 0;
        int32_t w = 0;
        int32_t h = 0;
    };

    // Into a plain one-byte-per-pixel bitmap (rows, width, channels, stride,
    // data of the view).
    AccumulationRenderer(const Common::Matrix2D& matrix, int32_t width, int32_t height, const DeviceRect& rect,
                         const parallel_pipeline::ImageSliceLevel& target);
    // Through a copy of the render state (grey rows go out as opaque pixels).
    AccumulationRenderer(const Common::Matrix2D& matrix, int32_t width, int32_t height, const DeviceRect& rect,
                         const RenderState& state);
    AccumulationRenderer(const AccumulationRenderer& other);
    AccumulationRenderer& operator=(const AccumulationRenderer& other);
    ~AccumulationRenderer() override;

    void Reset() override;
    void Prepare() override;
    bool Render(const parallel_pipeline::ImageSliceJob& job, const SliceQuad& quad,
                const SliceEdgeCodes& edges) override;

    // Writes the open destination row, if any.
    void Flush();
    int32_t GetMapLevel() const { return m_map_level; }
    uint32_t GetMapBuilds() const { return m_map_builds; }

private:
    void BuildMaps(int32_t level);
    void FlushRow(int32_t row);

    AxisMap m_x_axis;
    AxisMap m_y_axis;
    int32_t m_width = 0;
    int32_t m_height = 0;
    DeviceRect m_rect;
    int32_t m_current_row = -1;
    int32_t m_map_level = 0;
    uint32_t m_map_builds = 0;
    Common::AlignedArray<uint32_t> m_sums;     // weighted sums per destination byte
    Common::AlignedArray<uint32_t> m_weights;  // weights per destination column
    Common::AlignedBuffer m_out;
    Common::AlignedArray<uint32_t> m_x_index;
    Common::AlignedArray<uint32_t> m_x_weight;
    Common::AlignedArray<uint32_t> m_y_index;
    Common::AlignedArray<uint32_t> m_y_weight;
    std::unique_ptr<RenderState> mp_state;
    parallel_pipeline::ImageSliceLevel m_target;
};

} // namespace ImageSliceRenderers
} // namespace PDF
} // namespace vqz
