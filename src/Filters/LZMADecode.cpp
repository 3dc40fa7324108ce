// The one file that talks to liblzma.
#include "Filters/LZMADecode.h"

#include <lzma.h>

#include "Common/Exception.h"
#include "Common/LibraryRoutines.h"

namespace vqz {
namespace {

// liblzma's routines used here, looked up when LZMA data is first decoded,
// so that runs which decode none need not load the library.
#define FOLIAN_LZMA_ROUTINES(X) \
    X(lzma_code) \
    X(lzma_end) \
    X(lzma_properties_decode) \
    X(lzma_raw_decoder)

FOLIAN_LIBRARY_ROUTINES(LzmaRoutines, Lzma, FOLIAN_LZMA_ROUTINES, FOLIAN_LZMA_SONAME, "LZMA decoding")

} // namespace
} // namespace vqz

#include <algorithm>
#include <cstring>

#include "Common/Allocator.h"
#include "Common/Exception.h"

namespace vqz {
namespace Filters {

namespace {
constexpr int SZ_OK = 0;
constexpr int SZ_ERROR_DATA = 1;

// liblzma allocation callbacks over the SDK allocator; they never let an
// exception into the library.
void* LzmaAlloc(void* opaque, size_t nmemb, size_t size) {
    if (size != 0 && nmemb > SIZE_MAX / size) return nullptr;
    try {
        return static_cast<BasicAllocator*>(opaque)->Allocate(static_cast<uint64_t>(nmemb) * size);
    } catch (...) {
        return nullptr;
    }
}

void LzmaFree(void* opaque, void* ptr) {
    if (ptr) static_cast<BasicAllocator*>(opaque)->Deallocate(ptr);
}
} // namespace

struct LZMADecode::State {
    lzma_allocator allocator{};
    uint8_t props[kHeaderSize] = {};
    lzma_stream stream = LZMA_STREAM_INIT;
    bool ready = false;

    ~State() {
        if (ready) Lzma().lzma_end(&stream);
    }
};

LZMADecode::LZMADecode(std::unique_ptr<Filter> source)
    : BufFilter(std::move(source), kBufferSize, true), m_allocator(GetDefaultAllocator()) {}

LZMADecode::~LZMADecode() = default;

void LZMADecode::Allocate() {
    auto state = std::make_unique<State>();
    state->allocator.alloc = &LzmaAlloc;
    state->allocator.free = &LzmaFree;
    state->allocator.opaque = &m_allocator;

    // The header may arrive over several windows.
    uint32_t avail = 0;
    while (avail < kHeaderSize) {
        const uint64_t n = mp_attached ? mp_attached->Size() : 0;
        if (n == 0) break;
        const uint32_t take = static_cast<uint32_t>(std::min<uint64_t>(n, kHeaderSize - avail));
        std::memcpy(state->props + avail, mp_attached->Begin(), take);
        mp_attached->Consume(take);
        avail += take;
    }
    VQZ_CHECK(avail >= 5, "Not enough data to get lzma properties");

    lzma_filter filters[2] = {{LZMA_FILTER_LZMA1, nullptr}, {LZMA_VLI_UNKNOWN, nullptr}};
    const lzma_ret decoded =
        Lzma().lzma_properties_decode(&filters[0], &state->allocator, state->props,
                                                    kHeaderSize);
    if (decoded == LZMA_OK) {
        auto* options = static_cast<lzma_options_lzma*>(filters[0].options);
        options->dict_size = std::min(options->dict_size, kMaxDictionarySize);
        state->stream.allocator = &state->allocator;
        state->ready = Lzma().lzma_raw_decoder(&state->stream, filters) == LZMA_OK;
        LzmaFree(&m_allocator, filters[0].options);
    }
    // Properties the library rejects, or a dictionary it could not allocate,
    // leave no usable decoder: that is a decoding error.
    const int res = state->ready ? SZ_OK : SZ_ERROR_DATA;
    VQZ_CHECK(res == SZ_OK, "error in lzma decoding process");
    mp_state = std::move(state);
}

uint64_t LZMADecode::Process() {
    if (m_ended) return 0;
    if (!mp_state) Allocate();
    lzma_stream& z = mp_state->stream;
    z.next_out = mp_buf_begin;
    z.avail_out = m_buf_size;
    // Keep going until some output is produced: a window may be used up by
    // the decoder without giving a byte.
    while (z.avail_out == m_buf_size) {
        const uint64_t n = mp_attached->Size();
        z.next_in = n ? mp_attached->Begin() : nullptr;
        z.avail_in = n;
        const lzma_ret ret = Lzma().lzma_code(&z, LZMA_RUN);
        if (n) mp_attached->Consume(n - z.avail_in);
        if (ret == LZMA_STREAM_END) {
            m_ended = true;
            break;
        }
        if (ret == LZMA_BUF_ERROR || (ret == LZMA_OK && n == 0 && z.avail_out == m_buf_size)) {
            // Nothing more can come: the source is exhausted.
            m_ended = true;
            break;
        }
        const int res = ret == LZMA_OK ? SZ_OK : SZ_ERROR_DATA;
        VQZ_CHECK(res == SZ_OK, "error in lzma decoding process");
    }
    return m_buf_size - z.avail_out;
}

} // namespace Filters
} // namespace vqz
