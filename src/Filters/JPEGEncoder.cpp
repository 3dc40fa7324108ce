/*
 * Drives libjpeg's compressor through small steps, each run by RunStep under its own setjmp. A
 * step may call back into the destination functions, which move the sink's windows in and out of
 * libjpeg, or into ErrorExit, which sets err and jumps back to RunStep. Both sides share the State
 * object, which the callbacks reach through client_data. Since err is never cleared, later steps
 * are skipped.
 */
#include "Filters/JPEGEncoder.h"

#include <csetjmp>
#include <cstddef>
#include <cstdio>
#include <cstring>

// jpeglib.h needs size_t and FILE declared before it.
#include <jpeglib.h>
#include <jerror.h>

#include "Common/LibraryRoutines.h"

namespace vqz {
namespace Filters {
namespace JPEG {

namespace {
// libjpeg's compression routines, looked up when the first JPEG is written,
// so that runs which write none need not load the library.
#define FOLIAN_JPEG_COMPRESS_ROUTINES(X) \
    X(jpeg_CreateCompress) \
    X(jpeg_destroy_compress) \
    X(jpeg_finish_compress) \
    X(jpeg_set_defaults) \
    X(jpeg_set_quality) \
    X(jpeg_start_compress) \
    X(jpeg_std_error) \
    X(jpeg_write_scanlines)

FOLIAN_LIBRARY_ROUTINES(JpegCompressRoutines, Jpeg, FOLIAN_JPEG_COMPRESS_ROUTINES, FOLIAN_JPEG_SONAME, "JPEG")
} // namespace

// Lives on the heap behind mp_state, because libjpeg keeps pointers into it (cinfo.err,
// cinfo.dest, client_data), so its address must not change.
struct JPEGEncoder::State {
    jpeg_compress_struct cinfo;
    jpeg_error_mgr jerr;
    jpeg_destination_mgr dest;
    std::jmp_buf jmp;
    unsigned char err = 0; // set by the error exit; never cleared
    bool created = false;
    JPEGDestination* sink = nullptr;
    std::exception_ptr sink_error;
    char message[JMSG_LENGTH_MAX] = {};

    // Takes the sink's next window into the library's destination fields.
    // Catches everything: it runs inside libjpeg's frames.
    bool TakeWindow() noexcept
    {
        try {
            const uint64_t n = sink->Size();
            uint8_t* p = sink->Begin();
            // Having no room is not an exception: sink_error stays empty and the caller sees a
            // plain library error.
            if (n == 0 || !p)
                return false;
            dest.next_output_byte = p;
            dest.free_in_buffer = static_cast<size_t>(n);
            return true;
        } catch (...) {
            sink_error = std::current_exception();
            return false;
        }
    }

