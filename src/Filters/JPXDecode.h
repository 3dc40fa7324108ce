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
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "Filters/BufFilter.h"

namespace vqz {
namespace Filters {

class OpenJPEGDecoder;

// A JPEG 2000 decoding engine: hands out the image row by row.
class JP2Impl {
public:
    virtual ~JP2Impl();
    // Writes the next output row (m_width x m_components bytes) into `row`
    // and returns true, or returns false without writing when no row is left.
    virtual bool Process(uint8_t* row) = 0;

    int32_t GetWidth() const { return m_width; }
    int32_t GetHeight() const { return m_height; }
    int32_t GetComponents() const { return m_components; }

protected:
    // Reads all of `stm` (borrowed) into m_data.
    void ReadSource(Filter& stm);
    // Opens the header of m_data and takes the output size from it.
    void Open(bool raw_components);
    // Copies row m_rows_done of the decoded image into `row`.
    void CopyRow(uint8_t* row);

    int32_t m_top = 0;
    int32_t m_left = 0;
    int32_t m_height = 0;
    int32_t m_width = 0;
    int32_t m_components = 0;

    std::vector<uint8_t> m_data;     // the compressed image
    std::unique_ptr<OpenJPEGDecoder> mp_decoder;
    std::vector<uint8_t> m_image;    // decoded rows, filled on first use
    int32_t m_rows_done = 0;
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
    bool m_decoded = false;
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
    // Decodes the image; the error flag stays set when that raises.
    void GenerateMoreData();

    bool m_generated = false;
    bool m_internal_decoder_error = false;
};

class JPXDecode : public BufFilter {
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
