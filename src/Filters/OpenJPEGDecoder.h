// The JPEG 2000 decoder behind JPXDecode, over OpenJPEG.
//
// This is the only file that talks to OpenJPEG. It reads JP2 files, raw
// codestreams and the first frame of Motion JPEG 2000 files from memory,
// decodes at full resolution, the whole image or a band of its rows, and
// hands the rows out as interleaved 8-bit samples in one of two forms:
//  - raw components: every codestream component, scaled to a requested bit
//    depth, signed samples offset to unsigned, subsampled components
//    upsampled to the size of component 0 (JP2 palettes and channel
//    definitions are not applied);
//  - RGB: the colour the file describes, with palettes and channel
//    definitions applied, sYCC and CMYK converted and alpha composed over
//    white.
// OpenJPEG reports errors through callbacks; they only record the message,
// and the exception is raised here after the C call has returned.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace vqz {
namespace Filters {

// What a JP2 header says about its image.
struct JP2HeaderInfo {
    uint32_t width = 0;        // of component 0
    uint32_t height = 0;
    uint32_t components = 0;
    uint32_t bit_depth = 0;    // of component 0; 0 when there is no component
};

class OpenJPEGDecoder {
public:
    enum class Form { e_raw_components, e_rgb };

    // Reads the header of `data` (a JP2 file when bytes 4..7 are "jP  ",
    // otherwise a raw codestream; of a Motion JPEG 2000 file, its first
    // frame). `data` is borrowed and must outlive the decoder. Throws when
    // the header cannot be read, when a Motion JPEG 2000 file has no frame
    // to read, or when the decoded image would exceed the decoded-image
    // limit.
    OpenJPEGDecoder(const uint8_t* data, size_t size, Form form);
    ~OpenJPEGDecoder();
    OpenJPEGDecoder(const OpenJPEGDecoder&) = delete;
    OpenJPEGDecoder& operator=(const OpenJPEGDecoder&) = delete;

    // Output size: that of component 0.
    uint32_t Width() const { return m_width; }
    uint32_t Height() const { return m_height; }
    // Samples per output pixel: the codestream's component count for raw
    // components, 3 for RGB.
    uint32_t Components() const { return m_components; }

    // Raw components: hand out only the first `n` (at least 1) when the
    // codestream has more, as for a mask or a palette index. Call before
    // Decode.
    void KeepComponents(uint32_t n);

    // Decodes `rows` rows of the image from row `first` (0 and Height():
    // the whole image) into `out` (rows of Width() x Components() bytes).
    // Raw components are scaled to `bits` (clamped to 1..8) per sample, or
    // keep their own precision (up to 8 bits) when `bits` is 0 or less, as
    // palette indices must; RGB is always 8 bits. May be called again for
    // other rows: each call decodes afresh and keeps nothing of OpenJPEG's
    // afterwards. A band starting at a row BandStart gives holds the rows
    // of the whole image. Throws when OpenJPEG fails.
    void Decode(int bits, std::vector<uint8_t>& out, uint32_t first, uint32_t rows);
    // The row at or a little above `row` where a band may start (0 when
    // none near it will do).
    uint32_t BandStart(uint32_t row) const;

    // Reads a JP2 header without decoding; false for a raw codestream or
    // anything that cannot be read. Never throws.
    static bool ReadJP2Header(const uint8_t* data, size_t size, JP2HeaderInfo& info) noexcept;

    // True when bytes 4..7 of `data` are the JP2 signature box type.
    static bool HasJP2Signature(const uint8_t* data, size_t size);

private:
    // Opens the header with a new codec, for the next decode.
    void ReadHeader();

    struct State;
    std::unique_ptr<State> m_state;
    uint32_t m_width = 0;
    uint32_t m_height = 0;
    uint32_t m_components = 0;
    Form m_form;
};

} // namespace Filters
} // namespace vqz
