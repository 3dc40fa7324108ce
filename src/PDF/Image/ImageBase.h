// The image-accessor interface: how every consumer reads an image, whether
// it is an image XObject (Image) or an element of a content stream
// (Element, for inline images and image XObjects alike).
//
// Sizes come from the file: GetImageDataSize checks that the whole image fits
// the decoded-image limit before anyone sizes a buffer with it.
#pragma once

#include <cstdint>
#include <memory>

namespace vqz {
namespace Filters {
class Filter;
}
namespace SDF {
class Obj;
}
namespace PDF {

class ColorSpace;

class ImageBase {
public:
    virtual ~ImageBase();

    // A new input filter over the decoded samples; the caller owns it.
    virtual std::unique_ptr<Filters::Filter> GetImageData() const = 0;
    // Bytes of the decoded samples, each row padded to a whole byte. Throws
    // when the size overflows or exceeds the decoded-image limit.
    virtual uint64_t GetImageDataSize() const = 0;
    // The colour space of the samples (see the implementations for the rules).
    virtual ColorSpace GetImageColorSpace() const = 0;
    virtual int GetImageWidth() const = 0;
    virtual int GetImageHeight() const = 0;
    // The Decode array, or null. Borrowed.
    virtual SDF::Obj* GetDecodeArray() const = 0;
    virtual int GetBitsPerComponent() const = 0;
    virtual int GetComponentNum() const = 0;
    virtual bool IsImageMask() const = 0;
    virtual bool IsImageInterpolate() const = 0;
    // Mask and SMask entries, or null. Borrowed.
    virtual SDF::Obj* GetMask() const = 0;
    virtual SDF::Obj* GetSoftMask() const = 0;
    // The image's PDF object (null for an inline image). Borrowed.
    virtual SDF::Obj* GetSDFObj() const = 0;
    // Rendering-intent code (see GetRenderingIntentFromName).
    virtual int GetImageRenderingIntent() const = 0;
};

} // namespace PDF
} // namespace vqz
