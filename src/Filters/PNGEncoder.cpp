/*
 * Drives libpng's writing side and turns its errors, which arrive as long jumps, into a bool
 * result. The chunk and row calls pack their arguments into a small struct and go through Run to
 * RunStep, which arms the jump target and calls one step function. While a step runs, libpng calls
 * back into WriteFn and FlushFn, which pass the bytes on to the caller's sink. State ties the two
 * directions together: it holds libpng's structures, the sink and the first failure, after which
 * Run refuses further steps. The write and info structures come first, then the sink and header,
 * then the info chunks, the rows and the end.
 */
#include "Filters/PNGEncoder.h"

#include <png.h>
#include <zlib.h>

#include <cstdio>
#include <cstring>

#include "Common/LibraryRoutines.h"

namespace vqz {
namespace Filters {
namespace PNG {

namespace {
// libpng's writing routines, looked up when the first PNG is written, so
// that runs which write none need not load the library.
#define FOLIAN_PNG_WRITE_ROUTINES(X) \
    X(png_create_info_struct) \
    X(png_create_write_struct) \
    X(png_destroy_write_struct) \
    X(png_error) \
    X(png_get_error_ptr) \
    X(png_get_io_ptr) \
    X(png_get_rowbytes) \
    X(png_longjmp) \
    X(png_set_IHDR) \
    X(png_set_PLTE) \
    X(png_set_compression_buffer_size) \
    X(png_set_compression_level) \
    X(png_set_compression_strategy) \
    X(png_set_longjmp_fn) \
    X(png_set_pHYs) \
    X(png_set_user_limits) \
    X(png_set_write_fn) \
    X(png_write_chunk) \
    X(png_write_end) \
    X(png_write_info) \
    X(png_write_row)

FOLIAN_LIBRARY_ROUTINES(PngWriteRoutines, Png, FOLIAN_PNG_WRITE_ROUTINES, FOLIAN_PNG_SONAME, "PNG")
} // namespace

// libpng holds this object's address as both its error pointer and its I/O pointer, so it must not
// move while the write structure exists.
struct PNGEncoder::State {
    png_structp png = nullptr;
    png_infop info = nullptr;
    // Borrowed: it must outlive the last step that can write or flush.
    PNGSink* sink = nullptr;
    // Set on the first failure and not cleared again, not even by Destroy.
    bool failed = false;
    std::exception_ptr sink_error;
    char message[256] = {};

    // Both run inside libpng's frames: they catch everything.
    bool SinkWrite(const uint8_t* data, size_t size) noexcept
    {
        try {
            sink->Write(data, size);
            return true;
        } catch (...) {
            // An exception must not unwind through libpng's C frames, so it is parked here and the
            // callback reports false instead.
            sink_error = std::current_exception();
            return false;
        }
    }

