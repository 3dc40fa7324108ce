#include "Filters/JPXDecode.h"

#include <algorithm>
#include <cstring>

#include "Common/CheckedMath.h"
#include "Common/Exception.h"
#include "Filters/DecodedImageLimit.h"
#include "Filters/FilterReader.h"
#include "Filters/OpenJPEGDecoder.h"

namespace vqz {
namespace Filters {

namespace {

// Steps in which compressed data is gathered.
constexpr size_t kReadChunk = 32 * 1024;
// Most of a JP2 file that the header reader looks at before it reads the
// whole stream: enough for every header box in front of the codestream.
constexpr size_t kHeaderPrefix = 64 * 1024;

// Appends up to `max` bytes of `reader` to `out`; returns false at the end
// of data.
bool ReadInto(FilterReader& reader, std::vector<uint8_t>& out, size_t max) {
    return ReadBoundedInto(reader, out, max, kReadChunk, "JPXDecode");
}

} // namespace

// ---- engines ------------------------------------------------------------------

JP2Impl::~JP2Impl() = default;

void JP2Impl::ReadSource(Filter& stm) {
    FilterReader reader(stm);
    ReadInto(reader, m_data, SIZE_MAX);
    reader.ReleaseWindow();
    // Data cut short are mended before any decode, so that every decoder
    // of them, in bands of any height, gives the same rows.
    const std::string cut = OpenJPEGDecoder::MendCutData(m_data, &m_short_tile, &m_short_part);
    if (!cut.empty()) m_left_out = "JPXDecode: " + cut;
    // Held as long as the filter: no room beyond the data.
    m_data.shrink_to_fit();
}

void JP2Impl::Open(bool raw_components) {
    mp_decoder = std::make_unique<OpenJPEGDecoder>(
        m_data.data(), m_data.size(),
        raw_components ? OpenJPEGDecoder::Form::e_raw_components : OpenJPEGDecoder::Form::e_rgb);
    if (m_short_part) mp_decoder->SetShortTile(m_short_tile);
    m_width = Common::CheckedCast<int32_t>(mp_decoder->Width());
    m_height = Common::CheckedCast<int32_t>(mp_decoder->Height());
    m_components = Common::CheckedCast<int32_t>(mp_decoder->Components());
}

void JP2Impl::SetBandRows(int32_t rows) {
    m_band_limit = rows;
    mp_decoder->SetBanded(rows > 0);
}

int32_t JP2Impl::PassOver(int32_t rows) {
    const int32_t n = std::clamp(rows, 0, m_height - m_rows_done);
    m_rows_done += n;
    return n;
}

void JP2Impl::NeedRow(int bits) {
    if (m_rows_done >= m_band_first && m_rows_done < m_band_first + m_band_rows) return;
    // The band starts at the row and runs to the end of the image unless
    // bands are limited; a limited band ends where the decoder's next one
    // starts without decoding rows twice (BandRows), with at least
    // kMinBandRows.
    const uint32_t first = static_cast<uint32_t>(m_rows_done);
    uint32_t rows = static_cast<uint32_t>(m_height) - first;
    if (m_band_limit > 0) {
        const uint32_t most = std::min(rows, static_cast<uint32_t>(m_band_limit));
        rows = mp_decoder->BandRows(first, std::min<uint32_t>(most, JPXDecode::kMinBandRows), most);
    }
    m_band_rows = 0;
    // A smaller band needs less room: the larger buffer goes.
    const size_t row_bytes = size_t(m_width) * size_t(m_components);
    if (m_image.capacity() > size_t(rows) * row_bytes) std::vector<uint8_t>().swap(m_image);
    // The decoder may hand out the whole image instead (a band of damaged
    // data that fails): it is then held to the end.
    uint32_t from = first;
    mp_decoder->Decode(bits, m_image, from, rows);
    m_band_first = static_cast<int32_t>(from);
    m_band_rows = static_cast<int32_t>(rows);
}

void JP2Impl::CopyRow(uint8_t* row) {
    const size_t row_bytes = size_t(m_width) * size_t(m_components);
    std::memcpy(row, m_image.data() + size_t(m_rows_done - m_band_first) * row_bytes, row_bytes);
    ++m_rows_done;
}

JP2StripeImpl::JP2StripeImpl(Filter* stm, int32_t bits, int32_t components) : m_bits(bits) {
    VQZ_CHECK(stm, "NULL stream");
    ReadSource(*stm);
    Open(true);
    if (components > 0 && components < m_components) {
        mp_decoder->KeepComponents(static_cast<uint32_t>(components));
        m_components = components;
    }
}

bool JP2StripeImpl::Process(uint8_t* row) {
    if (m_rows_done >= m_height) return false;
    NeedRow(m_bits);
    CopyRow(row);
    return true;
}

JP2CompImpl::JP2CompImpl(Filter* stm) {
    VQZ_CHECK(stm, "NULL stream");
    ReadSource(*stm);
    Open(false);
}

bool JP2CompImpl::Process(uint8_t* row) {
    VQZ_CHECK(!m_internal_decoder_error,
              "Cannot recover from internal decoder error - probably corrupt image data");
    if (m_rows_done >= m_height) return false;
    // Stays set when decoding raises, so that no later row is handed out.
    m_internal_decoder_error = true;
    NeedRow(8);
    m_internal_decoder_error = false;
    CopyRow(row);
    return true;
}

// ---- the filter -----------------------------------------------------------------

std::unique_ptr<JP2Impl> JPXDecode::CreateEngine(Filter* source, int32_t components, int32_t bits,
                                                 bool raw_components) {
    if (raw_components || components == 1) return std::make_unique<JP2StripeImpl>(source, bits, components);
    return std::make_unique<JP2CompImpl>(source);
}

JPXDecode::JPXDecode(std::unique_ptr<Filter> source, int32_t components, int32_t bits, bool raw_components)
    : JPXDecode(CreateEngine(source.get(), components, bits, raw_components), std::move(source)) {}

JPXDecode::JPXDecode(std::unique_ptr<JP2Impl> engine, std::unique_ptr<Filter>&& source)
    : BufFilter(std::move(source),
                Common::CheckedMul(uint64_t(engine->GetWidth()), uint64_t(engine->GetComponents())), true),
      mp_engine(std::move(engine)) {}

JPXDecode::~JPXDecode() = default;

uint64_t JPXDecode::HeldBytes() const { return mp_engine->HeldBytes() + m_buf_size; }

uint64_t JPXDecode::PassOver(uint64_t bytes) {
    uint64_t passed = std::min(bytes, m_avail);
    Consume(passed);
    if (passed == bytes || m_ended || m_buf_size == 0) return passed;
    const uint64_t rows = std::min<uint64_t>((bytes - passed) / m_buf_size, uint64_t(INT32_MAX));
    const uint64_t done = static_cast<uint64_t>(mp_engine->PassOver(static_cast<int32_t>(rows)));
    m_count += done * m_buf_size;
    return passed + done * m_buf_size;
}

void JPXDecode::LimitHeldBytes(uint64_t bytes) {
    const uint64_t fixed = mp_engine->CompressedBytes() + m_buf_size;
    const uint64_t room = bytes > fixed ? bytes - fixed : 0;
    const uint64_t rows = m_buf_size > 0 ? room / m_buf_size : 0;
    const bool whole = rows >= uint64_t(GetHeight());
    mp_engine->SetBandRows(whole ? 0 : static_cast<int32_t>(std::max<uint64_t>(rows, kMinBandRows)));
}

uint64_t JPXDecode::Process() {
    if (m_ended) return 0;
    try {
        if (mp_engine->Process(mp_buf_begin)) return m_buf_size;
    } catch (const Common::Exception& e) {
        // A damaged image ends here; the rows delivered so far stay valid.
        if (m_left_out.empty()) m_left_out = e.GetMessage();
    } catch (const std::exception& e) {
        if (m_left_out.empty()) m_left_out = e.what();
    }
    m_ended = true;
    return 0;
}

const std::string& JPXDecode::GetLeftOut() const {
    return m_left_out.empty() ? mp_engine->GetLeftOut() : m_left_out;
}

bool JPXReadImageInfo(Filter& filter, int32_t& width, int32_t& height, int32_t& components,
                      int32_t& bit_depth) {
    try {
        std::vector<uint8_t> data;
        FilterReader reader(filter);
        bool more = ReadInto(reader, data, kHeaderPrefix);
        JP2HeaderInfo info;
        bool ok = OpenJPEGDecoder::ReadJP2Header(data.data(), data.size(), info);
        if (!ok && more && OpenJPEGDecoder::HasJP2Signature(data.data(), data.size())) {
            // Header boxes beyond the prefix: look at the whole file.
            ReadInto(reader, data, SIZE_MAX);
            ok = OpenJPEGDecoder::ReadJP2Header(data.data(), data.size(), info);
        }
        reader.ReleaseWindow();
        if (!ok) return false;
        width = Common::CheckedCast<int32_t>(info.width);
        height = Common::CheckedCast<int32_t>(info.height);
        components = Common::CheckedCast<int32_t>(info.components);
        bit_depth = Common::CheckedCast<int32_t>(info.bit_depth);
        return true;
    } catch (const std::exception&) {
        // An unreadable source means "no header".
        return false;
    }
}

} // namespace Filters
} // namespace vqz
