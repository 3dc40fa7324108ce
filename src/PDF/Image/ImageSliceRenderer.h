// The interface of the objects that draw one slice of an image, and the job
// record the render stage hands them.
//
// An image is drawn in horizontal slices of source rows; the last pipeline
// stage gives each prepared slice to a slice renderer. A renderer belongs to
// one pipeline token and is used by that token for every slice it draws, so
// it owns private copies of everything it writes through and takes no lock.
//
// The slice quad holds the corners of the slice's rectangle in image space
// mapped to the device: first-row left, first-row right, last-row right,
// last-row left. The edge codes name, per quad side (first-row side, right,
// last-row side, left), who draws the boundary row there: e_edge_image for
// the image's own border (right and left are always that), e_edge_draw when
// this slice draws the boundary it shares with its neighbour, e_edge_leave
// when it leaves that boundary to the neighbour. So every boundary row is
// drawn by exactly one slice (the render stage gives each boundary to the
// later of its two slices).
#pragma once

#include <array>
#include <cstdint>

#include "Common/AlignedBuffer.h"
#include "PDF/Image/ImageSliceLevel.h"

namespace vqz {
namespace PDF {

class ImageSliceRenderer;

namespace parallel_pipeline {

// One per pipeline token, built by the render stage.
struct alignas(64) ImageSliceJob {
    ImageSliceLevel primary;    // the slice at the chosen mip level
    ImageSliceLevel secondary;  // the slice at the next coarser level, or empty (bits 0)
    float blend = 1.0f;         // weight of the primary level; 1 when the secondary is invalid
    ImageSliceRenderer* renderer = nullptr;
    // The primary level expanded to 8 bits when it is a packed 1-bit level.
    Common::AlignedBuffer scratch;
};

} // namespace parallel_pipeline

struct SlicePoint {
    double x = 0;
    double y = 0;
};

// first-row left, first-row right, last-row right, last-row left
using SliceQuad = std::array<SlicePoint, 4>;

enum SliceEdgeCode : int32_t {
    e_edge_leave = 2,  // the neighbour draws the shared boundary
    e_edge_image = 4,  // the image's border
    e_edge_draw = 8,   // this slice draws the shared boundary
};

// first-row side, right side, last-row side, left side
using SliceEdgeCodes = std::array<int32_t, 4>;

class ImageSliceRenderer {
public:
    enum Flag : int32_t {
        e_nearest = 1,      // nearest-neighbour sampling (else bilinear, unless e_resample)
        e_antialiased = 2,  // anti-aliased edge coverage (rasterizing renderers)
        e_resample = 4,     // area-resampling filter (rasterizing renderers)
        e_composite = 8,    // always write through the render state's compositor (scaled renderers)
    };

    explicit ImageSliceRenderer(int32_t flags = 0) : m_flags(flags) {}
    virtual ~ImageSliceRenderer() = default;

    // Drops per-image references and scratch memory; called on every listed
    // renderer after an image's pipeline run.
    virtual void Reset() {}
    // Called once on every pooled renderer before the first slice: sizes
    // per-row buffers.
    virtual void Prepare() {}
    // Draws one slice. The render stage never calls it with an invalid
    // primary level. Returns false when the slice covered nothing to draw
    // (the caller may ignore it).
    virtual bool Render(const parallel_pipeline::ImageSliceJob& job, const SliceQuad& quad,
                        const SliceEdgeCodes& edges) = 0;

    int32_t GetFlags() const { return m_flags; }
    bool HasFlag(int32_t flag) const { return (m_flags & flag) != 0; }

protected:
    ImageSliceRenderer(const ImageSliceRenderer&) = default;
    ImageSliceRenderer& operator=(const ImageSliceRenderer&) = default;

    int32_t m_flags = 0;
};

} // namespace PDF
} // namespace vqz
