// The one adapter over libtiff for writing.
//
// A TIFFHandle owns one libtiff handle opened for writing, either on a file
// path or on a caller's byte sink (TIFFClientIO). It turns libtiff's error
// reports into SDK exceptions without ever throwing through libtiff's C
// frames: every handle has its own error handler, which only records the
// report; each operation below checks the record after the libtiff call has
// returned and throws then. The same goes for the sink: whatever it throws
// inside a client procedure is caught there, kept, and raised again after the
// libtiff call returns.
//
// What a failed operation throws, in this order of preference:
//  - the exception the sink threw, unchanged;
//  - FileSizeLimitException when the file would pass 4 GiB, which a classic
//    TIFF cannot (its offsets have 32 bits): libtiff refuses the write that
//    would take it there, so a failure without a system error once the file
//    has come within kSizeLimitMargin of the limit is that;
//  - vqz::Common::Exception with condition "false" and function
//    "vqz::Filters::TIF::_tiffErrorProc" for an error that libtiff reported
//    (its own text is kept, see LastLibraryMessage): its message is the
//    system's reason when a file handle's write or seek failed ("No space
//    left on device", "File too large"), else empty.
//
// A handle is used by one thread at a time; different handles are
// independent (no process-wide libtiff handler is touched).
#pragma once

#include <cstdint>
#include <exception>

#include "Common/Exception.h"
#include <memory>
#include <string>

struct tiff;

namespace vqz {
namespace Filters {
namespace TIF {

// A TIFF file cannot hold more bytes than this (classic TIFF offsets are
// 32-bit).
constexpr uint64_t kMaxFileBytes = UINT32_MAX;
// A write that fails once the file has come this close to kMaxFileBytes
// (a page's strips and directory are far smaller) failed for the limit.
constexpr uint64_t kSizeLimitMargin = uint64_t{64} << 20;

// What a TIFF handle throws when the file would pass kMaxFileBytes: "the
// TIFF file would pass 4 GiB (4294967295 bytes), the most a TIFF file
// holds".
class FileSizeLimitException : public Common::Exception {
public:
    FileSizeLimitException();
    const char* GetTypeName() const override;
};

// The byte sink of a handle opened with TIFFHandle::OpenClient. The handle
// calls these from libtiff's client procedures; they may throw.
class TIFFClientIO {
public:
    virtual ~TIFFClientIO() = default;
    // Writes all of the bytes at the current position.
    virtual void Write(const void* data, uint64_t size) = 0;
    // Moves the position; origin 0 from the start, 1 from the current
    // position, 2 from the end. Returns the new position.
    virtual uint64_t Seek(int64_t offset, int origin) = 0;
    // The size of the data written so far; the position is unchanged.
    virtual uint64_t Size() = 0;
    // libtiff is done with the sink.
    virtual void Close() = 0;
};

class TIFFHandle {
public:
    // Creates (or truncates) the file at a UTF-8 path and opens it for
    // writing a classic little-endian TIFF. Throws "Unable to open the file"
    // when that fails (libtiff's text is then lost with the handle).
    //
    // The handle owns the file until Close succeeds: a handle destroyed
    // without a successful Close (an exception on the way), or whose Close
    // fails, removes the file, so no half-written TIFF is left that looks
    // valid.
    static std::unique_ptr<TIFFHandle> OpenFile(const std::string& utf8_path);

    // Opens libtiff for writing into io under the given file name (used only
    // in libtiff's reports). io is borrowed and must outlive the handle.
    // The bytes io received belong to whoever owns io: on failure that owner
    // discards them.
    static std::unique_ptr<TIFFHandle> OpenClient(const char* name, TIFFClientIO& io);

    // Closes a handle that is still open without raising anything and, for a
    // file handle, removes the file.
    ~TIFFHandle();

    TIFFHandle(const TIFFHandle&) = delete;
    TIFFHandle& operator=(const TIFFHandle&) = delete;

    // Field setters; the tag decides the value type libtiff expects.
    void SetUInt16(uint32_t tag, uint16_t value);
    void SetUInt32(uint32_t tag, uint32_t value);
    void SetDouble(uint32_t tag, double value);
    void SetString(uint32_t tag, const char* value);
    void SetUInt16Pair(uint32_t tag, uint16_t first, uint16_t second);
    void SetUInt16Array(uint32_t tag, uint16_t count, const uint16_t* values);
    // ColorMap: three arrays of 2^BitsPerSample entries each.
    void SetColorMap(const uint16_t* red, const uint16_t* green, const uint16_t* blue);

    // libtiff's rows per strip for the fields set so far (request -1: its
    // default strip size).
    uint32_t DefaultStripSize();
    // Bytes that WriteScanline reads from its row for the fields set so far.
    uint64_t ScanlineSize();
    // Bits of one row's pixels for the fields set so far (ImageWidth x
    // SamplesPerPixel x BitsPerSample); the rest of a scanline is padding.
    uint64_t RowPixelBits();

    // Writes one row (ScanlineSize bytes at row) as scanline index. libtiff
    // may encode in place, so the row is not const.
    void WriteScanline(void* row, uint32_t index);

    // Ends the current directory (page); returns libtiff's result (1 on
    // success). Throws when libtiff reported an error.
    int WriteDirectory();

    // libtiff's clean-up (writes a pending directory, frees the handle), then
    // the sink's or file's close. Throws when any of it failed; a file handle
    // has then removed its file. The handle is closed either way.
    void Close();

    // Closes without raising anything: for error paths. The sink takes no
    // more bytes (libtiff's pending directory is dropped, so the sink's data
    // does not look like a complete file). A file handle keeps its file until
    // the destructor removes it.
    void CloseQuietly() noexcept;

    bool IsOpen() const { return m_tif != nullptr; }

    // The last text libtiff reported as an error on this handle ("module:
    // message", cut to fit), for diagnostics; empty when there was none.
    const char* LastLibraryMessage() const { return m_last_message; }

    // Client procedures and error handler reach the state through these.
    struct Access;

private:
    TIFFHandle() = default;
    void EnsureOpen() const;
    // Raises what the last libtiff call left pending, or the libtiff error
    // when the call reported failure without a report.
    void Check(bool library_ok);
    void RaisePending();
    // The bytes written so far (for a file, its size on disk); 0 when they
    // cannot be told.
    uint64_t BytesWritten() const noexcept;
    bool HasPending() const { return m_error_reported || m_sink_error; }

    struct tiff* m_tif = nullptr;
    TIFFClientIO* mp_io = nullptr;
    std::string m_path;       // file handles: the file to remove on failure
    bool m_keep_file = false; // set by a successful Close
    bool m_discarding = false; // CloseQuietly: the sink takes nothing more
    bool m_error_reported = false;
    // File handles: the system's error number when libtiff reported an
    // error after a failed system call of the current operation (0: none).
    int m_system_error = 0;
    char m_last_message[512] = {}; // written from libtiff's frames: no allocation there
    std::exception_ptr m_sink_error;
};

} // namespace TIF
} // namespace Filters
} // namespace vqz
