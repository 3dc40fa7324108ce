/*
 * Filters image rows and passes them to the compressed stream in two phases, split by m_started.
 * Until then Write holds raw rows with their filters and repeat counts; Start takes the settings
 * from the sample, opens the stream and replays them. Later rows go through Add into m_batch,
 * which WriteBatch empties. Finish must come last, as a run and a part-filled batch may still be
 * waiting.
 */
#include "Filters/PNGFilteredRows.h"

#include <cstring>

namespace vqz {
namespace Filters {
namespace PNG {

// The batch holds a whole number of filtered rows, rounded up to reach kBatchBytes, so Add fills
// it exactly and never runs past it. With 3000-byte rows that is 265144 / 3001 = 88 rows, 264088
// bytes.
FilteredRows::FilteredRows(PNGEncoder& encoder, uint32_t height, size_t row_bytes, size_t pixel_bytes,
                           uint32_t chunk)
    : m_stream(encoder, chunk), m_height(height), m_row_bytes(row_bytes), m_pixel_bytes(pixel_bytes), m_previous(row_bytes, 0),
      m_batch(((kBatchBytes + row_bytes) / (row_bytes + 1)) * (row_bytes + 1))
{
}

bool FilteredRows::Write(const uint8_t* row)
{
    // m_previous starts as zeros, so a blank first row compares equal too; with no held row to
    // count it on, it is held as a row itself.
    const bool repeat = std::memcmp(row, m_previous.data(), m_row_bytes) == 0;
    if (m_started && repeat) {
        ++m_run;
        return true;
    }
    const RowFilter filter = ChooseRowFilter(row, m_previous.data(), m_row_bytes, m_pixel_bytes);
    bool ok = true;
    if (m_started) {
        // The counted run repeats m_previous, so it must go out before the new row and before
        // m_previous is overwritten.
        ok = AddRepeats(m_previous.data(), m_run) && Add(row, m_previous.data(), filter);
        m_run = 0;
    } else if (!m_filters.empty() && repeat) {
        ++m_repeats.back();
    } else {
        m_sample.AddRow(row, m_previous.data(), m_row_bytes, m_pixel_bytes, filter);
        m_held.insert(m_held.end(), row, row + m_row_bytes);
        m_filters.push_back(filter);
        m_repeats.push_back(0);
        if (m_sample.Rows() >= kSampleRows || m_held.size() >= kSampleBytes)
            ok = Start();
    }
    std::memcpy(m_previous.data(), row, m_row_bytes);
    return ok;
}

bool FilteredRows::Add(const uint8_t* row, const uint8_t* previous, RowFilter filter)
{
    uint8_t* out = m_batch.data() + m_batched;
    out[0] = static_cast<uint8_t>(filter);
    ApplyRowFilter(filter, row, previous, m_row_bytes, m_pixel_bytes, out + 1);
    m_batched += m_row_bytes + 1;
    if (m_batched < m_batch.size())
        return true;
    return WriteBatch();
}

bool FilteredRows::WriteBatch()
{
    const size_t batched = m_batched;
    m_batched = 0;
    return m_stream.Write(m_batch.data(), batched);
}

bool FilteredRows::AddRepeats(const uint8_t* row, uint64_t count)
{
    if (count == 0)
        return true;
    const RowFilter again = ChooseRowFilter(row, row, m_row_bytes, m_pixel_bytes);
    if (count * (m_row_bytes + 1) < kRunBytes) {
        for (uint64_t k = 0; k < count; ++k)
            if (!Add(row, row, again))
                return false;
        return true;
    }
    // Rows already batched precede the run, so they leave first. At 3001 filtered bytes a row, 87
    // copies (261087 bytes) still go through the batch and 88 come here.
    if (!WriteBatch())
        return false;
    std::vector<uint8_t> filtered(m_row_bytes + 1);
    filtered[0] = static_cast<uint8_t>(again);
    ApplyRowFilter(again, row, row, m_row_bytes, m_pixel_bytes, filtered.data() + 1);
    return m_stream.WriteRepeated(filtered.data(), filtered.size(), count);
}

bool FilteredRows::Finish()
{
    // An image that ends before the sample is full still has its rows held, so they go out now.
    if (!m_started && !Start())
        return false;
    return AddRepeats(m_previous.data(), m_run) && WriteBatch() && m_stream.Finish();
}

bool FilteredRows::Start()
{
    m_started = true;
    m_settings = m_sample.Settings(m_pixel_bytes);
    if (!m_stream.Start(m_settings, uint64_t{m_height} * (m_row_bytes + 1)))
        return false;
    // The held rows: the first under a row of zeros, each after it under
    // the row before; a repeated row under itself.
    const std::vector<uint8_t> zeros(m_row_bytes, 0);
    const uint8_t* previous = zeros.data();
    for (size_t i = 0; i < m_filters.size(); ++i) {
        const uint8_t* row = m_held.data() + i * m_row_bytes;
        if (!Add(row, previous, m_filters[i]) || !AddRepeats(row, m_repeats[i]))
            return false;
        previous = row;
    }
    m_held = {};
    m_filters = {};
    m_repeats = {};
    return true;
}

} // namespace PNG
} // namespace Filters
} // namespace vqz
