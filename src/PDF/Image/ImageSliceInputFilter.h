// The first stage of the image pipeline: reads the raw samples of the next
// slice of rows from the cached image's decoded data stream.
//
// Runs on one thread at a time, in slice order, and is the only place that
// claims slice records (the render stage gives them back). A stream that
// ends early or fails fills the rest of its slice (0xFF after an early end,
// 0xCF after a read error), which is still drawn; no later slice follows.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "PDF/Image/ImageSlice.h"

namespace vqz {
namespace Filters {
class Filter;
}
namespace PDF {
namespace parallel_pipeline {

class ImageSliceInputFilter {
public:
    enum State : int { e_ended_early = 0, e_read_error = 1, e_reading = 3 };

    // Throws "Image does not have any source data" when the image has no
    // decoded data stream. With a first slice in the configuration the
    // stream is brought to its first row: passed over from where it is, or
    // read again from the start when it is past it; the slices run from
    // there to the end slice. Otherwise a stream already read part way (a
    // draw that was cancelled) resumes at the slice that holds its position;
    // slices before it are passed on as skipped.
    ImageSliceInputFilter(CachedImage& image, const ImageSliceStageConfig& config,
                          const volatile uint8_t* cancel, int options);
    ~ImageSliceInputFilter();
    ImageSliceInputFilter(const ImageSliceInputFilter&) = delete;
    ImageSliceInputFilter& operator=(const ImageSliceInputFilter&) = delete;

    // The next slice, or null at the end of the image, after a short or
    // failed read, or when cancelled.
    ImageSlice* operator()();

    State GetState() const { return m_state; }
    uint32_t GetResumeRow() const { return m_resume_row; }
    std::vector<ImageSlice>& GetSlices() { return m_slices; }

private:
    ImageSlice* Claim();
    void SetUpViews();
    void SkipToResumePoint(uint64_t position);
    // Brings the source to the first row of `slice` (see the constructor).
    void StartAt(uint32_t slice);
    // Copies the first `rows` rows of samples of `slice` to the kept rows.
    void KeepRows(const ImageSlice& slice, uint64_t rows);
    // Notes on the image what a decoder of its source left out of the data
    // it delivered.
    void NoteLeftOut();

    int m_options = 0;
    CachedImage* mp_image = nullptr;
    uint32_t m_rows_per_slice = 0;
    uint32_t m_slice_count = 0;
    uint32_t m_resume_row = 0;
    uint32_t m_sequence = 0;
    uint32_t m_end_slice = 0;
    uint64_t m_row_bytes = 0;
    const ImageSliceStageConfig* mp_config = nullptr;
    std::vector<ImageSlice> m_slices;
    Filters::Filter* mp_source = nullptr;
    State m_state = e_reading;
    const volatile uint8_t* mp_cancel = nullptr;
};

} // namespace parallel_pipeline
} // namespace PDF
} // namespace vqz
