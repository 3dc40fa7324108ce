#include "Filters/JPXDecode.h"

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
// of data. The compressed data is held in memory, so it is bounded like a
// decoded image.
bool ReadInto(FilterReader& reader, std::vector<uint8_t>& out, size_t max) {
    while (max > 0) {
        const size_t old = out.size();
        const size_t want = std::min(max, kReadChunk);
        CheckDecodedImageSize(Common::CheckedAdd(old, want), "JPXDecode");
        out.resize(old + want);
        const size_t got = reader.Read(out.data() + old, want);
        out.resize(old + got);
        if (got < want) return false;
        max -= got;
    }
    return true;
}

} // namespace

// ---- engines ------------------------------------------------------------------

JP2Impl::~JP2Impl() = default;

void JP2Impl::ReadSource(Filter& stm) {
    FilterReader reader(stm);
    ReadInto(reader, m_data, SIZE_MAX);
    reader.ReleaseWindow();
}

void JP2Impl::Open(bool raw_components) {
    mp_decoder = std::make_unique<OpenJPEGDecoder>(
        m_data.data(), m_data.size(),
        raw_components ? OpenJPEGDecoder::Form::e_raw_components : OpenJPEGDecoder::Form::e_rgb);
    m_width = Common::CheckedCast<int32_t>(mp_decoder->Width());
    m_height = Common::CheckedCast<int32_t>(mp_decoder->Height());
    m_components = Common::CheckedCast<int32_t>(mp_decoder->Components());
}

void JP2Impl::CopyRow(uint8_t* row) {
    const size_t row_bytes = size_t(m_width) * size_t(m_components);
    std::memcpy(row, m_image.data() + size_t(m_rows_done) * row_bytes, row_bytes);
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
    if (!m_decoded) {
        m_decoded = true;
        mp_decoder->Decode(m_bits, m_image);
    }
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
    if (!m_generated) GenerateMoreData();
    CopyRow(row);
    return true;
}

void JP2CompImpl::GenerateMoreData() {
    // Stays set when decoding raises, so that no later row is handed out.
    m_internal_decoder_error = true;
    m_generated = true;
    mp_decoder->Decode(8, m_image);
    m_internal_decoder_error = false;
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

uint64_t JPXDecode::Process() {
    if (m_ended) return 0;
    try {
        if (mp_engine->Process(mp_buf_begin)) return m_buf_size;
    } catch (const std::exception&) {
        // A damaged image ends here; the rows delivered so far stay valid.
    }
    m_ended = true;
    return 0;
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
