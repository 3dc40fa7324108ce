// The common frame of the image sample converters: buffered input filters
// that turn the decoded samples of a PDF image (any colour space, 1, 2, 4, 8
// or 16 bits per component, an optional Decode array and colour key) into
// rows of 8-bit device pixels.
//
// A converter owns its source and is read through the ordinary window
// protocol; every refill converts the next chunk of pixels. It never delivers
// more than the stream length it was set up with (width x rows x bytes per
// pixel), and fewer when the source ends early: then it delivers the pixels
// it could read, a last incomplete pixel with its missing samples read as 0.
//
// Paths, chosen once when the converter is made:
// - table: grey-like spaces (DeviceGray, one-component ICCBased and DeviceN,
//   Separation) up to 8 bits and Indexed spaces at any depth convert every
//   possible sample value once; samples are then looked up raw. Values beyond
//   an Indexed space's hival give black (no ink, no colorant in DeviceN
//   output).
// - general: samples widened to bytes (ImageByteNormalizer), remapped through
//   the Decode array when there is one, and converted a chunk at a time by the
//   colour space's row conversion (Lab with a Decode array pixel by pixel, its
//   decoded a* and b* kept signed).
// Colour keys compare samples at their own depth: on the table path the raw
// sample, on the general path the byte the sample was widened to against the
// key ranges widened the same way.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "Filters/BufFilter.h"
#include "Filters/FilterReader.h"
#include "PDF/Color/ColorSpace.h"

namespace vqz {
namespace SDF {
class Obj;
}
namespace PDF {

// True for the depths an image sample may have: 1, 2, 4, 8 and 16 bits.
inline bool BitDepthIsOk(int bits) {
    return bits == 1 || bits == 2 || bits == 4 || bits == 8 || bits == 16;
}

class ImageSampleConverter : public Filters::BufFilter {
public:
    static constexpr uint64_t kBufferSize = 4096;

    ~ImageSampleConverter() override;

    // Output bytes still to deliver.
    void SetStreamLength(uint64_t n) override { m_remaining = n; }
    uint64_t GetRemainingOutput() const { return m_remaining; }
    // Gives the bytes read so far back to the source and flushes it.
    void Flush() override;
    uint64_t Process() override;

    bool IsTablePath() const { return m_table_path; }

    // Decode low and range of `n` components of samples in `cs`: from the
    // Decode array's pairs, else (and for components it does not cover or
    // whose pair is not two numbers) the space's own ranges. An Indexed
    // space's missing pair is (0, 255), which keeps indices as they are.
    // True when `decode` is an array.
    static bool DecodeRanges(const ColorSpace& cs, SDF::Obj* decode, size_t n, std::vector<double>& low,
                             std::vector<double>& range);

    // What every converter is made from.
    struct Input {
        int width;
        uint64_t rows;
        int bits;        // per component
        int components;  // per source pixel
        bool image_mask;
        ColorSpace cs;
        SDF::Obj* decode;  // Decode array or null
        std::unique_ptr<Filters::Filter> source;
        SDF::Obj* color_key;  // /Mask array or null
    };

protected:
    // Converters whose colour model is RGB or CMYK: `alpha` appends an alpha
    // byte from the colour key. `function` names the converter's set-up in
    // errors.
    enum Model { e_rgb = 3, e_cmyk = 4 };
    ImageSampleConverter(Input in, Model model, bool alpha, const char* function);
    // Converters with their own set-up (DeviceN).
    ImageSampleConverter();

    // Fills the buffer from its start; returns the bytes written.
    virtual uint64_t ConvertBuffer();

    // ---- Shared set-up ----------------------------------------------------
    // Stores the geometry and the colour space (DeviceGray for image masks);
    // "Bad cs" when it is empty or does not match the component count.
    void SetSource(Input& in, const char* function);
    // Decode low and range per component (DecodeRanges).
    void InitDecode(SDF::Obj* decode);
    // The colour key: the first two numbers per component of an array that
    // has at least that many, else none.
    void InitColorKey(SDF::Obj* key);
    // The palette index of every sample value of an Indexed image (0 to
    // 2^bits - 1, at most 255): through the Decode array and limited to the
    // palette when there is one, else the value itself, or -1 beyond hival.
    // Sets the maximum sample value. "Invalid image decode array" for a
    // Decode array that leaves the table.
    std::vector<int> IndexMap(const char* function);
    // Attaches the source, widened to bytes unless it has 8 bits already.
    void AttachSource(std::unique_ptr<Filters::Filter> source, bool scale);
    // Key ranges in the domain of the bytes the converter sees.
    void WidenColorKey(bool raw_samples);
    // True when the pixel's samples all lie within the key: it is masked.
    bool IsKeyed(const uint8_t* samples) const;
    // v truncated to a byte, 0..255 (NaN gives 0).
    static uint8_t ClampToByte(double v);
    // Reads up to `pixels` source pixels into the input area; returns the
    // pixels read, an incomplete last one padded with zeros.
    uint64_t ReadPixels(uint64_t pixels);

    // ---- State ------------------------------------------------------------
    int m_width = 0;
    int m_bits = 8;
    int m_components = 1;
    ColorSpace m_cs;
    bool m_has_decode = false;
    std::vector<double> m_decode_low;
    std::vector<double> m_decode_range;
    int m_max_sample = 255;
    bool m_table_path = false;
    bool m_decode_remap = false;
    bool m_lab = false;
    bool m_color_key = false;
    std::vector<int> m_key_ranges;  // min, max per component
    std::vector<uint8_t> m_input;   // source pixels of one chunk
    uint64_t m_remaining = 0;
    std::unique_ptr<Filters::FilterReader> mp_reader;

private:
    void InitColorPath(Model model, const char* function);
    void BuildColorTable(Model model, const std::vector<int>* index_map);
    uint64_t ConvertTable();
    uint64_t ConvertGeneral();

    Model m_model = e_rgb;
    bool m_alpha = false;
    uint64_t m_pixel_bytes = 3;    // output bytes per pixel
    uint64_t m_chunk_pixels = 0;   // pixels per refill on the general path
    uint8_t m_masked_fill = 0;     // colour bytes of a keyed-out pixel
    std::vector<uint8_t> m_table;  // table path: 256 entries of model bytes
    std::vector<uint8_t> m_remap;  // 256 per component
    std::vector<double> m_lab_table;  // 256 per component
    std::vector<uint8_t> m_colors;    // general path with alpha: converted colours
    std::vector<uint8_t> m_keyed;     // general path with alpha: 1 for keyed-out pixels
};

} // namespace PDF
} // namespace vqz
