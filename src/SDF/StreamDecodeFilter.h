// Turns a stream's /Filter names with their /DecodeParms into a decoding
// chain, one filter per call.
//
// Flate, LZW (with their predictors), ASCII85, ASCIIHex, RunLength and the
// private "_vqzLZMA" are built here. DCT, CCITT fax, JBIG2, JPEG 2000, the
// private "PNGCompress" and Crypt on a stream of a document come from their
// own modules, which register a factory with DecodeFilterRegistry; until they
// do, those names raise "... is not supported yet". The builder reads every
// parameter from the PDF objects and hands the factories plain values.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "Filters/CCITTFaxDecode.h"
#include "Filters/Filter.h"

namespace vqz {
namespace SDF {

class Obj;

// Puts the decoder of `filter_name` (a name object, compared exactly) on top
// of `source` (the chain so far, taken over) and returns the new chain.
// `params` counts only when it is a dictionary; `stream` is the image or data
// stream whose dictionary is consulted (null for inline images). On failure
// the source chain is deleted.
std::unique_ptr<Filters::Filter> StreamCreateDecodeFilter(const Obj* filter_name, const Obj* params,
                                                          std::unique_ptr<Filters::Filter> source,
                                                          const Obj* stream);

// Adds the predictor filter that the /Predictor of `params` (a dictionary)
// asks for on top of `decoded`: 1 or less nothing, 2 TIFF, 10 to 15 PNG.
std::unique_ptr<Filters::Filter> StreamCreatePredictorFilter(const Obj& params,
                                                             std::unique_ptr<Filters::Filter> decoded);

// CCITT fax parameters with their defaults (the decoder's own record).
using CCITTFaxParams = Filters::CCITTFaxParams;

// JPEG 2000 decoding values taken from the image stream.
struct JPXParams {
    int32_t components = -1;
    int32_t bits = 8;  // 0: samples keep their own precision (palette indices)
    bool raw_components = false;
};

// What the header of an image's JPEG 2000 data declares of its colour.
struct JPXDeclaredColor {
    int32_t components = -1;  // of the codestream; -1 when the header cannot be read
    bool jp2 = false;         // a JP2 file, not a raw codestream
    bool cmyk = false;        // the JP2 colour box names CMYK
};

using FilterPtr = std::unique_ptr<Filters::Filter>;

// Factories of the decoders that live in other modules. Registration is
// meant for start-up; an empty function removes a registration.
class DecodeFilterRegistry {
public:
    using DCTFactory = std::function<FilterPtr(FilterPtr source, int32_t color_transform)>;
    using CCITTFaxFactory = std::function<FilterPtr(FilterPtr source, const CCITTFaxParams&)>;
    // `globals`: the decoded /JBIG2Globals stream, or null.
    using JBIG2Factory =
        std::function<FilterPtr(FilterPtr source, FilterPtr globals, int32_t width, int32_t height)>;
    using JPXFactory = std::function<FilterPtr(FilterPtr source, const JPXParams&)>;
    // What the header of the JPEG 2000 data of `stream` declares.
    using JPXHeaderQuery = std::function<JPXDeclaredColor(const Obj& stream)>;
    // The whole source read as a PNG file; the result delivers its samples.
    using PNGFactory = std::function<FilterPtr(FilterPtr source)>;
    // "Crypt" on a stream of a document: returns the filter that replaces the
    // source (for an encrypted document, the stream's raw data read again
    // without decryption; otherwise the source itself).
    using CryptFactory = std::function<FilterPtr(FilterPtr source, const Obj& stream)>;

    static void SetDCT(DCTFactory f);
    static void SetCCITTFax(CCITTFaxFactory f);
    static void SetJBIG2(JBIG2Factory f);
    static void SetJPX(JPXFactory f);
    static void SetJPXHeaderQuery(JPXHeaderQuery f);
    static void SetPNG(PNGFactory f);
    static void SetCrypt(CryptFactory f);

    static DCTFactory GetDCT();
    static CCITTFaxFactory GetCCITTFax();
    static JBIG2Factory GetJBIG2();
    static JPXFactory GetJPX();
    static JPXHeaderQuery GetJPXHeaderQuery();
    static PNGFactory GetPNG();
    static CryptFactory GetCrypt();
};

// What the JPEG 2000 decoder is told about an image's colour space: the
// colour-space type code (DeviceGray 0, DeviceRGB 1, DeviceCMYK 2, CalGray 3,
// CalRGB 4, Lab 5, ICCBased 6, Indexed 7, Pattern 8, Separation 9, DeviceN 10)
// and its number of components.
struct ImageColorSpaceInfo {
    int32_t type;
    int32_t components;
};

// The colour space of a JPEG 2000 image stream, which the decoded components
// are drawn through. /ColorSpace when it is ICC-based or Indexed or the image
// has /Decode, and when the codestream holds one component per colourant of
// DeviceGray, CalGray, DeviceCMYK, Separation or DeviceN (as the registered
// header query reports); DeviceRGB for the other spaces, whose components
// the decoder composes into RGB as the file describes them. Without
// /ColorSpace, for a JP2 file: DeviceGray for one component, DeviceCMYK for
// four under a CMYK colour box; DeviceRGB otherwise.
ImageColorSpaceInfo GetJPXImageColorSpace(const Obj& stream);

// The values JPXDecode is built with for `stream` (defaults without one).
JPXParams GetJPXParams(const Obj* stream);

} // namespace SDF
} // namespace vqz
