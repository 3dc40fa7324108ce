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
#include <string>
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
    // the whole image) into `out` (rows of Width() x Components() bytes):
    // the rows of the whole image, whatever band they are. Raw components
    // are scaled to `bits` (clamped to 1..8) per sample, or keep their own
    // precision (up to 8 bits) when `bits` is 0 or less, as palette indices
    // must; RGB is always 8 bits. May be called again for other rows: each
    // call decodes afresh and keeps nothing of OpenJPEG's afterwards. A band
    // is decoded from and to rows where OpenJPEG gives the whole image's
    // rows, and all the rows of that area are handed out: `first` and
    // `rows` then say which. The last area decoded is kept for the next
    // decoder of the same data (of a page's next strip), which takes its
    // rows instead of decoding them again. Rows in no tile of the data are
    // zero samples, as in the whole image. Where a band meets the tile cut
    // short, or fails all the same (damaged data that the whole image
    // decodes through), the whole image is decoded and handed out; read in
    // bands (SetBanded) while a page is drawn in strips, it is kept instead
    // (KeptWholeDecodes), or its failure, and the decoders of the page's
    // strips take the band asked for from there. Throws when the whole
    // image cannot be decoded.
    void Decode(int bits, std::vector<uint8_t>& out, uint32_t& first, uint32_t& rows);
    // Rows of a band from row `first`, `least` to `most` of them (1 <=
    // least <= most): the most that end on a row where a decode area may
    // end, else on to the first such row past `least` (fewer than 2^levels
    // rows more with the lossy wavelet), which the band's decode reaches
    // anyway; all the rows left where only the whole image can be decoded
    // (the rows of its components start together too seldom), so that it is
    // decoded once.
    uint32_t BandRows(uint32_t first, uint32_t least, uint32_t most) const;

    // Mends JPEG 2000 data (a JP2 file or a raw codestream) that end inside
    // the codestream, or lack only their end marker, or whose last
    // tile-part runs to the end marker (length 0), so that its bands decode
    // as the whole image does (JPXTileParts.h): returns where the data end
    // when some of the image is lost ("the data end in tile 7 of 48
    // tiles"), or nothing for data that lose nothing, that cannot be read
    // that far, or of a Motion JPEG 2000 file. Never throws but for memory.
    // `short_tile`, when given, is set to the tile whose last tile-part
    // was cut short and kept (UINT32_MAX for none, or for a tile that cannot
    // be told).
    static std::string MendCutData(std::vector<uint8_t>& data, uint32_t* short_tile = nullptr,
                                   bool* part_kept = nullptr);

    // The data were mended and tile `tile` holds a tile-part cut short
    // (UINT32_MAX: a tile that cannot be told). OpenJPEG does not decode an
    // area of such a tile safely, so the rows of that tile come from the
    // whole image, decoded once.
    void SetShortTile(uint32_t tile) { m_short = true; m_short_tile = tile; }

    // The image is read in bands, by a decoder for each strip of a page:
    // a damaged image decoded whole is kept for the others (Decode).
    void SetBanded(bool on) { m_banded = on; }

    // Whole-image decodes begun in the process so far (the tests count
    // them).
    static uint64_t WholeDecodes();

    // Reads a JP2 header without decoding; false for a raw codestream or
    // anything that cannot be read. Never throws.
    static bool ReadJP2Header(const uint8_t* data, size_t size, JP2HeaderInfo& info) noexcept;

    // True when bytes 4..7 of `data` are the JP2 signature box type.
    static bool HasJP2Signature(const uint8_t* data, size_t size);

private:
    // Opens the header with a new codec, for the next decode.
    void ReadHeader();
    // Grid rows on whose multiples a decode area gives the rows of the
    // whole image (0: only the whole image does), from the header.
    uint64_t BandAlignment() const;
    // The nearest output row at or above `row` (below it when `up`) where a
    // decode area may start or end.
    uint32_t AlignedRow(uint32_t row, bool up) const;
    // Decodes rows `from` to `to` (the whole image: 0 and Height()) into
    // OpenJPEG's image; throws when OpenJPEG fails.
    void DecodeRows(uint32_t from, uint32_t to);
    // Whether a tile of grid rows `top` to `bottom` is in the data (true
    // where the tiles are not known).
    bool HasTiles(uint64_t top, uint64_t bottom) const;
    // Whether rows [from, to) of the image meet the tile cut short.
    bool MeetsShortTile(uint32_t from, uint32_t to) const;
    // The key the rows kept between decoders are found by.
    uint64_t KeptKey(int bits);
    // The decoded rows from `skip` rows below the first one, `rows` of them,
    // into `out`, as Decode describes.
    void Convert(int bits, std::vector<uint8_t>& out, uint32_t skip, uint32_t rows);

    struct State;
    std::unique_ptr<State> m_state;
    uint32_t m_width = 0;
    uint32_t m_height = 0;
    uint32_t m_components = 0;
    Form m_form;
    bool m_bands_fail = false;
    bool m_short = false;
    uint32_t m_short_tile = UINT32_MAX;
    bool m_banded = false;
    // Tells the data (and the form) apart for the rows kept between
    // decoders; found at the first band.
    uint64_t m_key = 0;
};

} // namespace Filters
} // namespace vqz
