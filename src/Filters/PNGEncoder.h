// The one adapter over libpng for writing.
//
// A PNGEncoder owns one libpng write structure and its info structure and
// writes through a byte sink (PNGSink). libpng reports errors by longjmp:
// every library call here runs inside a small C-style step that holds the
// jump target, so the jump only leaves library frames and the step itself,
// none of which holds a C++ object with a destructor. A failed step returns
// false; the encoder is then spent and the caller raises the error. libpng
// prints nothing: errors are recorded and warnings dropped.
//
// Exceptions thrown by the sink inside libpng's callbacks are caught there,
// kept (SinkError), and end the write like a library error.
#pragma once

#include <cstddef>
#include <cstdint>
#include <exception>
#include <memory>

namespace vqz {
namespace Filters {
namespace PNG {

class PNGSink {
public:
    virtual ~PNGSink() = default;
    virtual void Write(const uint8_t* data, uint64_t size) = 0;
    virtual void Flush() = 0;
};

class PNGEncoder {
public:
    // The widest and highest image PNG holds: 2^31 - 1 pixels a side.
    static constexpr uint32_t kMaxSide = 0x7FFFFFFF;

    // Creates nothing yet; see CreateWriteStruct and CreateInfoStruct.
    PNGEncoder();
    // Destroys whatever structures exist.
    ~PNGEncoder();
    PNGEncoder(const PNGEncoder&) = delete;
    PNGEncoder& operator=(const PNGEncoder&) = delete;

    // The write structure with the library's default settings (zlib level
    // -1, window 15, memory level 8, default strategy and row filters), save
    // its limit on the image's size, lifted to what PNG holds (kMaxSide).
    bool CreateWriteStruct();
    bool CreateInfoStruct();
    // Destroys both structures now.
    void Destroy() noexcept;

    // The steps of one image, in order; each returns false on a library or
    // sink error, and does nothing (returning false) once one step failed.
    bool SetSink(PNGSink& sink); // borrowed; must outlive the encoder
    // color_type is PNG's own code (0, 2, 3, 4, 6); no interlacing, base
    // compression and filter methods.
    bool SetHeader(uint32_t width, uint32_t height, int bit_depth, int color_type);
    // pHYs; unit 1 = metre, 0 = unknown.
    bool SetPhysical(uint32_t x_per_unit, uint32_t y_per_unit, int unit);
    // PLTE from count RGB triples.
    bool SetPalette(const uint8_t* rgb, int count);
    bool WriteInfo();
    // zlib's level with its default strategy, or with the one for filtered
    // data (which libpng would take on its own), and IDAT chunks of up to
    // `buffer` bytes. Before the first row.
    bool SetCompression(int level, bool filtered, uint32_t buffer);
    // Bytes of one row for the header set (0 before SetHeader).
    uint64_t RowBytes() const;
    // Rows through libpng's own filtering and compression, then the end.
    bool WriteRow(const uint8_t* row);
    bool WriteEnd();
    // Or, after WriteInfo, the image data and the end written by the caller
    // as whole chunks: `name` is the chunk type's four letters ("IDAT",
    // "IEND"); libpng adds the length and the CRC.
    bool WriteChunk(const char* name, const uint8_t* data, size_t size);

    bool Failed() const;
    std::exception_ptr SinkError() const;
    // libpng's text for the recorded error ("" when none), for diagnostics.
    const char* LastLibraryMessage() const;

    struct State;

private:
    std::unique_ptr<State> mp_state;
};

} // namespace PNG
} // namespace Filters
} // namespace vqz
