#include "Filters/JpegDecompressor.h"

#include <algorithm>
#include <csetjmp>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <exception>

#include <jpeglib.h>

#include "Common/LibraryRoutines.h"
#include "Filters/Filter.h"

namespace vqz {
namespace Filters {

namespace {
// libjpeg's decompression routines, looked up when the first JPEG image is
// decoded, so that runs which decode none need not load the library.
#define FOLIAN_JPEG_DECOMPRESS_ROUTINES(X) \
    X(jpeg_CreateDecompress) \
    X(jpeg_destroy_decompress) \
    X(jpeg_finish_decompress) \
    X(jpeg_has_multiple_scans) \
    X(jpeg_read_header) \
    X(jpeg_read_scanlines) \
    X(jpeg_resync_to_restart) \
    X(jpeg_skip_scanlines) \
    X(jpeg_start_decompress) \
    X(jpeg_std_error)

FOLIAN_LIBRARY_ROUTINES(JpegDecompressRoutines, Jpeg, FOLIAN_JPEG_DECOMPRESS_ROUTINES, FOLIAN_JPEG_SONAME, "JPEG")

// Working memory the library may take for its whole-image coefficient buffers
// (progressive and multi-scan data); beyond it the library fails cleanly
// instead of allocating without bound for a header that claims a huge image.
constexpr long kMaxLibraryMemory = 4L * 1024 * 1024 * 1024;

// Handed out once the source is dry, so the library finishes the image.
const JOCTET kFakeEoi[2] = {0xFF, JPEG_EOI};
} // namespace

struct JpegDecompressor::Context {
    jpeg_decompress_struct cinfo;
    jpeg_error_mgr err;
    jpeg_source_mgr src;
    std::jmp_buf recovery;
    char message[JMSG_LENGTH_MAX];
    Filter* source = nullptr;
    // Bytes of the source window last handed to the library (0 for the fake
    // end-of-image marker): consumed from the source once the library moves on.
    size_t window = 0;
    bool created = false;
    // Set by a read callback whose source threw; re-raised by the caller.
    std::exception_ptr source_error;
    // What the library holds once decompression has started (HeldBytes).
    uint64_t held = 0;
};

namespace {
using Context = JpegDecompressor::Context;

Context* Ctx(j_common_ptr cinfo) { return static_cast<Context*>(cinfo->client_data); }
Context* Ctx(j_decompress_ptr cinfo) { return static_cast<Context*>(cinfo->client_data); }

// ---- error manager --------------------------------------------------------

void ErrorExit(j_common_ptr cinfo) {
    Context* c = Ctx(cinfo);
    (*cinfo->err->format_message)(cinfo, c->message);
    std::longjmp(c->recovery, 1);
}

void EmitMessage(j_common_ptr, int) {}
void OutputMessage(j_common_ptr) {}

// ---- source manager over a Filter -----------------------------------------

void InitSource(j_decompress_ptr) {}

// Moves past the window the library has used up and hands it the next one.
// Returns false when the source threw (the exception is kept in the context).
bool NextWindow(Context* c) {
    try {
        if (c->window) {
            c->source->Consume(c->window);
            c->window = 0;
        }
        uint64_t size = c->source ? c->source->Size() : 0;
        if (size == 0) {
            c->src.next_input_byte = kFakeEoi;
            c->src.bytes_in_buffer = sizeof(kFakeEoi);
        } else {
            c->src.next_input_byte = c->source->Begin();
            c->src.bytes_in_buffer = static_cast<size_t>(size);
            c->window = static_cast<size_t>(size);
        }
        return true;
    } catch (...) {
        c->source_error = std::current_exception();
    }
    return false;
}

// Leaves the library through the recovery point after a source exception.
// No object with a destructor is alive in this frame when it jumps.
[[noreturn]] void SourceFailed(Context* c) {
    std::snprintf(c->message, sizeof(c->message), "The JPEG data source failed");
    std::longjmp(c->recovery, 1);
}

boolean FillInputBuffer(j_decompress_ptr cinfo) {
    Context* c = Ctx(cinfo);
    if (!NextWindow(c)) SourceFailed(c);
    return TRUE;
}

void SkipInputData(j_decompress_ptr cinfo, long num_bytes) {
    Context* c = Ctx(cinfo);
    if (num_bytes <= 0) return;
    size_t n = static_cast<size_t>(num_bytes);
    while (n > c->src.bytes_in_buffer) {
        n -= c->src.bytes_in_buffer;
        if (!NextWindow(c)) SourceFailed(c);
        if (c->window == 0) return; // dry: leave the end-of-image marker in place
    }
    c->src.next_input_byte += n;
    c->src.bytes_in_buffer -= n;
}

void TermSource(j_decompress_ptr cinfo) {
    Context* c = Ctx(cinfo);
    if (c->window == 0) return;
    size_t used = c->window - c->src.bytes_in_buffer;
    try {
        c->source->Consume(used);
        c->window = 0;
        c->src.bytes_in_buffer = 0;
    } catch (...) {
        c->source_error = std::current_exception();
    }
    if (c->source_error) SourceFailed(c);
}

// ---- the recovery point ---------------------------------------------------
//
// Every library entry goes through Guarded(): it sets the recovery point and
// calls `op`. Neither this frame nor `op`'s frame holds objects with
// destructors, so a jump back here skips no clean-up.

using Op = void (*)(Context*, void*);

bool Guarded(Context* c, Op op, void* arg) {
    c->message[0] = '\0';
    if (setjmp(c->recovery)) return false;
    op(c, arg);
    return true;
}

void OpCreate(Context* c, void*) {
    Jpeg().jpeg_CreateDecompress(&c->cinfo, JPEG_LIB_VERSION, sizeof(c->cinfo));
    c->created = true;
    c->cinfo.mem->max_memory_to_use = kMaxLibraryMemory;
    c->src.init_source = InitSource;
    c->src.fill_input_buffer = FillInputBuffer;
    c->src.skip_input_data = SkipInputData;
    c->src.resync_to_restart = Jpeg().jpeg_resync_to_restart;
    c->src.term_source = TermSource;
    c->src.next_input_byte = nullptr;
    c->src.bytes_in_buffer = 0;
    c->cinfo.src = &c->src;
}

void OpReadHeader(Context* c, void*) { Jpeg().jpeg_read_header(&c->cinfo, TRUE); }

// Rows of one iMCU row of the output: the library decodes them together.
uint32_t RowsPerGroup(const jpeg_decompress_struct& ci) {
#if JPEG_LIB_VERSION >= 70
    const int scaled = ci.min_DCT_v_scaled_size;
#else
    const int scaled = ci.min_DCT_scaled_size;
#endif
    return static_cast<uint32_t>(std::max(1, ci.max_v_samp_factor * scaled));
}

void OpStart(Context* c, void*) {
    jpeg_decompress_struct& ci = c->cinfo;
    ci.do_fancy_upsampling = FALSE;
    Jpeg().jpeg_start_decompress(&ci);
    // Data of several scans (progressive ones) is held whole, as the
    // coefficients of every block; one scan is decoded an iMCU row at a
    // time, into a few rows of samples per component and of output.
    uint64_t held = 0;
    if (Jpeg().jpeg_has_multiple_scans(&ci)) {
        for (int i = 0; i < ci.num_components; ++i) {
            const jpeg_component_info& comp = ci.comp_info[i];
            const uint64_t h = static_cast<uint64_t>(std::max(1, comp.h_samp_factor));
            const uint64_t v = static_cast<uint64_t>(std::max(1, comp.v_samp_factor));
            const uint64_t across = (comp.width_in_blocks + h - 1) / h * h;
            const uint64_t down = (comp.height_in_blocks + v - 1) / v * v;
            held += across * down * sizeof(JBLOCK);
        }
    }
    const uint64_t row = static_cast<uint64_t>(ci.output_width) *
                         static_cast<uint64_t>(std::max(ci.num_components, ci.output_components));
    held += row * RowsPerGroup(ci) * 4;
    c->held = held;
}

struct SkipArgs {
    uint32_t rows;     // rows to pass over
    uint8_t* scratch;  // one output row
    uint32_t passed;
};

// Passes over rows: those before the next iMCU row boundary are decoded and
// dropped, whole iMCU rows are skipped, the rest decoded and dropped. The
// library's skip, started inside an iMCU row of data whose chroma is halved
// vertically (merged upsampling), gives the rows after the skip wrong; from
// a boundary over whole iMCU rows they are exactly the rows a plain read
// gives.
void OpSkip(Context* c, void* arg) {
    auto* a = static_cast<SkipArgs*>(arg);
    jpeg_decompress_struct& ci = c->cinfo;
    const uint32_t group = RowsPerGroup(ci);
    JSAMPROW rows[1] = {a->scratch};
    while (a->passed < a->rows && ci.output_scanline < ci.output_height) {
        const uint32_t left = a->rows - a->passed;
        if (ci.output_scanline % group == 0 && left >= group) {
            const JDIMENSION done = Jpeg().jpeg_skip_scanlines(&ci, left / group * group);
            a->passed += done;
            if (done == 0)
                break;
            continue;
        }
        Jpeg().jpeg_read_scanlines(&ci, rows, 1);
        ++a->passed;
    }
}

void OpReadRow(Context* c, void* row) {
    JSAMPROW rows[1] = {static_cast<JSAMPROW>(row)};
    Jpeg().jpeg_read_scanlines(&c->cinfo, rows, 1);
}

void OpFinish(Context* c, void*) { Jpeg().jpeg_finish_decompress(&c->cinfo); }

void OpDestroy(Context* c, void*) { Jpeg().jpeg_destroy_decompress(&c->cinfo); }
} // namespace

JpegDecompressor::JpegDecompressor(Filter* source) : mp_ctx(std::make_unique<Context>()) {
    Context* c = mp_ctx.get();
    std::memset(&c->cinfo, 0, sizeof(c->cinfo));
    c->source = source;
    c->cinfo.err = Jpeg().jpeg_std_error(&c->err);
    c->err.error_exit = ErrorExit;
    c->err.emit_message = EmitMessage;
    c->err.output_message = OutputMessage;
    c->cinfo.client_data = c;
    Guarded(c, OpCreate, nullptr);
}

JpegDecompressor::~JpegDecompressor() {
    // Also after a failed creation: the library frees what it had allocated.
    Guarded(mp_ctx.get(), OpDestroy, nullptr);
}

bool JpegDecompressor::Ok() const { return mp_ctx->created; }

void JpegDecompressor::ReleaseSource() {
    Context* c = mp_ctx.get();
    if (c->source && c->window) c->source->Consume(c->window - c->src.bytes_in_buffer);
    c->source = nullptr;
    c->window = 0;
    c->src.next_input_byte = nullptr;
    c->src.bytes_in_buffer = 0;
}

void JpegDecompressor::SetSource(Filter* source) {
    Context* c = mp_ctx.get();
    c->source = source;
    c->window = 0;
    c->src.next_input_byte = nullptr;
    c->src.bytes_in_buffer = 0;
}

bool JpegDecompressor::ReadHeader(Header& header) {
    Context* c = mp_ctx.get();
    if (!Guarded(c, OpReadHeader, nullptr)) return false;
    header.width = c->cinfo.image_width;
    header.height = c->cinfo.image_height;
    header.components = c->cinfo.num_components;
    header.adobe_marker = c->cinfo.saw_Adobe_marker;
    return true;
}

void JpegDecompressor::SetCodedSpace(CodedSpace space) {
    // Coded space and the library's default output space for it, by CodedSpace.
    static const J_COLOR_SPACE kSpaces[][2] = {
        {JCS_GRAYSCALE, JCS_GRAYSCALE}, {JCS_RGB, JCS_RGB}, {JCS_YCbCr, JCS_RGB},
        {JCS_CMYK, JCS_CMYK},           {JCS_YCCK, JCS_CMYK},
    };
    const J_COLOR_SPACE* pair = kSpaces[static_cast<int>(space)];
    mp_ctx->cinfo.jpeg_color_space = pair[0];
    mp_ctx->cinfo.out_color_space = pair[1];
}

bool JpegDecompressor::Start(uint32_t& output_width, int32_t& output_components) {
    Context* c = mp_ctx.get();
    if (!Guarded(c, OpStart, nullptr)) return false;
    output_width = c->cinfo.output_width;
    output_components = c->cinfo.output_components;
    return true;
}

uint32_t JpegDecompressor::RowsLeft() const {
    const jpeg_decompress_struct& ci = mp_ctx->cinfo;
    return ci.output_scanline < ci.output_height ? ci.output_height - ci.output_scanline : 0;
}

bool JpegDecompressor::ReadRow(uint8_t* row) { return Guarded(mp_ctx.get(), OpReadRow, row); }

bool JpegDecompressor::SkipRows(uint32_t rows, uint8_t* scratch, uint32_t& passed) {
    SkipArgs args{rows, scratch, 0};
    const bool ok = Guarded(mp_ctx.get(), OpSkip, &args);
    passed = args.passed;
    return ok;
}

uint64_t JpegDecompressor::HeldBytes() const { return mp_ctx->held; }

bool JpegDecompressor::Finish() { return Guarded(mp_ctx.get(), OpFinish, nullptr); }

const char* JpegDecompressor::Message() const { return mp_ctx->message; }

void JpegDecompressor::RethrowSourceError() {
    if (std::exception_ptr e = mp_ctx->source_error) {
        mp_ctx->source_error = nullptr;
        std::rethrow_exception(e);
    }
}

} // namespace Filters
} // namespace vqz
