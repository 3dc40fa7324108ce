// The slice renderer of the last low-memory fallback: down-samples a
// one-channel image drawn without rotation or skew by summing weighted
// source bytes into one destination row at a time, so only one device row
// (and no level pyramid) is held. Slices must arrive in order (the fallback
// runs one token).
//
// Each source row lands in the device row that holds its centre; the open
// row is written out when a source row lands in another device row, and
// after the image's last row. Device rows that no source row lands in (a
// magnified image) take the nearer of the rows around them. Sums are
// normalised by the weights that actually fell into each destination pixel,
// so every output is an average of its source bytes.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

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
    void Init(const Common::Matrix2D& matrix);
    void BuildMap(int32_t level);
    // Writes the open row into the device rows not written yet up to
    // half-way to `next`, or to the image's edge when `next` is -1.
    void FlushRow(int32_t next);
    void WriteRow(int32_t row);
    int32_t DeviceRowOf(uint32_t source_row, int32_t level) const;

    AxisMap m_x_axis;
    double m_y_top = 0;    // device y of the image's first-row edge
    double m_y_scale = 0;  // device rows per source row at level 0 (signed)
    int32_t m_width = 0;
    int32_t m_height = 0;
    DeviceRect m_rect;
    int32_t m_current_row = -1;   // the open destination row, -1 when none
    int32_t m_last_written = -1;  // the last destination row written, -1 when none
    int64_t m_next_source_row = 0;  // source rows below it were summed already
    int32_t m_map_level = -1;
    uint32_t m_map_builds = 0;
    std::vector<uint64_t> m_sums;     // weighted sums per destination pixel
    std::vector<uint64_t> m_weights;  // x weights per destination pixel
    Common::AlignedBuffer m_out;      // the output row (values: pixels x channels)
    Common::AlignedArray<uint32_t> m_x_index;
    Common::AlignedArray<uint32_t> m_x_weight;
    std::unique_ptr<RenderState> mp_state;
    parallel_pipeline::ImageSliceLevel m_target;
};

} // namespace ImageSliceRenderers
} // namespace PDF
} // namespace vqz
