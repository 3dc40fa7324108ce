#include "Filters/OpenJPEGDecoder.h"

#include <openjpeg.h>

#include "Common/Exception.h"
#include "Common/LibraryRoutines.h"

namespace vqz {
namespace {

// OpenJPEG's routines used here, looked up when a JPEG 2000 image is first
// decoded: most runs never meet one, and need not load the library.
#define FOLIAN_OPENJP2_ROUTINES(X) \
    X(opj_create_decompress) \
    X(opj_decode) \
    X(opj_decoder_set_strict_mode) \
    X(opj_destroy_codec) \
    X(opj_destroy_cstr_info) \
    X(opj_end_decompress) \
    X(opj_get_cstr_info) \
    X(opj_image_data_alloc) \
    X(opj_image_destroy) \
    X(opj_read_header) \
    X(opj_set_decode_area) \
    X(opj_set_default_decoder_parameters) \
    X(opj_set_error_handler) \
    X(opj_set_info_handler) \
    X(opj_set_warning_handler) \
    X(opj_setup_decoder) \
    X(opj_stream_create) \
    X(opj_stream_destroy) \
    X(opj_stream_set_read_function) \
    X(opj_stream_set_seek_function) \
    X(opj_stream_set_skip_function) \
    X(opj_stream_set_user_data) \
    X(opj_stream_set_user_data_length)

FOLIAN_LIBRARY_ROUTINES(OpenJpegRoutines, OpenJpeg, FOLIAN_OPENJP2_ROUTINES, FOLIAN_OPENJP2_SONAME, "JPEG 2000 decoding")

} // namespace
} // namespace vqz

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <numeric>
#include <string_view>

#include "Common/CheckedMath.h"
#include "Common/Exception.h"
#include "Filters/DecodedImageLimit.h"
#include "Filters/JPXTileParts.h"
#include "Filters/KeptWholeDecodes.h"
#include "Filters/MotionJPEG2000.h"

namespace vqz {
namespace Filters {

namespace {

// OpenJPEG works on 32-bit samples, so its own component buffers take four
// bytes per sample on top of our 8-bit output.
constexpr uint64_t kLibraryBytesPerSample = 4;
// Room OpenJPEG's read buffer asks for at a time.
constexpr size_t kStreamChunk = 64 * 1024;
// A larger alignment (of many levels or odd subsamplings) decodes the whole
// image.
constexpr uint64_t kMaxAlign = uint64_t(1) << 20;
// Widest sample precision we scale with 64-bit arithmetic.
constexpr uint32_t kMaxPrecision = 31;
// Largest area of rows kept for the next decoder of the same data.
constexpr size_t kMaxKeptBytes = size_t(32) << 20;

// The rows of the last area decoded in a band, kept for the next decoder of
// the same data at the same depth: a page drawn in strips makes a decoder
// for each strip, and a strip's rows often start in the area the last one
// decoded (areas start and end on aligned rows, which strips do not).
struct KeptArea {
    uint64_t key = 0;
    uint32_t from = 0, to = 0;
    std::vector<uint8_t> rows;
};
std::mutex g_kept_mutex;
KeptArea g_kept;
// Whole-image decodes begun, for the tests to count.
std::atomic<uint64_t> g_whole_decodes{0};

// Receives OpenJPEG's messages. It runs inside C frames, so it only records:
// the error is raised by the C++ caller once the C call has returned.
// Warnings only keep their first text, which may name why a later error
// came.
struct JPXErrorHandler {
    bool m_should_raise_message_exception;
    bool m_failed = false;
    char m_text[256] = {};

    static void PutText(const char* msg, void* client) noexcept {
        auto* self = static_cast<JPXErrorHandler*>(client);
        if (self->m_text[0] == '\0' && msg) {
            std::snprintf(self->m_text, sizeof self->m_text, "%s", msg);
            // OpenJPEG ends its messages with a line break, some with a
            // space before it.
            size_t n = std::strlen(self->m_text);
            while (n > 0 && (self->m_text[n - 1] == '\n' || self->m_text[n - 1] == ' ')) self->m_text[--n] = '\0';
        }
        if (self->m_should_raise_message_exception) self->m_failed = true;
    }
};

// What a failed call of OpenJPEG's says: its error, else its first warning.
std::string Reason(const JPXErrorHandler& errors, const JPXErrorHandler& warnings) {
    const char* text = errors.m_text[0] ? errors.m_text : warnings.m_text;
    if (text[0] == '\0') return "JPXDecode: An error occurred reading the image";
    return std::string("JPXDecode: OpenJPEG: ") + text;
}

// A read-only source over a memory block, for OpenJPEG's stream callbacks.
struct MemorySource {
    const uint8_t* data;
    size_t size;
    size_t pos = 0;

