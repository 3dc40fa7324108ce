// The JPEG decompression library behind DCTDecode, reached only through here.
//
// Every library call runs under a recovery point: a library error (or an
// exception thrown by the source filter inside the library's read callbacks)
// makes the call return false instead of unwinding through C frames. The
// caller then raises: Message() holds the library's formatted text, and
// RethrowSourceError() re-raises a source exception first when there was one.
//
// The source filter is read through its own windows (no copy). When it runs
// dry, the library is handed an end-of-image marker, so truncated data ends
// the image rather than suspending or failing; the missing rows are the
// library's fill. Warnings are silent.
#pragma once

#include <cstdint>
#include <memory>

namespace vqz {
namespace Filters {

class Filter;

class JpegDecompressor {
public:
    // The colour spaces of the coded data that the caller may choose.
    enum class CodedSpace { e_gray, e_rgb, e_ycc, e_cmyk, e_ycck };

    struct Header {
        uint32_t width = 0;
        uint32_t height = 0;
        int32_t components = 0;
        bool adobe_marker = false;
    };

    // Borrows `source` (null: no data). Creates the decompressor; Ok() tells whether that worked.
    explicit JpegDecompressor(Filter* source);
    ~JpegDecompressor();
    JpegDecompressor(const JpegDecompressor&) = delete;
    JpegDecompressor& operator=(const JpegDecompressor&) = delete;

    bool Ok() const;
    // Reports the bytes the library used from the source's window to the
    // source and lets go of it; the library then sees the end of the data.
    void ReleaseSource();
    // Borrows a new source (null: none); the library goes on with its window.
    void SetSource(Filter* source);

    // Reads the markers up to the first scan; an image is required.
    bool ReadHeader(Header& header);
    // Overrides the library's guess of the coded colour space; the output
    // space becomes the library default for it (grey, RGB or CMYK).
    void SetCodedSpace(CodedSpace space);
    // Switches off smoothed upsampling and starts decompression.
    bool Start(uint32_t& output_width, int32_t& output_components);
    // Scan lines not yet read.
    uint32_t RowsLeft() const;
    // Decodes the next scan line into `row` (output width × components bytes).
    bool ReadRow(uint8_t* row);
    // Passes over up to `rows` scan lines, leaving out the work of what the
    // library can skip; `scratch` takes a scan line. `passed` says how many
    // were passed (fewer at the end of the image, or when it fails).
    bool SkipRows(uint32_t rows, uint8_t* scratch, uint32_t& passed);
    // Bytes the library holds once started: the whole image's coefficients
    // for data of several scans, a few rows otherwise.
    uint64_t HeldBytes() const;
    // Ends decompression; the source is left right after the bytes used.
    bool Finish();

    // The library's message of the last failure.
    const char* Message() const;
    // Re-raises the source filter's exception of the last failure, if any.
    void RethrowSourceError();

    struct Context;

private:
    std::unique_ptr<Context> mp_ctx;
};

} // namespace Filters
} // namespace vqz
