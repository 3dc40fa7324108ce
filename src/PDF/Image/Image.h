// The image facade: a light accessor over an image XObject's stream, made on
// the stack wherever an image dictionary must be interpreted.
//
// The stream belongs to the document; the accessor owns nothing.
#pragma once

#include <cstdint>
#include <memory>

#include "PDF/Image/ImageBase.h"

namespace vqz {
namespace PDF {

class ImageBitmap;

class Image : public ImageBase {
public:
    // How an image stream is compressed, classified by its filters.
    enum Compression : int32_t {
        e_jbig2 = 0,
        e_ccitt = 1,
        e_dct = 2,
        e_jpx = 3,
        e_flate = 4,
        e_lzw = 5,
        e_rle = 6,
        e_none = 7,
    };

    explicit Image(SDF::Obj* image_stream) : mp_image(image_stream) {}

    std::unique_ptr<Filters::Filter> GetImageData() const override;
    // The samples as a mask reads them, one component a pixel: JPEG 2000
    // data gives its first codestream component only; any other data is
    // GetImageData's. The caller owns the filter.
    std::unique_ptr<Filters::Filter> GetMaskData() const;
    uint64_t GetImageDataSize() const override;
    // ColorSpace when present (DeviceRGB for a JPX image with a space that
    // is neither ICC-based nor Indexed and no Decode); without one: by the
    // JPX header, or DeviceGray for a 1-bit image; otherwise "Bad cs".
    ColorSpace GetImageColorSpace() const override;
    int GetImageWidth() const override;
    int GetImageHeight() const override;
    SDF::Obj* GetDecodeArray() const override;
    int GetBitsPerComponent() const override;
    int GetComponentNum() const override;
    bool IsImageMask() const override;
    bool IsImageInterpolate() const override;
    // /Mask when it is a stream or an array, /SMask when it is a stream;
    // null otherwise (/SMask /None included).
    SDF::Obj* GetMask() const override;
    SDF::Obj* GetSoftMask() const override;
    SDF::Obj* GetSDFObj() const override { return mp_image; }
    // The Intent code; 1 (RelativeColorimetric) without one.
    int GetImageRenderingIntent() const override;

    Compression GetCompression() const;

private:
    SDF::Obj* Entry(const char* key) const;
    // The integer part of a required number entry; throws when it is absent,
    // no number or beyond the range of int.
    int RequiredInt(const char* key) const;

    SDF::Obj* mp_image;
};

// The compression kind of a filter name; e_none for any other text.
Image::Compression FilterNameToCompression(const char* name);

// A new bitmap of the image's pixels: indexed grey for image masks and grey
// images, indexed with the lookup table as palette for Indexed images, 24-bit
// RGB for every other space. The caller owns it.
std::unique_ptr<ImageBitmap> ImageToBitmap(const ImageBase& image);

// The number of bytes of an image's samples, rows padded to whole bytes,
// computed with overflow checks and checked against the decoded-image limit.
// Throws for sizes that are not positive or too large.
uint64_t ImageSampleBytes(int64_t width, int64_t height, int64_t components, int64_t bpc);

} // namespace PDF
} // namespace vqz
