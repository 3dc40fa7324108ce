#include "Filters/TIFFHandle.h"

#include "Common/Exception.h"
#include "Common/LibraryRoutines.h"

#include <tiffio.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace vqz {
namespace Filters {
namespace TIF {

namespace {

// libtiff is opened when the first TIFF is written, not at start-up: most
// conversions write none, and loading it (with the codec libraries it
// needs) costs every process a noticeable share of its start-up.
#define FOLIAN_TIFF_ROUTINES(X) \
    X(TIFFOpenOptionsAlloc) \
    X(TIFFOpenOptionsFree) \
    X(TIFFOpenOptionsSetErrorHandlerExtR) \
    X(TIFFOpenOptionsSetWarningHandlerExtR) \
    X(TIFFOpenExt) \
    X(TIFFClientOpenExt) \
    X(TIFFSetField) \
    X(TIFFGetFieldDefaulted) \
    X(TIFFDefaultStripSize) \
    X(TIFFWriteScanline) \
    X(TIFFWriteDirectory) \
    X(TIFFClose) \
    X(TIFFScanlineSize64)

FOLIAN_LIBRARY_ROUTINES(TiffApi, Tiff, FOLIAN_TIFF_ROUTINES, FOLIAN_TIFF_SONAME, "TIFF")

} // namespace

// Everything here runs inside libtiff's frames: no exception may leave these
// functions, and they allocate nothing.
struct TIFFHandle::Access {
    static TIFFHandle* Of(thandle_t h) { return static_cast<TIFFHandle*>(static_cast<void*>(h)); }

    static int ErrorProc(TIFF*, void* user_data, const char* module, const char* fmt, va_list ap)
    {
        auto* self = static_cast<TIFFHandle*>(user_data);
        // A file handle's own writes and seeks leave their reason in errno,
        // which each operation clears before it calls libtiff.
        if (!self->mp_io && errno != 0 && self->m_system_error == 0)
            self->m_system_error = errno;
        self->m_error_reported = true;
        char* out = self->m_last_message;
        const size_t room = sizeof(self->m_last_message);
        int n = 0;
        if (module && *module)
            n = std::snprintf(out, room, "%s: ", module);
        if (n < 0 || static_cast<size_t>(n) >= room)
            n = 0;
        std::vsnprintf(out + n, room - static_cast<size_t>(n), fmt, ap);
        return 1; // handled: nothing goes to libtiff's process-wide handler
    }

    static int WarningProc(TIFF*, void*, const char*, const char*, va_list)
    {
        return 1; // warnings are dropped
    }

    static tmsize_t ReadProc(thandle_t, void*, tmsize_t) { return 0; }

    static tmsize_t WriteProc(thandle_t h, void* data, tmsize_t size)
    {
        TIFFHandle* self = Of(h);
        if (self->m_discarding || self->m_sink_error || size < 0)
            return -1;
        try {
            self->mp_io->Write(data, static_cast<uint64_t>(size));
            return size;
        } catch (...) {
            self->m_sink_error = std::current_exception();
            return -1;
        }
    }

    static toff_t SeekProc(thandle_t h, toff_t offset, int whence)
    {
        TIFFHandle* self = Of(h);
        if (self->m_discarding || self->m_sink_error)
            return static_cast<toff_t>(-1);
        const int origin = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? 1 : 2;
        try {
            return self->mp_io->Seek(static_cast<int64_t>(offset), origin);
        } catch (...) {
            self->m_sink_error = std::current_exception();
            return static_cast<toff_t>(-1);
        }
    }

    static int CloseProc(thandle_t h)
    {
        TIFFHandle* self = Of(h);
        if (self->m_discarding)
            return 0;
        try {
            self->mp_io->Close();
        } catch (...) {
            if (!self->m_sink_error)
                self->m_sink_error = std::current_exception();
        }
        return 0;
    }

    static toff_t SizeProc(thandle_t h)
    {
        TIFFHandle* self = Of(h);
        if (self->m_sink_error)
            return 0;
        try {
            return self->mp_io->Size();
        } catch (...) {
            self->m_sink_error = std::current_exception();
            return 0;
        }
    }

