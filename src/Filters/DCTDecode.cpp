#include "Filters/DCTDecode.h"

#include <algorithm>
#include <cstdlib>

#include "Common/Exception.h"
#include "Filters/JpegDecompressor.h"

namespace vqz {
namespace Filters {

namespace {
// Largest decoded image (width × height × components) accepted: far above any
// page image, and it keeps a forged header from starting a decode of
// unbounded size.
constexpr uint64_t kMaxDecodedBytes = 2ULL * 1024 * 1024 * 1024;
} // namespace

// Raises the failure of a library call from the function it is written in:
// the source's own exception when the source failed, else the library's
// message. The filter delivers nothing afterwards.
#define VQZ_DCT_REQUIRE(call)                              \
    do {                                                   \
        if (!(call)) {                                     \
            m_ended = true;                                \
            mp_jpeg->RethrowSourceError();                 \
            VQZ_THROW("%s", mp_jpeg->Message());           \
        }                                                  \
    } while (0)

DCTDecode::DCTDecode(std::unique_ptr<Filter> source, int32_t color_transform)
    : BufFilter(std::move(source), 0, true), m_color_transform(color_transform) {
    mp_jpeg = std::make_unique<JpegDecompressor>(mp_attached.get());
    VQZ_DCT_REQUIRE(mp_jpeg->Ok());
}

DCTDecode::~DCTDecode() = default;

void DCTDecode::AttachFilter(std::unique_ptr<Filter> filter) {
    mp_jpeg->ReleaseSource();
    BufFilter::AttachFilter(std::move(filter));
    mp_jpeg->SetSource(mp_attached.get());
}

std::unique_ptr<Filter> DCTDecode::ReleaseAttachedFilter() {
    mp_jpeg->ReleaseSource();
    return BufFilter::ReleaseAttachedFilter();
}

void DCTDecode::Initialize() {
    // Some producers put bytes before the start-of-image marker; skip those
    // that sit in the first window. Without a source the library meets the
    // end of the data at once and reports that there is no JPEG.
    Filter* src = mp_attached.get();
    while (src && src->Size() > 1) {
        const uint8_t* p = src->Begin();
        if (p[0] == 0xFF && p[1] == 0xD8) break;
        src->Consume(1);
    }

    JpegDecompressor::Header h;
    VQZ_DCT_REQUIRE(mp_jpeg->ReadHeader(h));
    uint64_t samples = uint64_t(h.width) * h.height * uint64_t(h.components);
    if (samples > kMaxDecodedBytes) {
        m_ended = true;
        VQZ_THROW("JPEG image of %u x %u pixels with %d components is too large", h.width,
                  h.height, h.components);
    }

    if (!h.adobe_marker) {
        int32_t transform = m_color_transform;
        if (transform == -1) transform = h.components == 3 ? 1 : 0;
        if (h.components == 3)
            mp_jpeg->SetCodedSpace(transform == 1 ? JpegDecompressor::CodedSpace::e_ycc
                                                  : JpegDecompressor::CodedSpace::e_rgb);
        else if (h.components == 4)
            mp_jpeg->SetCodedSpace(transform == 1 ? JpegDecompressor::CodedSpace::e_ycck
                                                  : JpegDecompressor::CodedSpace::e_cmyk);
    }

    uint32_t width = 0;
    int32_t components = 0;
    VQZ_DCT_REQUIRE(mp_jpeg->Start(width, components));

    // The window is one scan line.
    m_row_size = uint64_t(width) * uint64_t(components);
    uint8_t* row = static_cast<uint8_t*>(std::calloc(m_row_size ? m_row_size : 1, 1));
    if (!row) {
        m_ended = true;
        VQZ_THROW_BAD_ALLOC(m_row_size);
    }
    if (m_own_buffer) std::free(mp_buf_begin);
    mp_buf_begin = row;
    mp_buf_end = row + m_row_size;
    m_buf_size = m_row_size;
    m_own_buffer = true;
    mp_pos = mp_buf_end;
    m_avail = 0;
}

bool DCTDecode::Start() {
    if (m_ended) return false;
    if (!m_initialized) {
        // A failed start leaves the filter ended.
        m_ended = true;
        Initialize();
        m_ended = false;
        m_initialized = true;
    }
    return true;
}

uint64_t DCTDecode::HeldBytes() const { return mp_jpeg->HeldBytes() + m_row_size; }

uint64_t DCTDecode::PassOver(uint64_t bytes) {
    uint64_t passed = std::min(bytes, m_avail);
    Consume(passed);
    if (passed == bytes || !Start() || m_row_size == 0) return passed;
    // The window is empty: whole scan lines from here.
    const uint64_t rows = std::min<uint64_t>((bytes - passed) / m_row_size, mp_jpeg->RowsLeft());
    if (rows == 0) return passed;
    uint32_t done = 0;
    const bool ok = mp_jpeg->SkipRows(static_cast<uint32_t>(rows), mp_buf_begin, done);
    m_count += done * m_row_size;
    passed += done * m_row_size;
    VQZ_DCT_REQUIRE(ok);
    return passed;
}

uint64_t DCTDecode::Process() {
    if (!Start()) return 0;
    if (mp_jpeg->RowsLeft() > 0) {
        VQZ_DCT_REQUIRE(mp_jpeg->ReadRow(mp_buf_begin));
        return m_row_size;
    }
    m_ended = true;
    VQZ_DCT_REQUIRE(mp_jpeg->Finish());
    return 0;
}

} // namespace Filters
} // namespace vqz
