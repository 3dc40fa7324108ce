#include "Filters/PNGFilteredRows.h"

#include "Filters/PNGEncoder.h"

#include <cstring>

namespace vqz {
namespace Filters {
namespace PNG {

FilteredRows::FilteredRows(PNGEncoder& encoder, size_t row_bytes, size_t pixel_bytes, uint32_t chunk)
    : m_encoder(encoder), m_row_bytes(row_bytes), m_pixel_bytes(pixel_bytes), m_chunk(chunk),
      m_previous(row_bytes, 0)
{
}

bool FilteredRows::Write(const uint8_t* row)
{
    const RowFilter filter = ChooseRowFilter(row, m_previous.data(), m_row_bytes, m_pixel_bytes);
    bool ok = true;
    if (m_started) {
        ok = m_encoder.WriteRow(row, filter);
    } else if (!m_filters.empty() && std::memcmp(row, m_previous.data(), m_row_bytes) == 0) {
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

bool FilteredRows::Finish() { return m_started || Start(); }

bool FilteredRows::Start()
{
    m_started = true;
    m_settings = m_sample.Settings(m_pixel_bytes);
    if (!m_encoder.SetCompression(m_settings.level, m_settings.filtered, m_chunk))
        return false;
    for (size_t i = 0; i < m_filters.size(); ++i) {
        const uint8_t* row = m_held.data() + i * m_row_bytes;
        if (!m_encoder.WriteRow(row, m_filters[i]))
            return false;
        if (m_repeats[i] == 0)
            continue;
        const RowFilter again = ChooseRowFilter(row, row, m_row_bytes, m_pixel_bytes);
        for (uint32_t k = 0; k < m_repeats[i]; ++k)
            if (!m_encoder.WriteRow(row, again))
                return false;
    }
    m_held = {};
    m_filters = {};
    m_repeats = {};
    return true;
}

} // namespace PNG
} // namespace Filters
} // namespace vqz