    static int MapProc(thandle_t, void**, toff_t*) { return 0; }
    static void UnmapProc(thandle_t, void*, toff_t) {}
};

namespace {

// Per-handle handlers through libtiff's open options; freed once the open
// call has returned (libtiff copies what it needs into the handle).
class OpenOptions {
public:
    explicit OpenOptions(TIFFHandle* self) : mp_opts(Tiff().TIFFOpenOptionsAlloc())
    {
        if (!mp_opts)
            VQZ_THROW_BAD_ALLOC(sizeof(void*));
        Tiff().TIFFOpenOptionsSetErrorHandlerExtR(mp_opts, &TIFFHandle::Access::ErrorProc, self);
        Tiff().TIFFOpenOptionsSetWarningHandlerExtR(mp_opts, &TIFFHandle::Access::WarningProc, self);
    }
    ~OpenOptions() { Tiff().TIFFOpenOptionsFree(mp_opts); }
    OpenOptions(const OpenOptions&) = delete;
    OpenOptions& operator=(const OpenOptions&) = delete;
    TIFFOpenOptions* Get() const { return mp_opts; }

private:
    TIFFOpenOptions* mp_opts;
};

} // namespace

std::unique_ptr<TIFFHandle> TIFFHandle::OpenFile(const std::string& utf8_path)
{
    std::unique_ptr<TIFFHandle> self(new TIFFHandle);
    OpenOptions opts(self.get());
    self->m_tif = Tiff().TIFFOpenExt(utf8_path.c_str(), "w", opts.Get());
    // m_path stays empty until the open succeeded: a path that could not be
    // opened may name someone else's file, which is never removed.
    VQZ_CHECK(self->m_tif, "Unable to open the file");
    self->m_path = utf8_path;
    return self;
}

std::unique_ptr<TIFFHandle> TIFFHandle::OpenClient(const char* name, TIFFClientIO& io)
{
    std::unique_ptr<TIFFHandle> self(new TIFFHandle);
    self->mp_io = &io;
    self->m_keep_file = true;
    OpenOptions opts(self.get());
    self->m_tif = Tiff().TIFFClientOpenExt(name, "w", static_cast<thandle_t>(static_cast<void*>(self.get())),
                                    &Access::ReadProc, &Access::WriteProc, &Access::SeekProc,
                                    &Access::CloseProc, &Access::SizeProc, &Access::MapProc,
                                    &Access::UnmapProc, opts.Get());
    if (!self->m_tif) {
        if (self->m_sink_error)
            std::rethrow_exception(self->m_sink_error);
        if (self->m_error_reported)
            self->RaisePending();
    }
    return self;
}

TIFFHandle::~TIFFHandle()
{
    CloseQuietly();
    if (!m_keep_file && !m_path.empty())
        ::unlink(m_path.c_str());
}

void TIFFHandle::RaisePending()
{
    if (m_sink_error) {
        std::exception_ptr e = m_sink_error;
        m_sink_error = nullptr;
        m_error_reported = false;
        std::rethrow_exception(e);
    }
    m_error_reported = false;
    const int system_error = m_system_error;
    m_system_error = 0;
    if (system_error == 0 && BytesWritten() > kMaxFileBytes - kSizeLimitMargin)
        throw FileSizeLimitException();
    // libtiff's module and text are not part of the message (see the header).
    throw Common::Exception::Format("false", __LINE__, __FILE__, "vqz::Filters::TIF::_tiffErrorProc",
                                    "%s", system_error ? std::strerror(system_error) : "");
}

uint64_t TIFFHandle::BytesWritten() const noexcept
{
    if (mp_io) {
        try {
            return mp_io->Size();
        } catch (...) {
            return 0;
        }
    }
    struct stat info {};
    if (m_path.empty() || ::stat(m_path.c_str(), &info) != 0)
        return 0;
    return static_cast<uint64_t>(info.st_size);
}

FileSizeLimitException::FileSizeLimitException()
    : Common::Exception("size <= 4 GiB", 0, "TIFFHandle", "vqz::Filters::TIF::_tiffErrorProc",
                        ("the TIFF file would pass 4 GiB (" + std::to_string(kMaxFileBytes) +
                         " bytes), the most a TIFF file holds")
                            .c_str(),
                        0)
{
}

const char* FileSizeLimitException::GetTypeName() const
{
    return "FileSizeLimitException";
}

void TIFFHandle::EnsureOpen() const
{
    VQZ_CHECK(m_tif, "The TIFF handle is closed");
    // What errno says after the libtiff call that follows is that call's.
    errno = 0;
}

void TIFFHandle::Check(bool library_ok)
{
    if (!library_ok || HasPending())
        RaisePending();
}

void TIFFHandle::SetUInt16(uint32_t tag, uint16_t value)
{
    EnsureOpen();
    Check(Tiff().TIFFSetField(m_tif, tag, static_cast<int>(value)));
}

void TIFFHandle::SetUInt32(uint32_t tag, uint32_t value)
{
    EnsureOpen();
    Check(Tiff().TIFFSetField(m_tif, tag, value));
}

void TIFFHandle::SetDouble(uint32_t tag, double value)
{
    EnsureOpen();
    Check(Tiff().TIFFSetField(m_tif, tag, value));
}

void TIFFHandle::SetString(uint32_t tag, const char* value)
{
    EnsureOpen();
    Check(Tiff().TIFFSetField(m_tif, tag, value));
}

void TIFFHandle::SetUInt16Pair(uint32_t tag, uint16_t first, uint16_t second)
{
    EnsureOpen();
    Check(Tiff().TIFFSetField(m_tif, tag, static_cast<int>(first), static_cast<int>(second)));
}

void TIFFHandle::SetUInt16Array(uint32_t tag, uint16_t count, const uint16_t* values)
{
    EnsureOpen();
    Check(Tiff().TIFFSetField(m_tif, tag, static_cast<int>(count), values));
}

void TIFFHandle::SetColorMap(const uint16_t* red, const uint16_t* green, const uint16_t* blue)
{
    EnsureOpen();
    Check(Tiff().TIFFSetField(m_tif, TIFFTAG_COLORMAP, red, green, blue));
}

uint32_t TIFFHandle::DefaultStripSize()
{
    EnsureOpen();
    const uint32_t rows = Tiff().TIFFDefaultStripSize(m_tif, static_cast<uint32_t>(-1));
    Check(true);
    return rows;
}

uint64_t TIFFHandle::ScanlineSize()
{
    EnsureOpen();
    const uint64_t size = Tiff().TIFFScanlineSize64(m_tif);
    Check(true);
    return size;
}

uint64_t TIFFHandle::RowPixelBits()
{
    EnsureOpen();
    uint32_t width = 0;
    uint16_t samples = 0;
    uint16_t bits = 0;
    Tiff().TIFFGetFieldDefaulted(m_tif, TIFFTAG_IMAGEWIDTH, &width);
    Tiff().TIFFGetFieldDefaulted(m_tif, TIFFTAG_SAMPLESPERPIXEL, &samples);
    Tiff().TIFFGetFieldDefaulted(m_tif, TIFFTAG_BITSPERSAMPLE, &bits);
    Check(true);
    return uint64_t{width} * samples * bits;
}

void TIFFHandle::WriteScanline(void* row, uint32_t index)
{
    EnsureOpen();
    Check(Tiff().TIFFWriteScanline(m_tif, row, index, 0) == 1);
}

int TIFFHandle::WriteDirectory()
{
    EnsureOpen();
    const int result = Tiff().TIFFWriteDirectory(m_tif);
    Check(true);
    return result;
}

void TIFFHandle::Close()
{
    EnsureOpen();
    TIFF* tif = m_tif;
    m_tif = nullptr;
    // TIFFClose = TIFFCleanup (flushes the pending directory through the
    // client procedures and frees the handle) followed by the close procedure.
    Tiff().TIFFClose(tif);
    if (HasPending()) {
        if (!m_path.empty())
            ::unlink(m_path.c_str());
        m_keep_file = true; // nothing left to remove
        RaisePending();
    }
    m_keep_file = true;
}

void TIFFHandle::CloseQuietly() noexcept
{
    if (!m_tif)
        return;
    TIFF* tif = m_tif;
    m_tif = nullptr;
    // libtiff's clean-up writes the pending directory: the sink refuses it,
    // so a failed image does not end as a file that looks complete.
    m_discarding = true;
    Tiff().TIFFClose(tif);
    m_sink_error = nullptr;
    m_error_reported = false;
    m_system_error = 0;
}

} // namespace TIF
} // namespace Filters
} // namespace vqz
