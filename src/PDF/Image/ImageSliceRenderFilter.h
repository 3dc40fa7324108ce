// The last stage of the image pipeline: draws each slice through a slice
// renderer.
//
// For every slice it picks the mip levels to draw from (a primary level and,
// when the image is shown between two levels, the next coarser one with a
// blend weight), builds the slice's views of them and the device quad the
// slice covers, and calls the job's renderer. At a boundary between two
// slices the earlier slice stops short by a small margin and the later one
// draws across it, reading the earlier slice's rows (complete by then: the
// stages before this one hand slices on in order), so the output does not
// depend on which slice is drawn first. Images whose pixels need no input
// (render-only) have no other stages; the render stage then makes the
// slices itself.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "Common/Matrix2D.h"
#include "PDF/Image/ImageGeometry.h"
#include "PDF/Image/ImageSliceRenderer.h"
#include "PDF/Image/OneBitRowExpander.h"

namespace vqz {
namespace PDF {

class CachedImage;

namespace parallel_pipeline {

struct ImagePipelineConfig;
struct ImageSlice;

class ImageSliceRenderFilter {
public:
    // A slice to draw: its index (reading order), the job slot it uses, its
    // first source row and its rows.
    struct Request {
        uint32_t index = 0;
        uint32_t slot = 0;
        uint32_t first_row = 0;
        uint32_t rows = 0;
    };

    // `renderers` holds one renderer per token (job i uses renderer i; a
    // shorter list leaves the remaining jobs without one, and they draw
    // nothing). `scale` is GetImageScale of the image under M.
    ImageSliceRenderFilter(CachedImage& image, const std::vector<ImageSliceRenderer*>& renderers,
                           const Common::Matrix2D& m, float scale, const ImagePipelineConfig& config,
                           const volatile uint8_t* cancel, int options);
    ~ImageSliceRenderFilter();
    ImageSliceRenderFilter(const ImageSliceRenderFilter&) = delete;
    ImageSliceRenderFilter& operator=(const ImageSliceRenderFilter&) = delete;

    // Draws the slice and gives its record back; returns null.
    void* operator()(ImageSlice* slice);
    // Render-only images: draws the next slice. Returns this stage while
    // slices are drawn, null when the image is done or cancelled.
    void* operator()();

    // Draws one slice; false when cancelled.
    bool RenderSlice(Request request);

    // The slice's device quad for its edge codes (first-row side, right,
    // last-row side, left); may extend the request to the image's bottom or
    // give an empty quad (all zeros).
    SliceQuad GetSliceQuad(Request& request, SliceEdgeCodes& edges) const;

    int GetLevel() const { return m_level; }
    int GetSecondLevel() const { return m_level2; }
    float GetBlend() const { return m_blend; }
    const ImageSliceJob& GetJob(size_t slot) const { return m_jobs[slot]; }

private:
    void SetupLevelViews(ImageSliceJob& job, const Request& request, const SliceEdgeCodes& edges) const;
    // The view of `level` over source rows [from, to), with its data in the
    // level buffers when the image has no pixel buffer.
    ImageSliceLevel LevelView(int level, uint32_t from, uint32_t to, uint32_t first_row) const;
    void ExpandOneBit(ImageSliceJob& job);

    const ImagePipelineConfig* mp_config;
    int m_options;
    int m_tokens;
    uint32_t m_rows_per_slice;
    Common::Matrix2D m_pixel_matrix;
    Common::Matrix2D m_pixel_inverse;
    ImagePoint m_quad[4];
    double m_row_extent = 0;  // image rows one device pixel spans vertically
    double m_left_edge = 0;   // device length of the image's left edge
    double m_top_edge = 0;    // device length of its top edge
    float m_blend = 1.0f;
    CachedImage* mp_image;
    std::vector<ImageSliceJob> m_jobs;
    std::unique_ptr<std::atomic<uint8_t>[]> m_free;   // per job: 1 = free
    int m_level = 0;
    int m_level2 = 0;
    OneBitTable m_table;
    const volatile uint8_t* mp_cancel;
    std::atomic<uint32_t> m_render_only_count{0};
};

} // namespace parallel_pipeline
} // namespace PDF
} // namespace vqz
