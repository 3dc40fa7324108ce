// The one adapter over libjpeg for writing.
//
// A JPEGEncoder owns one libjpeg compressor that writes into a window-based
// sink (JPEGDestination). libjpeg's error exit must never return into the
// library: here it records the error and jumps back to the small C-style
// step that called the library, which then returns; no C++ object with a
// destructor lives in any frame that is jumped over. Once an error has been
// recorded every later step does nothing, so the caller checks Failed()
// after the last step and throws then. Library messages are never printed.
//
// Exceptions thrown by the sink inside libjpeg's callbacks are caught there,
// kept (SinkError), and end the compression like a library error.
#pragma once

#include <cstdint>
#include <exception>
#include <memory>

namespace vqz {
namespace Filters {
namespace JPEG {

// The output window the compressor writes straight into: Begin/Size give the
// room, Consume(n) hands n written bytes on. Size() 0 means no more room.
class JPEGDestination {
public:
    virtual ~JPEGDestination() = default;
    virtual uint8_t* Begin() = 0;
    virtual uint64_t Size() = 0;
    virtual void Consume(uint64_t n) = 0;
};

// Input colour spaces; Unknown leaves the compressor without a colour space,
// which libjpeg rejects as an error.
enum class JPEGColorSpace { Unknown, Grey, RGB, CMYK };

class JPEGEncoder {
public:
    // Sets up the error manager and creates the compressor, then installs
    // dest (borrowed; it must outlive the encoder).
    explicit JPEGEncoder(JPEGDestination& dest);
    // Destroys the compressor.
    ~JPEGEncoder();
    JPEGEncoder(const JPEGEncoder&) = delete;
    JPEGEncoder& operator=(const JPEGEncoder&) = delete;

    // The steps of one image, in this order. Each does nothing once Failed().
    void SetImage(uint32_t width, uint32_t height, int components, JPEGColorSpace space);
    void SetDefaults();                   // jpeg_set_defaults: quality 75, library tables and markers
    void SetDensity(uint16_t dots_per_inch); // JFIF density unit 1 (dots per inch)
    void SetQuality(int quality);         // standard table scaling, baseline forced
    void Start();                         // writes all tables
    void WriteRow(const uint8_t* row);    // one scan line of width * components bytes
    void Finish();                        // ends the image and terminates the destination

    // Frees the compressor now (the destructor does it otherwise).
    void Destroy() noexcept;

    bool Failed() const;
    // The exception the sink threw, if that is what ended the compression.
    std::exception_ptr SinkError() const;
    // libjpeg's text for the recorded error ("" when none), for diagnostics.
    const char* LastLibraryMessage() const;

    struct State;

private:
    std::unique_ptr<State> mp_state;
};

} // namespace JPEG
} // namespace Filters
} // namespace vqz