    bool ConsumeWindow(uint64_t used) noexcept
    {
        try {
            sink->Consume(used);
            return true;
        } catch (...) {
            sink_error = std::current_exception();
            return false;
        }
    }
};

namespace {

using State = JPEGEncoder::State;

State* StateOf(j_common_ptr c) { return static_cast<State*>(c->client_data); }
State* StateOf(j_compress_ptr c) { return static_cast<State*>(c->client_data); }

// --- Called by libjpeg. C-style bodies: the error exit jumps out of them. ---

void ErrorExit(j_common_ptr c)
{
    State* s = StateOf(c);
    s->err = 1;
    (*c->err->format_message)(c, s->message);
    std::longjmp(s->jmp, 1);
}

void EmitMessage(j_common_ptr, int) {}
void OutputMessage(j_common_ptr) {}

void InitDestination(j_compress_ptr c)
{
    if (!StateOf(c)->TakeWindow())
        ERREXIT(c, JERR_FILE_WRITE);
}

boolean EmptyOutputBuffer(j_compress_ptr c)
{
    State* s = StateOf(c);
    // The library filled the whole window.
    bool ok = false;
    // Size() is evaluated here, outside ConsumeWindow's own try, so it needs this one. The whole
    // window counts as used, whatever free_in_buffer says, since libjpeg may not have updated it
    // yet.
    try {
        ok = s->ConsumeWindow(s->sink->Size());
    } catch (...) {
        s->sink_error = std::current_exception();
    }
    // If the sink failed to consume, it is not asked for another window. ERREXIT stands after the
    // catch block, so that no jump leaves a handler.
    if (!ok || !s->TakeWindow())
        ERREXIT(c, JERR_FILE_WRITE);
    return TRUE;
}

void TermDestination(j_compress_ptr c)
{
    State* s = StateOf(c);
    bool ok = false;
    try {
        const uint64_t size = s->sink->Size();
        // The last window may be only part full: with a size of 4096 and 1000 bytes still free,
        // 3096 are consumed.
        ok = s->ConsumeWindow(size - s->dest.free_in_buffer);
    } catch (...) {
        s->sink_error = std::current_exception();
    }
    if (!ok)
        ERREXIT(c, JERR_FILE_WRITE);
}

// --- The one place that calls setjmp. Nothing with a destructor lives in this
// frame or in the library frames a longjmp leaves. ---

using Step = void (*)(State*, const void*);

// Returns 1 when the step ran through and 0 when ErrorExit jumped back. The jump target is set
// anew for each step, because it dies with this frame.
int RunStep(State* s, Step step, const void* arg)
{
    if (setjmp(s->jmp))
        return 0;
    step(s, arg);
    return 1;
}

// libjpeg compares this version and struct size with its own and takes the error exit on a
// mismatch.
void StepCreate(State* s, const void*) { Jpeg().jpeg_CreateCompress(&s->cinfo, JPEG_LIB_VERSION, sizeof(s->cinfo)); }
void StepDefaults(State* s, const void*) { Jpeg().jpeg_set_defaults(&s->cinfo); }
void StepQuality(State* s, const void* q) { Jpeg().jpeg_set_quality(&s->cinfo, *static_cast<const int*>(q), TRUE); }
void StepStart(State* s, const void*) { Jpeg().jpeg_start_compress(&s->cinfo, TRUE); }
void StepFinish(State* s, const void*) { Jpeg().jpeg_finish_compress(&s->cinfo); }

void StepRow(State* s, const void* row)
{
    JSAMPROW rows[1] = {static_cast<JSAMPROW>(const_cast<void*>(row))};
    // libjpeg only warns about a row beyond image_height and returns 0; this makes it an error.
    if (Jpeg().jpeg_write_scanlines(&s->cinfo, rows, 1) != 1)
        ERREXIT(&s->cinfo, JERR_FILE_WRITE);
}

} // namespace

JPEGEncoder::JPEGEncoder(JPEGDestination& dest) : mp_state(new State)
{
    State* s = mp_state.get();
    std::memset(&s->cinfo, 0, sizeof(s->cinfo));
    s->sink = &dest;
    s->cinfo.err = Jpeg().jpeg_std_error(&s->jerr);
    s->jerr.error_exit = &ErrorExit;
    s->jerr.emit_message = &EmitMessage;
    s->jerr.output_message = &OutputMessage;
    // Set before creation as well, because ErrorExit needs it if the creation itself fails.
    s->cinfo.client_data = s;
    // On failure err is set and created stays false, so later steps and Destroy do nothing.
    if (!RunStep(s, &StepCreate, nullptr))
        return;
    // jpeg_create_compress cleared the struct but keeps err; client_data too.
    s->cinfo.client_data = s;
    s->created = true;
    s->dest.init_destination = &InitDestination;
    s->dest.empty_output_buffer = &EmptyOutputBuffer;
    s->dest.term_destination = &TermDestination;
    // Installed only now, since creation clears cinfo.
    s->cinfo.dest = &s->dest;
}

JPEGEncoder::~JPEGEncoder() { Destroy(); }

// May run more than once, as created guards it. err, message and sink_error outlive the
// compressor, so they can be read afterwards.
void JPEGEncoder::Destroy() noexcept
{
    State* s = mp_state.get();
    if (s->created) {
        Jpeg().jpeg_destroy_compress(&s->cinfo);
        s->created = false;
    }
}

// Only fills fields without calling libjpeg, so it needs no RunStep; libjpeg judges the values in
// a later step.
void JPEGEncoder::SetImage(uint32_t width, uint32_t height, int components, JPEGColorSpace space)
{
    State* s = mp_state.get();
    if (s->err)
        return;
    s->cinfo.image_width = width;
    s->cinfo.image_height = height;
    s->cinfo.input_components = components;
    switch (space) {
    case JPEGColorSpace::Grey: s->cinfo.in_color_space = JCS_GRAYSCALE; break;
    case JPEGColorSpace::RGB: s->cinfo.in_color_space = JCS_RGB; break;
    case JPEGColorSpace::CMYK: s->cinfo.in_color_space = JCS_CMYK; break;
    case JPEGColorSpace::Unknown: s->cinfo.in_color_space = JCS_UNKNOWN; break;
    }
}

void JPEGEncoder::SetDefaults()
{
    if (!mp_state->err)
        RunStep(mp_state.get(), &StepDefaults, nullptr);
}

void JPEGEncoder::SetDensity(uint16_t dots_per_inch)
{
    State* s = mp_state.get();
    if (s->err)
        return;
    s->cinfo.density_unit = 1;
    s->cinfo.X_density = dots_per_inch;
    s->cinfo.Y_density = dots_per_inch;
}

void JPEGEncoder::SetQuality(int quality)
{
    if (!mp_state->err)
        RunStep(mp_state.get(), &StepQuality, &quality);
}

void JPEGEncoder::Start()
{
    if (!mp_state->err)
        RunStep(mp_state.get(), &StepStart, nullptr);
}

void JPEGEncoder::WriteRow(const uint8_t* row)
{
    if (!mp_state->err)
        RunStep(mp_state.get(), &StepRow, row);
}

// libjpeg reports an error here if fewer than image_height rows were written.
void JPEGEncoder::Finish()
{
    if (!mp_state->err)
        RunStep(mp_state.get(), &StepFinish, nullptr);
}

bool JPEGEncoder::Failed() const { return mp_state->err != 0; }

std::exception_ptr JPEGEncoder::SinkError() const { return mp_state->sink_error; }

// The text lies in the State, so the pointer is valid only as long as the encoder.
const char* JPEGEncoder::LastLibraryMessage() const { return mp_state->message; }

} // namespace JPEG
} // namespace Filters
} // namespace vqz