    bool SinkFlush() noexcept
    {
        try {
            sink->Flush();
            return true;
        } catch (...) {
            sink_error = std::current_exception();
            return false;
        }
    }
};

namespace {

using State = PNGEncoder::State;

// --- Called by libpng. C-style bodies: png_error jumps out of them. ---

void ErrorFn(png_structp png, png_const_charp text)
{
    // libpng requires that an error handler does not return. The text is copied first, cut to 255
    // characters if longer, because the jump abandons the frames that produced it.
    auto* s = static_cast<State*>(Png().png_get_error_ptr(png));
    if (s) {
        s->failed = true;
        std::snprintf(s->message, sizeof(s->message), "%s", text ? text : "");
    }
    Png().png_longjmp(png, 1);
}

void WarningFn(png_structp, png_const_charp) {}

void WriteFn(png_structp png, png_bytep data, size_t size)
{
    // The sink's exception has been caught and stored by the time SinkWrite returns, so the jump
    // out of png_error skips no handler or destructor.
    auto* s = static_cast<State*>(Png().png_get_io_ptr(png));
    if (!s->SinkWrite(data, size))
        Png().png_error(png, "Write Error");
}

void FlushFn(png_structp png)
{
    auto* s = static_cast<State*>(Png().png_get_io_ptr(png));
    if (!s->SinkFlush())
        Png().png_error(png, "Flush Error");
}

// --- The one place that sets the jump target. Nothing with a destructor
// lives in this frame or in the library frames a longjmp leaves. ---

using Step = void (*)(State*, const void*);

int RunStep(State* s, Step step, const void* arg)
{
    // setjmp returns 0 at first and the step runs; an error in it jumps back here with 1, and the
    // result is 0. The target is valid only while this frame is live, so it is set anew for each
    // step.
    if (setjmp(*Png().png_set_longjmp_fn(s->png, longjmp, sizeof(jmp_buf))))
        return 0;
    step(s, arg);
    return 1;
}

struct Header {
    uint32_t width, height;
    int bit_depth, color_type;
};

struct Physical {
    uint32_t x, y;
    int unit;
};

struct Palette {
    const uint8_t* rgb;
    int count;
};

void StepSink(State* s, const void*) { Png().png_set_write_fn(s->png, s, &WriteFn, &FlushFn); }

void StepHeader(State* s, const void* arg)
{
    const auto* h = static_cast<const Header*>(arg);
    Png().png_set_IHDR(s->png, s->info, h->width, h->height, h->bit_depth, h->color_type, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_BASE, PNG_FILTER_TYPE_BASE);
}

void StepPhysical(State* s, const void* arg)
{
    const auto* p = static_cast<const Physical*>(arg);
    Png().png_set_pHYs(s->png, s->info, p->x, p->y, p->unit);
}

void StepPalette(State* s, const void* arg)
{
    const auto* p = static_cast<const Palette*>(arg);
    png_color entries[PNG_MAX_PALETTE_LENGTH];
    // Clamped to the size of the local array. Entry 2, for example, takes bytes 6, 7 and 8 of the
    // triples.
    const int count = p->count < PNG_MAX_PALETTE_LENGTH ? p->count : PNG_MAX_PALETTE_LENGTH;
    for (int i = 0; i < count; ++i) {
        entries[i].red = p->rgb[3 * i];
        entries[i].green = p->rgb[3 * i + 1];
        entries[i].blue = p->rgb[3 * i + 2];
    }
    Png().png_set_PLTE(s->png, s->info, entries, count);
}

void StepWriteInfo(State* s, const void*) { Png().png_write_info(s->png, s->info); }

struct Compression {
    int level;
    bool filtered;
    uint32_t buffer;
};

// Has to run before the first row, when libpng sets up its zlib stream. The strategy is set even
// when it is the default, since libpng otherwise picks one from the row filters.
void StepCompression(State* s, const void* arg)
{
    const auto* c = static_cast<const Compression*>(arg);
    Png().png_set_compression_level(s->png, c->level);
    Png().png_set_compression_strategy(s->png, c->filtered ? Z_FILTERED : Z_DEFAULT_STRATEGY);
    Png().png_set_compression_buffer_size(s->png, c->buffer);
}

void StepRow(State* s, const void* row) { Png().png_write_row(s->png, static_cast<png_const_bytep>(row)); }

struct Chunk {
    const char* name;
    const uint8_t* data;
    size_t size;
};

// libpng adds the length and checksum, but its own count of rows does not advance.
void StepChunk(State* s, const void* arg)
{
    const auto* c = static_cast<const Chunk*>(arg);
    Png().png_write_chunk(s->png, reinterpret_cast<png_const_bytep>(c->name), c->data, c->size);
}

void StepEnd(State* s, const void*) { Png().png_write_end(s->png, s->info); }

} // namespace

PNGEncoder::PNGEncoder() : mp_state(new State) {}

PNGEncoder::~PNGEncoder() { Destroy(); }

// May be called repeatedly. The failure flag, message and sink exception survive it; later steps
// fail and RowBytes gives 0.
void PNGEncoder::Destroy() noexcept
{
    State* s = mp_state.get();
    if (s->png)
        Png().png_destroy_write_struct(&s->png, s->info ? &s->info : nullptr);
    s->png = nullptr;
    s->info = nullptr;
}

bool PNGEncoder::CreateWriteStruct()
{
    State* s = mp_state.get();
    if (!s->png) {
        // Gives null when the loaded library does not match the version of the header compiled
        // against.
        s->png = Png().png_create_write_struct(PNG_LIBPNG_VER_STRING, s, &ErrorFn, &WarningFn);
        // libpng refuses images wider or higher than 1,000,000 pixels unless
        // told otherwise; PNG itself holds up to 2^31 - 1 a side.
        if (s->png)
            Png().png_set_user_limits(s->png, kMaxSide, kMaxSide);
    }
    return s->png != nullptr;
}

bool PNGEncoder::CreateInfoStruct()
{
    State* s = mp_state.get();
    if (s->png && !s->info)
        s->info = Png().png_create_info_struct(s->png);
    return s->info != nullptr;
}

namespace {

// A failed step leaves libpng's structures half way through an operation, so nothing but Destroy
// may follow it. A step tried before both structures exist counts as a failure too, and creating
// them later does not undo that.
bool Run(State* s, Step step, const void* arg)
{
    if (s->failed || !s->png || !s->info) {
        s->failed = true;
        return false;
    }
    if (!RunStep(s, step, arg))
        s->failed = true;
    return !s->failed;
}

} // namespace

bool PNGEncoder::SetSink(PNGSink& sink)
{
    mp_state->sink = &sink;
    return Run(mp_state.get(), &StepSink, nullptr);
}

bool PNGEncoder::SetHeader(uint32_t width, uint32_t height, int bit_depth, int color_type)
{
    const Header h{width, height, bit_depth, color_type};
    return Run(mp_state.get(), &StepHeader, &h);
}

bool PNGEncoder::SetPhysical(uint32_t x_per_unit, uint32_t y_per_unit, int unit)
{
    const Physical p{x_per_unit, y_per_unit, unit};
    return Run(mp_state.get(), &StepPhysical, &p);
}

bool PNGEncoder::SetPalette(const uint8_t* rgb, int count)
{
    const Palette p{rgb, count};
    return Run(mp_state.get(), &StepPalette, &p);
}

bool PNGEncoder::WriteInfo() { return Run(mp_state.get(), &StepWriteInfo, nullptr); }

bool PNGEncoder::SetCompression(int level, bool filtered, uint32_t buffer)
{
    const Compression c{level, filtered, buffer};
    return Run(mp_state.get(), &StepCompression, &c);
}

// Meaningful once SetHeader has succeeded: 10 pixels of 1-bit grey give 2 bytes.
uint64_t PNGEncoder::RowBytes() const
{
    const State* s = mp_state.get();
    return s->png && s->info ? Png().png_get_rowbytes(s->png, s->info) : 0;
}

// The row must hold RowBytes() bytes. libpng copies it, so the caller may reuse the buffer for the
// next one.
bool PNGEncoder::WriteRow(const uint8_t* row) { return Run(mp_state.get(), &StepRow, row); }

bool PNGEncoder::WriteChunk(const char* name, const uint8_t* data, size_t size)
{
    const Chunk c{name, data, size};
    return Run(mp_state.get(), &StepChunk, &c);
}

bool PNGEncoder::WriteEnd() { return Run(mp_state.get(), &StepEnd, nullptr); }

bool PNGEncoder::Failed() const { return mp_state->failed; }

// Null when the failure was libpng's own, which lets a caller tell the two kinds apart.
std::exception_ptr PNGEncoder::SinkError() const { return mp_state->sink_error; }

const char* PNGEncoder::LastLibraryMessage() const { return mp_state->message; }

} // namespace PNG
} // namespace Filters
} // namespace vqz
