/*
 * Cuts an image's decoded data stream into slices of rows and hands out one per call, each in a
 * record from a fixed set. The constructor lays the records' views over the lent buffers and
 * brings the stream to the first slice to be read. Each call claims a free record, reads its rows
 * and works out from the stream's byte count how much arrived. A short or failed read changes
 * m_state, so that the call after it returns null. A record stays claimed until Release is called
 * on it, and only then can it carry another slice.
 */
#include "PDF/Image/ImageSliceInputFilter.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <string>

#include "Common/CheckedMath.h"
#include "Common/Exception.h"
#include "Filters/Filter.h"
#include "Filters/FilterReader.h"
#include "Filters/JBIG2Decode.h"
#include "Filters/JPXDecode.h"
#include "Filters/ReplayFilter.h"
#include "Filters/ResumableDecoder.h"
#include "PDF/Image/CachedImage.h"

namespace vqz {
namespace PDF {
namespace parallel_pipeline {

namespace {

// Slices of more rows than this test the cancel flag before every row.
constexpr uint32_t kCancelCheckRows = 128;
// Fill of the rows a stream did not deliver.
constexpr uint8_t kEndedEarlyFill = 0xFF;
// Both fills are written to the raw samples before conversion, so the colour they give depends on
// the image's converter.
constexpr uint8_t kReadErrorFill = 0xCF;

} // namespace

// The configuration is kept by pointer and read again while slices are produced, so it must
// outlive the filter. The cancel flag may be null, which means the run cannot be cancelled.
ImageSliceInputFilter::ImageSliceInputFilter(CachedImage& image, const ImageSliceStageConfig& config,
                                             const volatile uint8_t* cancel, int options)
    : m_options(options), mp_image(&image), m_rows_per_slice(config.rows_per_slice),
      m_slice_count(config.slice_count), mp_config(&config), mp_cancel(cancel)
{
    Filters::Filter* m_source_filter = image.GetDataStream().get();
    VQZ_CHECK(m_source_filter, "Image does not have any source data");
    mp_source = m_source_filter;
    VQZ_CHECK(m_rows_per_slice > 0, "Image slices need at least one row");

    m_row_bytes = image.GetSampleRowBytes();

    // Sized once, before SetUpViews: the stages hold pointers to these elements, which a later
    // resize could move. There is at least one record, even for a token count of zero.
    m_slices.resize(static_cast<size_t>(std::max(1, config.tokens)));
    SetUpViews();

    // Without a first slice the numbering starts at 0 even when the stream resumes further on, so
    // the slices already passed still get their numbers and travel as skipped.
    m_sequence = config.first_slice;
    m_end_slice = std::min(config.end_slice, m_slice_count);
    if (config.first_slice > 0) {
        StartAt(config.first_slice);
        return;
    }
    // A stream read part way by an earlier, cancelled draw resumes at the
    // slice that holds its position.
    const uint64_t slice_bytes = Common::CheckedMul<uint64_t>(m_rows_per_slice, m_row_bytes);
    const uint64_t position = mp_source->Count();
    // SkipToResumePoint divides by the slice size, so an empty slice must not get there.
    if (slice_bytes != 0 && position != 0)
        SkipToResumePoint(position);
}

ImageSliceInputFilter::~ImageSliceInputFilter() = default;

// Gives each record its views and its share of the buffers. Both views are sized for a full slice;
// operator() lowers their row counts for a shorter one.
void ImageSliceInputFilter::SetUpViews()
{
    const CachedImage& image = *mp_image;
    ImageView raw;
    raw.rows = m_rows_per_slice;
    raw.width = image.GetWidth();
    raw.components = static_cast<uint32_t>(std::max(1, image.GetColorSpaceComponents()));
    raw.bits = static_cast<uint32_t>(image.GetBitsPerComponent());
    // Rows are read without padding but stored 16-byte aligned in length: 100 pixels of three
    // 8-bit samples take 300 bytes and a stride of 304.
    raw.stride = RoundUp16(m_row_bytes);

    ImageView converted;
    converted.rows = m_rows_per_slice;
    converted.width = image.GetWidth();
    converted.components = static_cast<uint32_t>(std::max(1, image.GetOutputComponents()));
    converted.bits = 8;
    converted.stride = RoundUp16(Common::CheckedMul<uint64_t>(converted.width, converted.components));

    const uint64_t raw_bytes = Common::CheckedMul<uint64_t>(raw.rows, raw.stride);
    const uint64_t converted_bytes = Common::CheckedMul<uint64_t>(converted.rows, converted.stride);
    const std::vector<SliceBuffer>& buffers = mp_config->slice_buffers;
    const size_t count = m_slices.size();
    // One token: raw rows at the end of the one buffer, converted front to
    // back from its start. More: two buffers per record.
    VQZ_CHECK(buffers.size() >= (count == 1 ? 1 : 2 * count), "Too few image slice buffers");
    for (size_t i = 0; i < count; ++i) {
        ImageSlice& slice = m_slices[i];
        slice.raw = raw;
        slice.converted = converted;
        slice.image = mp_image;
        slice.slot = static_cast<uint32_t>(i);
        if (count == 1) {
            const SliceBuffer& b = buffers[0];
            VQZ_CHECK(b.data != nullptr && b.size >= raw_bytes && b.size >= converted_bytes,
                      "Image slice buffer too small");
            slice.converted.data = b.data;
            // Raw rows end where the buffer ends: with 3000 bytes of buffer and 1000 of raw rows
            // they start at offset 2000, leaving the front for the converter's first output rows.
            slice.raw.data = b.data + (b.size - raw_bytes);
        } else {
            const SliceBuffer& r = buffers[2 * i];
            const SliceBuffer& c = buffers[2 * i + 1];
            VQZ_CHECK(r.data != nullptr && r.size >= raw_bytes && c.data != nullptr && c.size >= converted_bytes,
                      "Image slice buffer too small");
            slice.raw.data = r.data;
            slice.converted.data = c.data;
        }
    }
}

void ImageSliceInputFilter::SkipToResumePoint(uint64_t position)
{
    const uint64_t slice_bytes = static_cast<uint64_t>(m_rows_per_slice) * m_row_bytes;
    const uint64_t slices = position / slice_bytes;
    // With 10 rows per slice and 100 bytes per row, position 2500 lies in slice 2, so the resume
    // row is 20. The remainder of 500 bytes then forces a second pass over the first 2000 bytes.
    m_resume_row = static_cast<uint32_t>(std::min<uint64_t>(slices * m_rows_per_slice, mp_image->GetHeight()));
    if (position % slice_bytes == 0)
        return;
    // Stopped inside a slice: read the image again from its start, up to the
    // first row of that slice.
    mp_image->ResetSource();
    mp_source = mp_image->GetSecondDataStream().get();
    if (mp_source == nullptr)
        return;
    const uint64_t target = Common::CheckedMul<uint64_t>(m_resume_row, m_row_bytes);
    if (Filters::PassOverBytes(*mp_source, target) < target)
        m_state = e_ended_early;
}

// Leaves the source at the slice's first row, or sets a state or a null source that makes the
// first call of operator() return null.
void ImageSliceInputFilter::StartAt(uint32_t slice)
{
    const uint64_t first = std::min<uint64_t>(uint64_t{slice} * m_rows_per_slice, mp_image->GetHeight());
    const uint64_t target = Common::CheckedMul(first, m_row_bytes);
    uint64_t position = mp_source->Count();
    // The stream is only moved forward here, so a position past the target, or one that is not on
    // a row boundary, needs a fresh stream.
    if (position > target || m_row_bytes == 0 || position % m_row_bytes != 0) {
        // Past the rows (or inside one): read the image again from its start.
        mp_image->ResetSource();
        mp_source = mp_image->GetSecondDataStream().get();
        if (mp_source == nullptr)
            return;
        position = 0;
    }
    uint64_t passed = 0;
    uint64_t dropped = 0;
    try {
        passed = Filters::PassOverBytes(*mp_source, target - position, &dropped);
    } catch (const Common::Exception& e) {
        m_state = e_read_error;
        mp_image->NoteDecodeError(e.GetMessage());
        return;
    }
    // Bytes reported as dropped count as decoded rows, the others as rows passed: 3000 bytes
    // passed with 1000 dropped, at 100 bytes per row, note 10 rows decoded and 20 passed.
    mp_image->NoteRowsDecoded(dropped / m_row_bytes);
    mp_image->NoteRowsPassed((passed - dropped) / m_row_bytes);
    if (passed < target - position) {
        // The data end before the first row this draw needs.
        m_state = e_ended_early;
        mp_image->NoteDecodeError("the data end after " + std::to_string((position + passed) / m_row_bytes) +
                                  " of " + std::to_string(mp_image->GetHeight()) + " rows");
    }
}

// Appends the rows without their stride padding, so the kept rows of successive slices form one
// run of m_row_bytes per row.
void ImageSliceInputFilter::KeepRows(const ImageSlice& slice, uint64_t rows)
{
    std::vector<uint8_t>& kept = *mp_config->kept_rows;
    for (uint64_t i = 0; i < rows; ++i) {
        const uint8_t* row = slice.raw.data + slice.raw.stride * i;
        kept.insert(kept.end(), row, row + m_row_bytes);
    }
}

void ImageSliceInputFilter::NoteLeftOut()
{
    // A JBIG2 page decoded without some of its regions, or a JPEG 2000
    // image of data cut short, is drawn as it came, and the renderer tells
    // what is missing.
    for (Filters::Filter* f = mp_source; f != nullptr; f = f->GetAttachedFilter()) {
        if (const auto* jbig2 = dynamic_cast<const Filters::JBIG2Decode*>(f); jbig2 && !jbig2->GetLeftOut().empty())
            mp_image->NoteDecodeError(jbig2->GetLeftOut());
        if (const auto* jpx = dynamic_cast<const Filters::JPXDecode*>(f); jpx && !jpx->GetLeftOut().empty())
            mp_image->NoteLeftOut(jpx->GetLeftOut(), !jpx->EndedByError());
    }
}

// Takes the first free record and numbers it. The number advances only when a record is found, and
// finding none is an error, so there must be no more slices in flight than records.
ImageSlice* ImageSliceInputFilter::Claim()
{
    for (ImageSlice& slice : m_slices) {
        int expected = 0;
        // The acquire half pairs with the release store in Release, so what the last user of the
        // record did to it is finished before it is filled again.
        if (slice.in_use.compare_exchange_strong(expected, 1, std::memory_order_acq_rel)) {
            slice.sequence = m_sequence++;
            slice.skipped = false;
            return &slice;
        }
    }
    throw std::runtime_error("Abort image pipeline: ran out of slices (logic error: should never happen)");
}

ImageSlice* ImageSliceInputFilter::operator()()
{
    ImageSlice* slice = Claim();
    // Claim has already run, so each early return from here on must give the record back.
    if (m_state != e_reading || (mp_cancel != nullptr && *mp_cancel) || mp_source == nullptr) {
        slice->Release();
        return nullptr;
    }
    try {
        const uint64_t first = static_cast<uint64_t>(slice->sequence) * m_rows_per_slice;
        const uint64_t height = mp_image->GetHeight();
        // An image of 25 rows in slices of 10 gives 10, 10, 5 and then 0 rows. Testing first
        // against the height also keeps the unsigned subtraction from wrapping.
        const uint32_t rows = static_cast<uint32_t>(
            first < height && slice->sequence < m_end_slice ? std::min<uint64_t>(m_rows_per_slice, height - first)
                                                             : 0);
        // Set on every call, because a record that carried a short slice may be used again.
        slice->raw.rows = rows;
        slice->converted.rows = rows;

        const uint64_t p0 = mp_source->Count();
        // A stream that does not stand on a row boundary would shift the samples of every row read
        // after it, so reading stops.
        if (m_row_bytes == 0 || p0 % m_row_bytes != 0 || rows == 0) {
            slice->Release();
            return nullptr;
        }
        // The source already stands at the resume row, so these slices must not read from it.
        if (m_resume_row != 0 && first < m_resume_row) {
            slice->skipped = true;
            slice->first_row = static_cast<uint32_t>(first);
            return slice;
        }

        bool read_error = false;
        const bool check_cancel = rows > kCancelCheckRows && mp_cancel != nullptr;
        // Rows kept from an earlier draw are not decoded again.
        const auto* replay = dynamic_cast<const Filters::ReplayFilter*>(mp_source);
        // The replay count is taken before and after the read; the difference is this slice's
        // share.
        const uint64_t replayed = replay != nullptr ? replay->GetReplayedBytes() : 0;
        {
            Filters::FilterReader reader(*mp_source);
            try {
                for (uint32_t i = 0; i < rows; ++i) {
                    if (check_cancel && *mp_cancel)
                        break;
                    if (reader.Read(slice->raw.data + slice->raw.stride * i, m_row_bytes) < m_row_bytes)
                        break;
                }
            } catch (const Common::Exception& e) {
                // The rows before the error are drawn; the renderer tells why
                // the rest is missing.
                read_error = true;
                mp_image->NoteDecodeError(e.GetMessage());
            }
            try {
                // Done before the stream's count is taken below, as the number of bytes received
                // is derived from it. Releasing can fail as well, and counts as a read error.
                reader.ReleaseWindow();
            } catch (const Common::Exception& e) {
                read_error = true;
                mp_image->NoteDecodeError(e.GetMessage());
            }
            NoteLeftOut();
        }
        // A slice cut off by the cancel flag is dropped rather than filled. m_state stays
        // e_reading, since the stream itself did not fail.
        if (check_cancel && *mp_cancel) {
            slice->Release();
            return nullptr;
        }

        const uint64_t expected = static_cast<uint64_t>(rows) * m_row_bytes;
        const uint64_t now = mp_source->Count();
        const uint64_t got = now > p0 ? std::min(now - p0, expected) : 0;
        const uint64_t kept = replay != nullptr ? replay->GetReplayedBytes() - replayed : 0;
        // If 750 bytes came, 300 of them replayed, and a row has 100 bytes, then 4 rows are noted
        // as decoded.
        mp_image->NoteRowsDecoded((got - std::min(got, kept)) / m_row_bytes);
        // An error can also come after all bytes have arrived: the slice is then complete and
        // nothing is filled, but no further slice is read.
        if (got != expected || read_error) {
            m_state = read_error ? e_read_error : e_ended_early;
            const uint64_t complete = got / m_row_bytes;
            if (!read_error)
                mp_image->NoteDecodeError("the data end after " + std::to_string(first + complete) + " of " +
                                          std::to_string(height) + " rows");
            // Without one whole row there is nothing to draw. Otherwise 750 of 1000 bytes make 7
            // complete rows, and rows 7 to 9 are filled, including the half-read one.
            if (complete == 0) {
                slice->Release();
                return nullptr;
            }
            // The rows the stream did not deliver, from the first incomplete one.
            std::memset(slice->raw.data + complete * slice->raw.stride,
                        read_error ? kReadErrorFill : kEndedEarlyFill,
                        static_cast<size_t>((rows - complete) * slice->raw.stride));
        }
        // Only whole rows that were delivered are kept, not the fill.
        if (slice->sequence >= mp_config->keep_from_slice && mp_config->kept_rows != nullptr && !read_error)
            KeepRows(*slice, got / m_row_bytes);
        slice->first_row = static_cast<uint32_t>(first);
        return slice;
    } catch (...) {
        // The record would otherwise stay claimed, as no later stage receives it.
        slice->Release();
        throw;
    }
}

} // namespace parallel_pipeline
} // namespace PDF
} // namespace vqz
