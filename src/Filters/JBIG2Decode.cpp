#include "Filters/JBIG2Decode.h"

#include <cstdint>

#include "Common/CheckedMath.h"
#include "Common/Exception.h"
#include "Filters/DecodedImageLimit.h"
#include "Filters/FilterReader.h"
#include "Filters/Jbig2Module.h"

namespace vqz {
namespace Filters {

namespace {
// Steps in which the compressed data is gathered.
constexpr size_t kReadStep = 2000;
// Stands in for the page buffer until the page is decoded.
uint8_t g_no_page = 0;
} // namespace

JBIG2Decode::JBIG2Decode(std::unique_ptr<Filter> source, std::unique_ptr<Filter> globals, int32_t width,
                         int32_t height)
    : BufFilter(std::move(source), 0, true, &g_no_page), mp_globals(std::move(globals)), m_width(width),
      m_height(height) {}

JBIG2Decode::~JBIG2Decode() = default;

void JBIG2Decode::ReadAll(Filter& f) {
    FilterReader reader(f);
    ReadBoundedInto(reader, m_data, SIZE_MAX, kReadStep, "JBIG2Decode");
    reader.ReleaseWindow();
}

bool JBIG2Decode::DecodePage(std::string& error) {
    if (m_width <= 0 || m_height <= 0) {
        error = "the image has no size";
        return false;
    }
    const uint32_t row_bytes = (static_cast<uint32_t>(m_width) + 7) / 8;
    const uint64_t page_size = Common::CheckedMul(uint64_t(row_bytes), uint64_t(m_height));
    CheckDecodedImageSize(page_size, "JBIG2Decode");
    m_page.assign(page_size, 0);
    mp_buf_begin = m_page.data();
    mp_buf_end = mp_buf_begin + page_size;
    m_buf_size = page_size;
    ResetBuffer();
    return Jbig2Module::DecodePage(static_cast<uint32_t>(m_width), static_cast<uint32_t>(m_height),
                                   m_data.data(), m_data.size(), m_page.data(), row_bytes, error, &m_left_out);
}

uint64_t JBIG2Decode::Process() {
    if (m_decoded) return 0;
    m_decoded = true;
    if (mp_globals) {
        // The global segments go in front of the page's, so the page meets
        // them first in one embedded stream.
        ReadAll(*mp_globals);
        mp_globals->Flush();
        mp_globals.reset();
    }
    if (Filter* source = GetAttachedFilter()) ReadAll(*source);
    std::string error;
    const bool m_dec_ok = DecodePage(error);
    VQZ_CHECK(m_dec_ok, "An error occurred while decoding JBIG2 stream: %s", error.c_str());
    return m_buf_size;
}

} // namespace Filters
} // namespace vqz