    static OPJ_SIZE_T Read(void* buffer, OPJ_SIZE_T n, void* user) noexcept {
        auto* s = static_cast<MemorySource*>(user);
        const size_t left = s->size - s->pos;
        if (left == 0) return static_cast<OPJ_SIZE_T>(-1);
        const size_t take = std::min<size_t>(n, left);
        std::memcpy(buffer, s->data + s->pos, take);
        s->pos += take;
        return take;
    }
    static OPJ_OFF_T Skip(OPJ_OFF_T n, void* user) noexcept {
        auto* s = static_cast<MemorySource*>(user);
        if (n < 0) {
            const size_t back = std::min<size_t>(static_cast<size_t>(-n), s->pos);
            s->pos -= back;
            return -static_cast<OPJ_OFF_T>(back);
        }
        const size_t fwd = std::min<size_t>(static_cast<size_t>(n), s->size - s->pos);
        s->pos += fwd;
        return static_cast<OPJ_OFF_T>(fwd);
    }
    static OPJ_BOOL Seek(OPJ_OFF_T n, void* user) noexcept {
        auto* s = static_cast<MemorySource*>(user);
        if (n < 0 || static_cast<uint64_t>(n) > s->size) return OPJ_FALSE;
        s->pos = static_cast<size_t>(n);
        return OPJ_TRUE;
    }
};

struct CodecDeleter {
    void operator()(opj_codec_t* c) const { OpenJpeg().opj_destroy_codec(c); }
};
struct StreamDeleter {
    void operator()(opj_stream_t* s) const { OpenJpeg().opj_stream_destroy(s); }
};
struct ImageDeleter {
    void operator()(opj_image_t* i) const { OpenJpeg().opj_image_destroy(i); }
};

bool BytesAt(const uint8_t* data, size_t size, size_t offset, const char* text) {
    const size_t n = std::strlen(text);
    return size >= offset + n && std::memcmp(data + offset, text, n) == 0;
}

uint64_t Be32(const uint8_t* p) { return (uint64_t(p[0]) << 24) | (uint64_t(p[1]) << 16) | (uint64_t(p[2]) << 8) | p[3]; }

// A box of a JP2 file: its type, where its header and its content start and
// where it ends (at most the end of the data).
struct Box {
    const uint8_t* type;
    size_t start, content, end;
};

// Walks the boxes in data[from, to), calling `f` with each until it
// returns true; false when none did.
template <class F>
bool ForEachBox(const uint8_t* data, size_t from, size_t to, F f) {
    size_t pos = from;
    while (pos + 8 <= to) {
        uint64_t length = Be32(data + pos);
        size_t header = 8;
        if (length == 1) {
            if (pos + 16 > to) return false;
            length = (Be32(data + pos + 8) << 32) | Be32(data + pos + 12);
            header = 16;
        } else if (length == 0) {
            length = to - pos;
        }
        if (length < header) return false;
        const Box box{data + pos + 4, pos, pos + header, length > to - pos ? to : size_t(pos + length)};
        if (f(box)) return true;
        pos = box.end;
    }
    return false;
}

bool IsBox(const Box& box, const char* type) { return std::memcmp(box.type, type, 4) == 0; }

// The codestream of a JP2 file: the content of its jp2c box.
bool FindCodestream(const uint8_t* data, size_t size, Box& found) {
    return ForEachBox(data, 0, size, [&](const Box& box) {
        if (!IsBox(box, "jp2c")) return false;
        found = box;
        return true;
    });
}

// Whether the JP2 header holds a palette or channel definitions.
bool MapsComponents(const uint8_t* data, size_t size) {
    return ForEachBox(data, 0, size, [&](const Box& box) {
        return IsBox(box, "jp2h") && ForEachBox(data, box.content, box.end, [](const Box& inner) {
                   return IsBox(inner, "pclr") || IsBox(inner, "cdef");
               });
    });
}

// Samples of one component mapped onto the output grid: the sample for
// output column x is row[cols[x]], for output row y it is rows[y].
struct ComponentMap {
    const opj_image_comp_t* comp;
    std::vector<uint32_t> cols;
    std::vector<uint32_t> rows;
    int64_t offset;  // added to make signed samples unsigned
    int64_t max_in;  // largest unsigned sample
};

// Maps component `c` onto the grid of component `c0`, whose size is the
// output size, from `skip` rows below c0's first decoded row on. A
// subsampled component repeats each sample (upsampling).
ComponentMap MapComponent(const opj_image_comp_t& c, const opj_image_comp_t& c0, uint32_t width,
                          uint32_t height, uint32_t skip) {
    VQZ_CHECK(c.data && c.w > 0 && c.h > 0 && c.dx > 0 && c.dy > 0,
              "JPXDecode: An error occurred reading the image");
    VQZ_CHECK(c.prec >= 1 && c.prec <= kMaxPrecision, "JPXDecode: unsupported sample precision %u",
              c.prec);
    ComponentMap m{&c, std::vector<uint32_t>(width), std::vector<uint32_t>(height),
                   c.sgnd ? (int64_t(1) << (c.prec - 1)) : 0, (int64_t(1) << c.prec) - 1};
    auto map = [](uint64_t out, uint32_t out0, uint32_t step0, uint32_t step, uint32_t origin,
                  uint32_t size) {
        const uint64_t grid = (uint64_t(out0) + out) * step0;
        const uint64_t sample = grid / step;
        const uint64_t idx = sample > origin ? sample - origin : 0;
        return static_cast<uint32_t>(std::min<uint64_t>(idx, size - 1));
    };
    for (uint32_t x = 0; x < width; ++x) m.cols[x] = map(x, c0.x0, c0.dx, c.dx, c.x0, c.w);
    for (uint32_t y = 0; y < height; ++y) m.rows[y] = map(y, c0.y0 + skip, c0.dy, c.dy, c.y0, c.h);
    return m;
}

// The unsigned sample of `m` at output (x, y), clamped to its range.
inline int64_t Sample(const ComponentMap& m, uint32_t x, uint32_t y) {
    const int64_t v = int64_t(m.comp->data[size_t(m.rows[y]) * m.comp->w + m.cols[x]]) + m.offset;
    return std::clamp<int64_t>(v, 0, m.max_in);
}

// A sample scaled from its precision to 0..max_out, rounded.
inline uint8_t Scale(int64_t v, int64_t max_in, int64_t max_out) {
    return static_cast<uint8_t>((v * max_out + max_in / 2) / max_in);
}

inline uint8_t ToByte(double v) {
    return static_cast<uint8_t>(std::clamp(std::lround(v), 0L, 255L));
}

} // namespace

struct OpenJPEGDecoder::State {
    MemorySource source;
    bool jp2 = false;
    JPXErrorHandler errors{true};
    JPXErrorHandler warnings{false};
    std::unique_ptr<opj_codec_t, CodecDeleter> codec;
    std::unique_ptr<opj_stream_t, StreamDeleter> stream;
    std::unique_ptr<opj_image_t, ImageDeleter> image;
    // Of the header: the origin of the image on the reference grid, the
    // first row of component 0 and each component's vertical subsampling.
    uint32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    uint32_t first_row = 0;
    std::vector<uint32_t> dy;
    // Grid rows on whose multiples a decode area starts and ends; 0: none
    // but the whole image.
    uint64_t align = 1;
    // The codestream's tiles (none known for a Motion JPEG 2000 frame), and
    // whether OpenJPEG maps the decoded components further (a JP2 palette
    // or channel definitions in the RGB form), so that an area without
    // tiles cannot be told from its zero samples.
    std::unique_ptr<CodestreamTiles> tiles = std::make_unique<CodestreamTiles>();
    bool maps_components = false;
};

namespace {

// A codec for JP2 files or raw codestreams with the message sinks installed.
std::unique_ptr<opj_codec_t, CodecDeleter> CreateCodec(bool jp2, bool raw_components,
                                                       JPXErrorHandler& errors,
                                                       JPXErrorHandler& warnings) {
    std::unique_ptr<opj_codec_t, CodecDeleter> codec(
        OpenJpeg().opj_create_decompress(jp2 ? OPJ_CODEC_JP2 : OPJ_CODEC_J2K));
    VQZ_CHECK(codec != nullptr, "JPXDecode: An error occurred reading the image");
    OpenJpeg().opj_set_error_handler(codec.get(), &JPXErrorHandler::PutText, &errors);
    OpenJpeg().opj_set_warning_handler(codec.get(), &JPXErrorHandler::PutText, &warnings);
    OpenJpeg().opj_set_info_handler(codec.get(), &JPXErrorHandler::PutText, &warnings);
    opj_dparameters_t params;
    OpenJpeg().opj_set_default_decoder_parameters(&params);
    if (raw_components) params.flags |= OPJ_DPARAMETERS_IGNORE_PCLR_CMAP_CDEF_FLAG;
    VQZ_CHECK(OpenJpeg().opj_setup_decoder(codec.get(), &params),
              "JPXDecode: An error occurred reading the image");
    // Damaged data decodes as far as it goes.
    OpenJpeg().opj_decoder_set_strict_mode(codec.get(), OPJ_FALSE);
    return codec;
}

std::unique_ptr<opj_stream_t, StreamDeleter> CreateStream(MemorySource& source) {
    std::unique_ptr<opj_stream_t, StreamDeleter> stream(
        OpenJpeg().opj_stream_create(kStreamChunk, OPJ_TRUE));
    VQZ_CHECK(stream != nullptr, "JPXDecode: An error occurred reading the image");
    OpenJpeg().opj_stream_set_user_data(stream.get(), &source, nullptr);
    OpenJpeg().opj_stream_set_user_data_length(stream.get(), source.size);
    OpenJpeg().opj_stream_set_read_function(stream.get(), &MemorySource::Read);
    OpenJpeg().opj_stream_set_skip_function(stream.get(), &MemorySource::Skip);
    OpenJpeg().opj_stream_set_seek_function(stream.get(), &MemorySource::Seek);
    return stream;
}

} // namespace

bool OpenJPEGDecoder::HasJP2Signature(const uint8_t* data, size_t size) {
    return data && BytesAt(data, size, 4, "jP  ");
}

OpenJPEGDecoder::OpenJPEGDecoder(const uint8_t* data, size_t size, Form form)
    : m_state(std::make_unique<State>()), m_form(form) {
    VQZ_CHECK(data && size > 0, "JPXDecode: An error occurred reading the image");
    bool jp2 = HasJP2Signature(data, size);
    // A Motion JPEG 2000 file shares the JP2 signature: its first frame is
    // a codestream of its own.
    if (jp2 && IsMotionJPEG2000(data, size)) {
        size_t offset = 0, length = 0;
        VQZ_CHECK(FindFirstMotionFrame(data, size, offset, length),
                  "JPXDecode: the Motion JPEG 2000 file has no video frame that can be read");
        data += offset;
        size = length;
        jp2 = false;
    }
    State& s = *m_state;
    s.source = MemorySource{data, size};
    s.jp2 = jp2;
    if (!jp2) {
        *s.tiles = ReadTileParts(data, size);
    } else if (Box box{}; FindCodestream(data, size, box)) {
        *s.tiles = ReadTileParts(data + box.content, box.end - box.content);
        s.maps_components = form == Form::e_rgb && MapsComponents(data, size);
    }
    if (!s.tiles->read) s.tiles->present.clear();
    // Where a tile-part's length is wrong, OpenJPEG fails a decode area as
    // it fails the whole image, or at more cost: no band is tried, and the
    // whole image is decoded (or fails) once for the page.
    m_bands_fail = s.tiles->broken;
    ReadHeader();
    const opj_image_t* image = s.image.get();

    const opj_image_comp_t& c0 = image->comps[0];
    VQZ_CHECK(image->x1 > image->x0 && image->y1 > image->y0 && c0.dx > 0 && c0.dy > 0,
              "JPXDecode: An error occurred reading the image");
    // Component 0 on the reference grid; its size is the output size.
    auto ceil_div = [](uint32_t a, uint32_t b) { return static_cast<uint32_t>((uint64_t(a) + b - 1) / b); };
    m_width = ceil_div(image->x1, c0.dx) - ceil_div(image->x0, c0.dx);
    m_height = ceil_div(image->y1, c0.dy) - ceil_div(image->y0, c0.dy);
    VQZ_CHECK(m_width > 0 && m_height > 0, "JPXDecode: An error occurred reading the image");
    m_components = form == Form::e_rgb ? 3 : image->numcomps;
    s.x0 = image->x0;
    s.y0 = image->y0;
    s.x1 = image->x1;
    s.y1 = image->y1;
    s.first_row = ceil_div(image->y0, c0.dy);
    for (uint32_t i = 0; i < image->numcomps; ++i) s.dy.push_back(image->comps[i].dy);
    s.align = BandAlignment();

    // Refuse absurd sizes before OpenJPEG allocates anything for the image:
    // its 32-bit sample planes (a palette may expand to more planes) and our
    // output.
    const uint64_t grid = Common::CheckedMul(uint64_t(image->x1 - image->x0), uint64_t(image->y1 - image->y0));
    const uint64_t planes = std::max<uint64_t>(image->numcomps, form == Form::e_rgb ? 4 : 1);
    const uint64_t library = Common::CheckedMul(grid, planes, kLibraryBytesPerSample);
    // RGB is composed from up to five 8-bit planes (four colour channels and alpha).
    const uint64_t per_pixel = m_components + (form == Form::e_rgb ? 5 : 0);
    const uint64_t output = Common::CheckedMul(uint64_t(m_width), uint64_t(m_height), per_pixel);
    CheckDecodedImageSize(Common::CheckedAdd(library, output), "JPXDecode");
}

OpenJPEGDecoder::~OpenJPEGDecoder() = default;

void OpenJPEGDecoder::KeepComponents(uint32_t n) {
    if (m_form == Form::e_raw_components) m_components = std::clamp<uint32_t>(n, 1, m_components);
}

void OpenJPEGDecoder::ReadHeader() {
    State& s = *m_state;
    s.image.reset();
    s.stream.reset();
    s.codec.reset();
    s.source.pos = 0;
    s.errors = JPXErrorHandler{true};
    s.warnings = JPXErrorHandler{false};
    s.codec = CreateCodec(s.jp2, m_form == Form::e_raw_components, s.errors, s.warnings);
    s.stream = CreateStream(s.source);
    opj_image_t* image = nullptr;
    const bool ok = OpenJpeg().opj_read_header(s.stream.get(), s.codec.get(), &image);
    s.image.reset(image);
    VQZ_CHECK(ok && !s.errors.m_failed && image && image->numcomps > 0, "%s", Reason(s.errors, s.warnings).c_str());
}

uint64_t OpenJPEGDecoder::BandAlignment() const {
    const State& s = *m_state;
    // Where every component's rows start on the reference grid, a decode
    // area gets the samples of the whole image; elsewhere a subsampled
    // component's first row would be the next one down. With the lossy
    // (9/7) wavelet, OpenJPEG's rows near the edges of an area may also
    // come out a level off the whole image's (tens of rows in from an edge,
    // more with smaller code blocks) unless the area's edges lie on the
    // sample grid of the coarsest resolution. The reversible (5/3) wavelet
    // gives the whole image's rows at any edge.
    std::unique_ptr<opj_codestream_info_v2_t, void (*)(opj_codestream_info_v2_t*)> info(
        OpenJpeg().opj_get_cstr_info(s.codec.get()),
        [](opj_codestream_info_v2_t* p) { OpenJpeg().opj_destroy_cstr_info(&p); });
    const opj_tccp_info_t* tccp = info && info->nbcomps == s.dy.size() ? info->m_default_tile_info.tccp_info : nullptr;
    // Without the coding parameters, only the whole image will do.
    if (tccp == nullptr) return 0;
    uint64_t align = 1;
    for (size_t i = 0; i < s.dy.size(); ++i) {
        const uint32_t levels = tccp[i].qmfbid == 1 || tccp[i].numresolutions == 0 ? 0 : tccp[i].numresolutions - 1;
        if (s.dy[i] == 0 || levels >= 20) return 0;
        align = std::lcm(align, uint64_t(s.dy[i]) << levels);
        if (align > kMaxAlign) return 0;
    }
    return align;
}

uint32_t OpenJPEGDecoder::AlignedRow(uint32_t row, bool up) const {
    const State& s = *m_state;
    if (row == 0 || row >= m_height) return row;
    // The alignment is a multiple of component 0's subsampling: an aligned
    // grid row is an output row.
    const uint64_t dy0 = s.dy[0];
    const uint64_t grid = (uint64_t(s.first_row) + row) * dy0;
    const uint64_t aligned = (up ? grid + s.align - 1 : grid) / s.align * s.align;
    const uint64_t out = aligned / dy0;
    if (out <= s.first_row) return 0;
    return static_cast<uint32_t>(std::min<uint64_t>(out - s.first_row, m_height));
}

uint32_t OpenJPEGDecoder::BandRows(uint32_t first, uint32_t least, uint32_t most) const {
    if (first >= m_height) return most;
    if (m_state->align == 0) return m_height - first;
    if (m_bands_fail || most >= m_height - first) return most;
    // A band that ends on an aligned row drops no decoded row below it, and
    // the next band starts where a decode area may.
    const uint32_t end = AlignedRow(first + most, false);
    if (end >= first + least) return end - first;
    // None between: on to the aligned row past `least`, which the band's
    // decode reaches anyway.
    return AlignedRow(first + least, true) - first;
}

void OpenJPEGDecoder::DecodeRows(uint32_t from, uint32_t to) {
    State& s = *m_state;
    // Each decode has a codec of its own; the header's serves the first.
    if (!s.codec) ReadHeader();
    if (from != 0 || to != m_height) {
        const uint32_t dy0 = s.dy.empty() ? 1 : s.dy[0];
        const uint64_t top = (uint64_t(s.first_row) + from) * dy0;
        const uint64_t bottom = std::min<uint64_t>(s.y1, (uint64_t(s.first_row) + to) * dy0);
        VQZ_CHECK(top < bottom && bottom <= INT32_MAX && s.x1 <= INT32_MAX,
                  "JPXDecode: An error occurred reading the image");
        VQZ_CHECK(OpenJpeg().opj_set_decode_area(s.codec.get(), s.image.get(), static_cast<OPJ_INT32>(s.x0),
                                                 static_cast<OPJ_INT32>(top), static_cast<OPJ_INT32>(s.x1),
                                                 static_cast<OPJ_INT32>(bottom)) &&
                      !s.errors.m_failed,
                  "%s", Reason(s.errors, s.warnings).c_str());
        if (!HasTiles(top, bottom)) {
            // Decoded, the zero samples would map through the palette or
            // channel definitions: the whole image is decoded instead.
            VQZ_CHECK(!s.maps_components, "JPXDecode: no tile of the rows is in the data");
            // No tile of the area is in the data: its samples are 0, as in
            // the whole image, where OpenJPEG fails for the area alone.
            for (uint32_t i = 0; i < s.image->numcomps; ++i) {
                opj_image_comp_t& c = s.image->comps[i];
                const size_t bytes = Common::CheckedMul(size_t(c.w), size_t(c.h), sizeof(OPJ_INT32));
                c.data = static_cast<OPJ_INT32*>(OpenJpeg().opj_image_data_alloc(bytes));
                if (c.data == nullptr) VQZ_THROW_BAD_ALLOC(bytes);
                std::memset(c.data, 0, bytes);
            }
            return;
        }
    }
    const bool ok = OpenJpeg().opj_decode(s.codec.get(), s.stream.get(), s.image.get()) &&
                    OpenJpeg().opj_end_decompress(s.codec.get(), s.stream.get());
    VQZ_CHECK(ok && !s.errors.m_failed, "%s", Reason(s.errors, s.warnings).c_str());
    VQZ_CHECK(s.image->numcomps > 0, "JPXDecode: An error occurred reading the image");
}

bool OpenJPEGDecoder::HasTiles(uint64_t top, uint64_t bottom) const {
    const CodestreamTiles& t = *m_state->tiles;
    if (t.present.empty() || t.tile_h == 0) return true;
    const uint64_t first = (std::max<uint64_t>(top, t.y0) - t.tile_y0) / t.tile_h;
    const uint64_t last = (std::min<uint64_t>(bottom, t.y1) - 1 - t.tile_y0) / t.tile_h;
    for (uint64_t row = first; row <= last && row < t.down; ++row)
        for (uint64_t col = 0; col < t.across; ++col)
            if (t.present[size_t(row * t.across + col)]) return true;
    return false;
}

void OpenJPEGDecoder::Decode(int bits, std::vector<uint8_t>& out, uint32_t& first, uint32_t& rows) {
    State& s = *m_state;
    VQZ_CHECK(first < m_height && rows > 0 && rows <= m_height - first,
              "JPXDecode: rows outside the image");
    struct Release {
        State& s;
        // OpenJPEG's planes (four bytes a sample) and state go once the rows
        // are ours, or once a decode has failed.
        ~Release() {
            s.image.reset();
            s.stream.reset();
            s.codec.reset();
        }
    };
    const bool band = first != 0 || rows != m_height;
    // Damaged data that an earlier strip's decoder decoded whole: its rows,
    // or its failure, instead of decoding again.
    if (band && m_banded) {
        std::string failure;
        if (KeptWholeDecodes::Find(KeptKey(bits), first, rows, out, failure)) {
            VQZ_CHECK(failure.empty(), "%s", failure.c_str());
            return;
        }
    }
    // A band is decoded from and to aligned rows (BandAlignment), and the
    // rows around it dropped.
    uint32_t from = 0, to = m_height;
    if (!m_bands_fail && s.align != 0 && band) {
        from = AlignedRow(first, false);
        to = AlignedRow(first + rows, true);
        if (m_short && MeetsShortTile(from, to)) {
            from = 0;
            to = m_height;
        }
    }
    if (from != 0 || to != m_height) {
        // The rows of the area, decoded once: handed out whole, and kept for
        // the next decoder of the same data.
        const uint64_t key = KeptKey(bits);
        {
            std::lock_guard<std::mutex> lock(g_kept_mutex);
            if (g_kept.key == key && g_kept.from <= first && first < g_kept.to) {
                out = g_kept.rows;
                first = g_kept.from;
                rows = g_kept.to - g_kept.from;
                return;
            }
        }
        try {
            Release release{s};
            DecodeRows(from, to);
            Convert(bits, out, 0, to - from);
            first = from;
            rows = to - from;
            if (out.size() <= kMaxKeptBytes) {
                std::lock_guard<std::mutex> lock(g_kept_mutex);
                g_kept.key = key;
                g_kept.from = from;
                g_kept.to = to;
                g_kept.rows = out;
            }
            return;
        } catch (const Common::BadAllocException&) {
            throw;
        } catch (const Common::Exception&) {
            // Damaged data that the whole decode reads through (with
            // warnings) may fail in a band where the data were not seen to
            // be cut (MendCutData): the rows come from the whole image,
            // decoded once and held.
            m_bands_fail = true;
        }
    }
    // A damaged image's whole decode, or its failure, is kept for the
    // decoders of the page's later strips, which take a band of its rows
    // from there: an image asked for whole is decoded once anyway.
    const bool keep = band && m_banded && (m_short || m_bands_fail);
    std::vector<uint8_t> whole;
    try {
        // OpenJPEG's planes go before the rows are kept.
        Release release{s};
        ++g_whole_decodes;
        DecodeRows(0, m_height);
        Convert(bits, whole, 0, m_height);
    } catch (const Common::BadAllocException&) {
        throw;
    } catch (const Common::Exception& e) {
        if (keep) KeptWholeDecodes::KeepFailure(KeptKey(bits), e.GetMessage());
        throw;
    }
    const uint64_t key = keep ? KeptKey(bits) : 0;
    std::string failure;
    if (keep && KeptWholeDecodes::KeepRows(key, whole, size_t(m_width) * m_components) &&
        KeptWholeDecodes::Find(key, first, rows, out, failure))
        return;
    out.swap(whole);
    first = 0;
    rows = m_height;
}

uint64_t OpenJPEGDecoder::WholeDecodes() { return g_whole_decodes.load(); }

uint64_t OpenJPEGDecoder::KeptKey(int bits) {
    if (m_key == 0) {
        const State& s = *m_state;
        const std::string_view data(reinterpret_cast<const char*>(s.source.data), s.source.size);
        m_key = std::hash<std::string_view>()(data) * 31 + s.source.size * 7 + (m_form == Form::e_rgb ? 1 : 0);
    }
    return (m_key * 31 + uint64_t(bits + 1)) * 257 + m_components;
}

bool OpenJPEGDecoder::MeetsShortTile(uint32_t from, uint32_t to) const {
    const State& s = *m_state;
    const CodestreamTiles& t = *s.tiles;
    if (t.across == 0 || t.tile_h == 0 || m_short_tile >= t.present.size()) return true;
    const uint32_t dy0 = s.dy.empty() ? 1 : s.dy[0];
    const uint64_t top = (uint64_t(s.first_row) + from) * dy0;
    const uint64_t bottom = (uint64_t(s.first_row) + to) * dy0;
    const uint64_t tile_top = uint64_t(t.tile_y0) + uint64_t(m_short_tile / t.across) * t.tile_h;
    return top < tile_top + t.tile_h && tile_top < bottom;
}

std::string OpenJPEGDecoder::MendCutData(std::vector<uint8_t>& data, uint32_t* short_tile, bool* part_kept) {
    if (short_tile) *short_tile = UINT32_MAX;
    if (part_kept) *part_kept = false;
    size_t offset = 0, end = data.size();
    Box box{};
    if (HasJP2Signature(data.data(), data.size())) {
        // A Motion JPEG 2000 frame is left as it is.
        if (IsMotionJPEG2000(data.data(), data.size()) || !FindCodestream(data.data(), data.size(), box)) return {};
        offset = box.content;
        end = box.end;
    }
    const CodestreamTiles tiles = ReadTileParts(data.data() + offset, end - offset);
    if (!tiles.mend || !tiles.read) return {};
    MendTileParts(data, offset, tiles);
    if (tiles.cut && tiles.part != SIZE_MAX) {
        if (short_tile) *short_tile = tiles.cut_tile;
        if (part_kept) *part_kept = true;
    }
    if (offset != 0) {
        // The codestream is now the last box: its length is what is left,
        // or 0 (to the end of the file) where that does not fit its field.
        const uint64_t length = data.size() - box.start;
        uint8_t* p = data.data() + box.start;
        if (box.content - box.start == 16) {
            for (int i = 0; i < 8; ++i) p[8 + i] = uint8_t(length >> (56 - 8 * i));
        } else {
            const uint64_t field = length <= UINT32_MAX ? length : 0;
            for (int i = 0; i < 4; ++i) p[i] = uint8_t(field >> (24 - 8 * i));
        }
    }
    return tiles.cut ? DescribeCut(tiles) : std::string();
}

void OpenJPEGDecoder::Convert(int bits, std::vector<uint8_t>& out, uint32_t skip, uint32_t rows) {
    State& s = *m_state;
    const opj_image_t& image = *s.image;
    const opj_image_comp_t& c0 = image.comps[0];
    const uint32_t height = rows;
    const size_t row_bytes = size_t(m_width) * m_components;
    out.assign(row_bytes * height, 0);

    if (m_form == Form::e_raw_components) {
        VQZ_CHECK(image.numcomps >= m_components, "JPXDecode: An error occurred reading the image");
        for (uint32_t i = 0; i < m_components; ++i) {
            const ComponentMap m = MapComponent(image.comps[i], c0, m_width, height, skip);
            const int64_t max_out = bits > 0 ? (int64_t(1) << std::min(bits, 8)) - 1 : std::min<int64_t>(m.max_in, 255);
            for (uint32_t y = 0; y < height; ++y) {
                uint8_t* dst = out.data() + y * row_bytes + i;
                for (uint32_t x = 0; x < m_width; ++x, dst += m_components)
                    *dst = Scale(Sample(m, x, y), m.max_in, max_out);
            }
        }
        return;
    }

    // Colour channels in order, and the first alpha channel if any.
    std::vector<ComponentMap> colour;
    std::unique_ptr<ComponentMap> alpha;
    for (uint32_t i = 0; i < image.numcomps; ++i) {
        ComponentMap m = MapComponent(image.comps[i], c0, m_width, height, skip);
        if (image.comps[i].alpha) {
            if (!alpha) alpha = std::make_unique<ComponentMap>(std::move(m));
        } else {
            colour.push_back(std::move(m));
        }
    }
    VQZ_CHECK(!colour.empty(), "JPXDecode: An error occurred reading the image");
    const size_t n = colour.size();
    // Chroma subsampled against luma in an unlabelled three-component image
    // is YCC data as well.
    const bool ycc = n >= 3 && (image.color_space == OPJ_CLRSPC_SYCC || image.color_space == OPJ_CLRSPC_EYCC ||
                                (image.color_space == OPJ_CLRSPC_UNSPECIFIED &&
                                 (colour[1].comp->dx > c0.dx || colour[1].comp->dy > c0.dy)));
    const bool cmyk = n >= 4 && image.color_space == OPJ_CLRSPC_CMYK;
    // Every channel as an 8-bit plane of the output size first; the colour
    // conversion then works on bytes.
    const size_t pixels = size_t(m_width) * height;
    auto plane = [&](const ComponentMap& m) {
        std::vector<uint8_t> p(pixels);
        uint8_t* dst = p.data();
        for (uint32_t y = 0; y < height; ++y)
            for (uint32_t x = 0; x < m_width; ++x) *dst++ = Scale(Sample(m, x, y), m.max_in, 255);
        return p;
    };
    std::vector<std::vector<uint8_t>> ch;
    for (size_t i = 0; i < std::min<size_t>(n, cmyk ? 4 : 3); ++i) ch.push_back(plane(colour[i]));
    const std::vector<uint8_t> a = alpha ? plane(*alpha) : std::vector<uint8_t>();
    uint8_t* dst = out.data();
    for (size_t i = 0; i < pixels; ++i, dst += 3) {
        if (n < 3) {
            dst[0] = dst[1] = dst[2] = ch[0][i];
        } else if (ycc) {
            const double Y = ch[0][i], cb = ch[1][i] - 128.0, cr = ch[2][i] - 128.0;
            dst[0] = ToByte(Y + 1.402 * cr);
            dst[1] = ToByte(Y - 0.344136 * cb - 0.714136 * cr);
            dst[2] = ToByte(Y + 1.772 * cb);
        } else if (cmyk) {
            const unsigned k = 255u - ch[3][i];
            for (int c = 0; c < 3; ++c) dst[c] = static_cast<uint8_t>(((255u - ch[size_t(c)][i]) * k + 127) / 255);
        } else {
            dst[0] = ch[0][i];
            dst[1] = ch[1][i];
            dst[2] = ch[2][i];
        }
        if (alpha) {
            // Composed over an opaque white background.
            const unsigned al = a[i];
            for (int c = 0; c < 3; ++c) dst[c] = static_cast<uint8_t>((dst[c] * al + 255u * (255u - al) + 127) / 255);
        }
    }
}

bool OpenJPEGDecoder::ReadJP2Header(const uint8_t* data, size_t size, JP2HeaderInfo& info) noexcept {
    if (!HasJP2Signature(data, size)) return false;
    try {
        MemorySource source{data, size};
        JPXErrorHandler errors{true}, warnings{false};
        auto codec = CreateCodec(true, true, errors, warnings);
        auto stream = CreateStream(source);
        opj_image_t* raw = nullptr;
        const bool ok = OpenJpeg().opj_read_header(stream.get(), codec.get(), &raw);
        std::unique_ptr<opj_image_t, ImageDeleter> image(raw);
        if (!ok || errors.m_failed || !image) return false;
        info = JP2HeaderInfo{};
        info.components = image->numcomps;
        if (image->numcomps > 0) {
            const opj_image_comp_t& c0 = image->comps[0];
            if (c0.dx == 0 || c0.dy == 0) return false;
            info.width = static_cast<uint32_t>((uint64_t(image->x1) + c0.dx - 1) / c0.dx -
                                               (uint64_t(image->x0) + c0.dx - 1) / c0.dx);
            info.height = static_cast<uint32_t>((uint64_t(image->y1) + c0.dy - 1) / c0.dy -
                                                (uint64_t(image->y0) + c0.dy - 1) / c0.dy);
            info.bit_depth = c0.prec;
        }
        return true;
    } catch (...) {
        // Any failure means "no readable JP2 header".
        return false;
    }
}

} // namespace Filters
} // namespace vqz
