// JPXDecode: JPEG 2000 image data (a JP2 or JPX file, or a raw codestream)
// decoded into rows of 8-bit samples, one row per window.
//
// Two engines produce the rows:
//  - JP2StripeImpl: every codestream component, interleaved, each scaled to
//    the requested bit depth; used when the PDF colour space is applied by
//    the caller (raw components, or one component);
//  - JP2CompImpl: the colour the JPEG 2000 file itself describes (palette,
//    channel definitions, colour box (colr)) as 8-bit RGB.
// Header errors raise from the constructor; errors while decoding end the
// data quietly, keeping the rows already delivered.
//
// The image is decoded whole on the first read. Passed over rows are not
// decoded: decoding then starts at the first row read. Asked to hold less
// (LimitHeldBytes), the filter decodes bands of rows, each on its own, and
// holds one band's rows: the same bytes, at the cost of decoding what the
// bands share (the coarse resolutions, the code blocks across a seam). A
// band holds all the rows of the area the decoder decodes, from and to its
// aligned rows, and the decoder keeps the last area for a later filter of
// the same data. Data cut short are mended once read (OpenJPEGDecoder::
// MendCutData), so that their bands decode as the whole image; the rows of
// the tile they end in, and any band of other damaged data that fails, are
// served from the whole image, decoded once for the page drawn in strips
// (KeptWholeDecodes), or once for the filter.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Filters/BufFilter.h"
#include "Filters/ResumableDecoder.h"

namespace vqz {
namespace Filters {

class OpenJPEGDecoder;

// A JPEG 2000 decoding engine: hands out the image row by row, from bands
// of decoded rows.
class JP2Impl {
public:
    virtual ~JP2Impl();
    // Writes the next output row (m_width x m_components bytes) into `row`
    // and returns true, or returns false without writing when no row is left.
    virtual bool Process(uint8_t* row) = 0;
    // Moves past up to `rows` rows without decoding them; returns how many.
    int32_t PassOver(int32_t rows);
    // Bands of at most `rows` rows from now on (0: the rest of the image).
    void SetBandRows(int32_t rows);
    // The compressed image, and with it the band of rows held.
    uint64_t CompressedBytes() const { return m_data.capacity(); }
    uint64_t HeldBytes() const { return m_data.capacity() + m_image.capacity(); }

    int32_t GetWidth() const { return m_width; }
    int32_t GetHeight() const { return m_height; }
    int32_t GetComponents() const { return m_components; }
    // What the data lack when they were found cut short and mended
    // (OpenJPEGDecoder::MendCutData); empty when whole.
    const std::string& GetLeftOut() const { return m_left_out; }

protected:
    // Reads all of `stm` (borrowed) into m_data.
    void ReadSource(Filter& stm);
    // Opens the header of m_data and takes the output size from it.
    void Open(bool raw_components);
    // Makes sure the band holds row m_rows_done, decoding the band that
    // starts there (at `bits`) when it does not. Throws when decoding fails.
    void NeedRow(int bits);
    // Copies row m_rows_done of the band into `row`.
    void CopyRow(uint8_t* row);

    int32_t m_height = 0;
    int32_t m_width = 0;
    int32_t m_components = 0;

    std::vector<uint8_t> m_data;     // the compressed image
    std::unique_ptr<OpenJPEGDecoder> mp_decoder;
    std::vector<uint8_t> m_image;    // the band's decoded rows
    int32_t m_band_first = 0;        // its first row
    int32_t m_band_rows = 0;         // its rows
    int32_t m_band_limit = 0;        // most rows a band has; 0: no limit
    int32_t m_rows_done = 0;
    std::string m_left_out;
    // The tile-part the data were cut short in, kept by the mend.
    bool m_short_part = false;
    uint32_t m_short_tile = UINT32_MAX;
};

// Raw components at a requested depth (1 to 8 bits, one byte per sample;
// 0 keeps each sample's own precision).
class JP2StripeImpl : public JP2Impl {
public:
    // Throws "NULL stream" for a null source, and when the header cannot be
    // read. The source is borrowed and read to its end. At most `components`
    // (when above 0) are delivered: the first ones of the codestream.
    JP2StripeImpl(Filter* stm, int32_t bits, int32_t components = 0);
    bool Process(uint8_t* row) override;

private:
    int32_t m_bits;
};

// The image composed as the file describes its colour, as 8-bit RGB.
class JP2CompImpl : public JP2Impl {
public:
    // Throws "NULL stream" for a null source, and when the header cannot be
    // read. The source is borrowed and read to its end.
    explicit JP2CompImpl(Filter* stm);
    // Throws once the decoder has failed; the caller ends the data.
    bool Process(uint8_t* row) override;

private:
    bool m_internal_decoder_error = false;
};

class JPXDecode : public BufFilter, public ResumableDecoder {
public:
    // Takes `source`. With `raw_components` set or one component the stripe
    // engine decodes the first `components` codestream components (all of
    // them when there are fewer) at `bits`; otherwise the composition engine
    // delivers RGB. Engine errors raise from here.
    JPXDecode(std::unique_ptr<Filter> source, int32_t components, int32_t bits, bool raw_components);
    ~JPXDecode() override;

    const char* GetName() const override { return "JPXDecode"; }
    void Flush() override {}
    // One row per call; 0 at the end, and after any decoding error.
    uint64_t Process() override;

    // The compressed image, the band of decoded rows and the window.
    uint64_t HeldBytes() const override;
    // The rest of the window, then whole rows, which are never decoded.
    uint64_t PassOver(uint64_t bytes) override;
    // Bands of as many rows as fit `bytes` beside the compressed image and
    // the window, and at least kMinBandRows, ending where the decoder ends a
    // band alike (OpenJPEGDecoder::BandRows: past kMinBandRows by up to
    // 2^levels - 1 rows with the lossy wavelet, the whole image for odd
    // subsamplings).
    void LimitHeldBytes(uint64_t bytes) override;

    // Fewest rows of a band: about one row of code blocks, below which the
    // work every band repeats outweighs what it decodes.
    static constexpr int32_t kMinBandRows = 64;

    // Why the image is not drawn whole, for the page's warning: the data
    // found cut short, else the error that ended the rows; empty when
    // neither.
    const std::string& GetLeftOut() const;
    // Whether an error ended the rows (GetLeftOut then tells it); data found
    // cut short deliver every row, drawn as far as the data go.
    bool EndedByError() const { return !m_left_out.empty(); }

    // The engine's output size and samples per pixel.
    int32_t GetWidth() const { return mp_engine->GetWidth(); }
    int32_t GetHeight() const { return mp_engine->GetHeight(); }
    int32_t GetComponents() const { return mp_engine->GetComponents(); }

private:
    JPXDecode(std::unique_ptr<JP2Impl> engine, std::unique_ptr<Filter>&& source);
    static std::unique_ptr<JP2Impl> CreateEngine(Filter* source, int32_t components, int32_t bits,
                                                 bool raw_components);

    std::unique_ptr<JP2Impl> mp_engine;
    bool m_ended = false;
    std::string m_left_out;
};

// Reads the header of a JP2 file from `filter` (borrowed, read from its
// current position) without decoding image data. Returns component 0's
// width and height, the component count and the first component's bit
// depth (0 when there is none). False for a raw codestream (no JP2 wrapper)
// and for anything unreadable; never throws.
bool JPXReadImageInfo(Filter& filter, int32_t& width, int32_t& height, int32_t& components,
                      int32_t& bit_depth);

} // namespace Filters
} // namespace vqz
