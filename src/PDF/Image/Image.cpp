/*
 * Answers questions about an image by reading its stream dictionary afresh on each call, with
 * nothing cached. The getters build on one another: the filters give the compression, the
 * compression and /ImageMask settle the bit depth, and these with /ColorSpace settle the colour
 * space, which gives the component count. GetImageColorSpace calls GetBitsPerComponent, so the
 * depth must never be derived from the colour space, or the two would recurse. GetImageDataSize
 * combines these answers, while the sample getters hand out a filter over the stream.
 */
#include "PDF/Image/Image.h"

#include <cstring>

#include "Common/CheckedMath.h"
#include "Common/Exception.h"
#include "Filters/DecodedImageLimit.h"
#include "Filters/Filter.h"
#include "PDF/Color/ColorSpace.h"
#include "PDF/Color/RenderingIntent.h"
#include "PDF/ObjReaders.h"
#include "SDF/Obj.h"
#include "SDF/StreamDecodeFilter.h"

namespace vqz {
namespace PDF {

namespace {

struct CompressionName {
    const char* name;
    Image::Compression kind;
};

// Names are compared exactly, so short forms such as DCT or Fl, and filters such as
// ASCIIHexDecode, count as e_none.
constexpr CompressionName kCompressionNames[] = {
    {"JBIG2Decode", Image::e_jbig2},  {"CCITTFaxDecode", Image::e_ccitt},
    {"DCTDecode", Image::e_dct},      {"JPXDecode", Image::e_jpx},
    {"FlateDecode", Image::e_flate},  {"LZWDecode", Image::e_lzw},
    {"RunLengthDecode", Image::e_rle},
};

} // namespace

Image::Compression FilterNameToCompression(const char* name) {
    if (name == nullptr)
        return Image::e_none;
    for (const CompressionName& c : kCompressionNames)
        if (std::strcmp(c.name, name) == 0)
            return c.kind;
    return Image::e_none;
}

// Each row is padded before the height is applied: 10 pixels of 3 components at 1 bit are 30 bits,
// (30 + 7) / 8 = 4 bytes a row, so 5 rows take 20 bytes.
uint64_t ImageSampleBytes(int64_t width, int64_t height, int64_t components, int64_t bpc) {
    // The signs are tested before the casts below, which would turn a negative size into a huge
    // unsigned one.
    VQZ_CHECK(width > 0 && height > 0 && components > 0 && bpc > 0,
              "Bad image size: %lld x %lld, %lld components of %lld bits",
              static_cast<long long>(width), static_cast<long long>(height),
              static_cast<long long>(components), static_cast<long long>(bpc));
    const uint64_t row_bits = Common::CheckedMul(static_cast<uint64_t>(components),
                                                 static_cast<uint64_t>(bpc),
                                                 static_cast<uint64_t>(width));
    const uint64_t bytes =
        Common::CheckedMul(Common::CheckedAdd(row_bits, uint64_t(7)) / 8, static_cast<uint64_t>(height));
    // The limit is tested after the checked arithmetic, so a product that wrapped round to a small
    // number cannot pass it.
    Filters::CheckDecodedImageSize(bytes, "Image");
    return bytes;
}

// A null stream reads like an absent key, so the optional getters fall back to their defaults;
// RequiredInt and the sample getters throw "Bad image" instead.
SDF::Obj* Image::Entry(const char* key) const {
    return mp_image != nullptr ? DirectEntry(mp_image->GetDirectObj(), key) : nullptr;
}

std::unique_ptr<Filters::Filter> Image::GetImageData() const {
    VQZ_CHECK(mp_image != nullptr, "Bad image");
    return mp_image->GetDirectObj()->GetDecodedStream();
}

std::unique_ptr<Filters::Filter> Image::GetMaskData() const {
    VQZ_CHECK(mp_image != nullptr, "Bad image");
    SDF::Obj* stream = mp_image->GetDirectObj();
    // The last filter, which the raw stream below leaves out (GetCompression
    // answers for the first image filter of an array instead).
    SDF::Obj* filter = Entry("Filter");
    // An empty array is kept as it is; being no name, it leads to ordinary decoding below.
    SDF::Obj* last = filter != nullptr && filter->IsArray() && filter->Size() > 0
                         ? filter->GetAt(filter->Size() - 1)->GetDirectObj()
                         : filter;
    if (last == nullptr || !last->IsName() || std::strcmp(last->GetName(), "JPXDecode") != 0)
        return stream->GetDecodedStream();
    // A JPEG 2000 mask: its first component, whatever else the codestream
    // carries (colour channels, alpha) and whatever its colour box says.
    auto factory = SDF::DecodeFilterRegistry::GetJPX();
    VQZ_CHECK(factory, "The JPXDecode filter is not supported yet");
    SDF::JPXParams params;
    params.components = 1;
    params.raw_components = true;
    return factory(stream->GetDecodedStream(true), params);
}

uint64_t Image::GetImageDataSize() const {
    return ImageSampleBytes(GetImageWidth(), GetImageHeight(), GetComponentNum(),
                            GetBitsPerComponent());
}

ColorSpace Image::GetImageColorSpace() const {
    SDF::Obj* cs_obj = Entry("ColorSpace");
    const bool jpx = GetCompression() == e_jpx;
    if (cs_obj != nullptr) {
        ColorSpace cs(cs_obj);
        VQZ_CHECK(cs, "NULL ColorSpace");
        // In these cases the dictionary's space stands and the JPEG 2000 header is not consulted.
        if (cs.GetType() == ColorSpace::e_icc || cs.GetType() == ColorSpace::e_indexed || !jpx ||
            Entry("Decode") != nullptr)
            return cs;
        // The decoder's choice: the components drawn through the space, or
        // composed into RGB.
        const SDF::ImageColorSpaceInfo decoded = SDF::GetJPXImageColorSpace(*mp_image->GetDirectObj());
        // The space must agree with the samples the decoder delivers: a DeviceCMYK entry is kept
        // when the decoder reports CMYK too, otherwise the samples are composed RGB and three
        // components must be reported.
        return decoded.type == cs.GetType() ? cs : ColorSpace::CreateDeviceRGB();
    }
    if (jpx) {
        // Without an entry the header decides, and a type other than grey or CMYK counts as RGB.
        switch (SDF::GetJPXImageColorSpace(*mp_image->GetDirectObj()).type) {
        case ColorSpace::e_device_gray:
            return ColorSpace::CreateDeviceGray();
        case ColorSpace::e_device_cmyk:
            return ColorSpace::CreateDeviceCMYK();
        default:
            return ColorSpace::CreateDeviceRGB();
        }
    }
    // The depth is also 1 for image masks and for images without /BitsPerComponent, so these
    // become DeviceGray; an 8-bit image without a space ends in the throw.
    if (GetBitsPerComponent() == 1)
        return ColorSpace::CreateDeviceGray();
    VQZ_THROW("Bad cs");
}

// The fraction is cut off, so 10.9 gives 10. Zero and negative values pass here; ImageSampleBytes
// is what refuses them.
int Image::RequiredInt(const char* key) const {
    VQZ_CHECK(mp_image != nullptr, "Bad image");
    const double v = mp_image->GetDirectObj()->Get(key)->second->GetDirectObj()->GetNumber();
    // The integer part, which must fit an int (NaN and huge values do not).
    VQZ_CHECK(v > -2147483648.0 && v < 2147483648.0, "Bad image %s: %g", key, v);
    return static_cast<int>(v);
}

int Image::GetImageWidth() const {
    return RequiredInt("Width");
}

int Image::GetImageHeight() const {
    return RequiredInt("Height");
}

// Without a /ColorSpace entry the decoder's own colours are used for a JPX image, so its /Decode
// is ignored. An image mask keeps its /Decode, which chooses the sample value that paints.
SDF::Obj* Image::GetDecodeArray() const {
    if (!IsImageMask() && GetCompression() == e_jpx && Entry("ColorSpace") == nullptr)
        return nullptr;
    return Entry("Decode");
}

int Image::GetBitsPerComponent() const {
    // The mask test comes first, so a mask is 1 bit deep whatever its filter or /BitsPerComponent
    // says.
    if (IsImageMask())
        return 1;
    if (GetCompression() == e_jpx)
        return 8;
    SDF::Obj* bpc = Entry("BitsPerComponent");
    if (bpc == nullptr)
        return 1;
    const double v = bpc->GetNumber();
    // This only bounds the value before the cast. Depths such as 3 still pass, so a converter must
    // check the depth itself, as InputOf does for Image2RGB.
    VQZ_CHECK(v >= 0 && v <= 32, "Bad bits per component: %g", v);
    return static_cast<int>(v);
}

// An image mask is not singled out here, so its count also follows the colour space; InputOf sets
// 1 for masks itself.
int Image::GetComponentNum() const {
    const ColorSpace cs = GetImageColorSpace();
    return cs ? cs.GetComponentNum() : 1;
}

bool Image::IsImageMask() const {
    SDF::Obj* v = Entry("ImageMask");
    return v != nullptr && v->GetBool();
}

bool Image::IsImageInterpolate() const {
    SDF::Obj* v = Entry("Interpolate");
    return v != nullptr && v->GetBool();
}

// A mask entry of another kind (a name such as /None, a number, null)
// names no mask: the image is drawn without one.
SDF::Obj* Image::GetMask() const {
    SDF::Obj* mask = mp_image != nullptr ? mp_image->GetDirectObj()->FindObj("Mask") : nullptr;
    SDF::Obj* direct = mask != nullptr ? mask->GetDirectObj() : nullptr;
    // The kind is tested on the resolved object, but the entry itself is returned, so the caller
    // may get an indirect reference and has to resolve it.
    return direct != nullptr && (direct->IsStream() || direct->IsArray()) ? mask : nullptr;
}

SDF::Obj* Image::GetSoftMask() const {
    SDF::Obj* mask = mp_image != nullptr ? mp_image->GetDirectObj()->FindObj("SMask") : nullptr;
    SDF::Obj* direct = mask != nullptr ? mask->GetDirectObj() : nullptr;
    // An array is refused here, unlike in GetMask, because colour keys belong to /Mask alone.
    return direct != nullptr && direct->IsStream() ? mask : nullptr;
}

int Image::GetImageRenderingIntent() const {
    SDF::Obj* intent = Entry("Intent");
    if (intent == nullptr)
        return 1;
    return GetRenderingIntentFromName(intent->GetName());
}

// An image filter wins over general ones wherever it stands: [FlateDecode DCTDecode] gives e_dct.
// With general filters only, the last known one counts, so [LZWDecode FlateDecode] gives e_flate.
Image::Compression Image::GetCompression() const {
    SDF::Obj* filter = Entry("Filter");
    if (filter == nullptr)
        return e_none;
    if (filter->IsName())
        return FilterNameToCompression(filter->GetName());
    if (!filter->IsArray())
        return e_none;
    Compression last_general = e_none;
    const size_t n = filter->Size();
    for (size_t i = 0; i < n; ++i) {
        SDF::Obj* item = filter->GetAt(i)->GetDirectObj();
        if (!item->IsName())
            continue;
        const Compression kind = FilterNameToCompression(item->GetName());
        // This relies on the order of the enum: the image filters must keep the values up to
        // e_jpx, and the general ones must come after it.
        if (kind <= e_jpx)
            return kind;
        if (kind != e_none)
            last_general = kind;
    }
    return last_general;
}

} // namespace PDF
} // namespace vqz
