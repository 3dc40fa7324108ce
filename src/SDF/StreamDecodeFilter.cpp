/*
 * Turns one PDF filter name and its parameters into a decoding filter wrapped around a source.
 * Flate, LZW, LZMA, ASCII and run-length decoders are built directly, while image, Crypt and PNG
 * filters come from factories that must be registered in a process-wide, mutex-guarded table
 * before a stream needs them. Flate and LZW output may pass through a second filter that undoes a
 * predictor. For JPEG 2000, the image dictionary is weighed against what the file declares to
 * settle the components the decoder delivers.
 */
#include "SDF/StreamDecodeFilter.h"

#include <cmath>
#include <cstring>
#include <mutex>

#include "Common/Exception.h"
#include "Filters/ASCII85Decode.h"
#include "Filters/ASCIIHexDecode.h"
#include "Filters/FlateEncode.h"
#include "Filters/LZMADecode.h"
#include "Filters/LZWDecode.h"
#include "Filters/PNGPredictorDecode.h"
#include "Filters/RunLengthDecode.h"
#include "Filters/TIFFPredictorDecode.h"
#include "SDF/Name.h"
#include "SDF/Obj.h"

namespace vqz {
namespace SDF {

namespace {

// ---- registry storage -------------------------------------------------------

struct Registry {
    // Guards all the slots below; Store and Load take it for each access.
    std::mutex mutex;
    DecodeFilterRegistry::DCTFactory dct;
    DecodeFilterRegistry::CCITTFaxFactory ccitt;
    DecodeFilterRegistry::JBIG2Factory jbig2;
    DecodeFilterRegistry::JPXFactory jpx;
    DecodeFilterRegistry::JPXHeaderQuery jpx_header;
    DecodeFilterRegistry::PNGFactory png;
    DecodeFilterRegistry::CryptFactory crypt;
};

// Built on first use, so a registration made during static initialisation of another source file
// finds a constructed table.
Registry& TheRegistry() {
    static Registry registry;
    return registry;
}

// The member pointer picks the slot, so one function serves every factory type.
template <class F>
void Store(F Registry::*member, F f) {
    Registry& r = TheRegistry();
    std::lock_guard<std::mutex> lock(r.mutex);
    r.*member = std::move(f);
}

// Returns a copy made under the lock. The caller then runs the factory unlocked, so a factory that
// itself builds decode filters does not deadlock, and a later Store does not disturb a call in
// progress.
template <class F>
F Load(F Registry::*member) {
    Registry& r = TheRegistry();
    std::lock_guard<std::mutex> lock(r.mutex);
    return r.*member;
}

// ---- parameter reading --------------------------------------------------------

// The direct value of `key` in the dictionary (or stream) `dict`, or null.
const Obj* Entry(const Obj* dict, const char* key) {
    if (!dict) return nullptr;
    const Name name(key);
    // FindObj is not a const method, hence the cast; it is used here just to look up.
    const Obj* value = const_cast<Obj*>(dict)->FindObj(name);
    return value ? value->GetDirectObj() : nullptr;
}

// A number cut towards zero, held within 32 bits.
int32_t ToInt(double v) {
    // NaN fails both comparisons below, and converting it to an integer is undefined, so it is
    // caught first. The two limits also take care of infinities: 1e10 becomes INT32_MAX, and -3.7
    // becomes -3.
    if (std::isnan(v)) return 0;
    if (v >= 2147483647.0) return INT32_MAX;
    if (v <= -2147483648.0) return INT32_MIN;
    return static_cast<int32_t>(v);
}

// The default applies when the dictionary or the entry is missing. An entry that is present is
// asked for its number whatever its type.
int32_t ReadInt(const Obj* dict, const char* key, int32_t def) {
    const Obj* value = Entry(dict, key);
    return value ? ToInt(value->GetNumber()) : def;
}

bool ReadBool(const Obj* dict, const char* key, bool def) {
    const Obj* value = Entry(dict, key);
    return value ? value->GetBool() : def;
}

// The parameters when they are a dictionary, else null.
const Obj* AsDict(const Obj* params) {
    // Parameters of another type count as absent, so the readers above fall back to their
    // defaults.
    if (!params) return nullptr;
    const Obj* direct = params->GetDirectObj();
    return direct && direct->IsDict() ? direct : nullptr;
}

// The second name is the short form of a filter or colour space, as inline images use it. Matching
// is exact, including case.
bool Is(const char* name, const char* a, const char* b = nullptr) {
    return std::strcmp(name, a) == 0 || (b && std::strcmp(name, b) == 0);
}

[[noreturn]] void NotSupported(const char* name) {
    VQZ_THROW("The %s filter is not supported yet", name);
}

// Entries that are missing keep the defaults of CCITTFaxParams, because each read passes the
// current value as its default.
CCITTFaxParams ReadCCITTParams(const Obj* dict, const Obj* stream) {
    CCITTFaxParams p;
    p.k = ReadInt(dict, "K", p.k);
    p.end_of_line = ReadBool(dict, "EndOfLine", p.end_of_line);
    p.encoded_byte_align = ReadBool(dict, "EncodedByteAlign", p.encoded_byte_align);
    int32_t Columns = ReadInt(dict, "Columns", p.columns);
    // A negative Columns is replaced by the image's Width: -1 with Width 1728 gives 1728. Without
    // a numeric Width it stays negative and the check below throws.
    if (Columns < 0 && stream) {
        const Obj* width = Entry(stream, "Width");
        if (width && width->IsNumber()) Columns = std::max(Columns, ToInt(width->GetNumber()));
    }
    VQZ_CHECK(Columns >= 0, "CCITTFaxDecode Columns is negative");
    p.columns = Columns;
    // Height counts only when Rows is present, and the larger one wins: Rows 100 with Height 120
    // gives 120. Without Rows, p.rows keeps its default.
    if (Entry(dict, "Rows")) {
        p.rows = ReadInt(dict, "Rows", 0);
        const Obj* height = stream ? Entry(stream, "Height") : nullptr;
        if (height && height->IsNumber()) p.rows = std::max(p.rows, ToInt(height->GetNumber()));
    }
    p.end_of_block = ReadBool(dict, "EndOfBlock", p.end_of_block);
    p.black_is_1 = ReadBool(dict, "BlackIs1", p.black_is_1);
    p.damaged_rows_before_error = ReadInt(dict, "DamagedRowsBeforeError", p.damaged_rows_before_error);
    return p;
}

// ---- colour spaces of JPEG 2000 images ------------------------------------------

enum ColorSpaceType : int32_t {
    // These values leave as plain integers in ImageColorSpaceInfo, so renumbering them changes
    // what callers of GetJPXImageColorSpace receive.
    e_device_gray = 0, e_device_rgb = 1, e_device_cmyk = 2, e_cal_gray = 3, e_cal_rgb = 4,
    e_lab = 5, e_icc = 6, e_indexed = 7, e_pattern = 8, e_separation = 9, e_device_n = 10
};

// Type and components of a colour-space object written in the image
// dictionary (a family name or an array headed by one).
ImageColorSpaceInfo ResolveColorSpace(const Obj& cs) {
    const Obj* family = &cs;
    if (cs.IsArray()) {
        VQZ_CHECK(cs.Size() > 0, "Invalid ColorSpace");
        family = cs.GetAt(0)->GetDirectObj();
    }
    VQZ_CHECK(family && family->IsName(), "Invalid ColorSpace");
    const char* name = family->GetName();
    if (Is(name, "DeviceGray", "G")) return {e_device_gray, 1};
    if (Is(name, "DeviceRGB", "RGB")) return {e_device_rgb, 3};
    if (Is(name, "DeviceCMYK", "CMYK")) return {e_device_cmyk, 4};
    if (Is(name, "CalGray")) return {e_cal_gray, 1};
    if (Is(name, "CalRGB")) return {e_cal_rgb, 3};
    if (Is(name, "Lab")) return {e_lab, 3};
    // One component, because a sample is an index into the palette whatever the base space has.
    if (Is(name, "Indexed", "I")) return {e_indexed, 1};
    if (Is(name, "Pattern")) return {e_pattern, 1};
    if (Is(name, "Separation")) return {e_separation, 1};
    // ICCBased needs its profile stream in the second array element; the bare name falls through
    // to the throw at the end.
    if (Is(name, "ICCBased") && cs.IsArray() && cs.Size() > 1) {
        const Obj* profile = cs.GetAt(1)->GetDirectObj();
        // A missing profile or N reads as 0, which the check below rejects.
        const int32_t n = ReadInt(profile, "N", 0);
        VQZ_CHECK(n == 1 || n == 3 || n == 4, "Invalid ICCBased ColorSpace");
        return {e_icc, n};
    }
    if (Is(name, "DeviceN") && cs.IsArray() && cs.Size() > 1) {
        const Obj* names = cs.GetAt(1)->GetDirectObj();
        VQZ_CHECK(names && names->IsArray(), "Invalid DeviceN ColorSpace");
        // One component per colourant name, so an array of two names gives 2.
        return {e_device_n, static_cast<int32_t>(names->Size())};
    }
    VQZ_THROW("ColorSpace %s is not supported yet", name);
}

FilterPtr CreateJBIG2(FilterPtr source, const Obj* dict, const Obj* stream) {
    auto factory = DecodeFilterRegistry::GetJBIG2();
    if (!factory) NotSupported("JBIG2Decode");
    FilterPtr globals;
    const Obj* g = Entry(dict, "JBIG2Globals");
    // Globals are optional: anything but a stream leaves the pointer null, and the factory
    // receives it that way.
    if (g && g->IsStream()) globals = g->GetDecodedStream();
    const int32_t width = stream ? ReadInt(stream, "Width", 0) : 0;
    const int32_t height = stream ? ReadInt(stream, "Height", 0) : 0;
    return factory(std::move(source), std::move(globals), width, height);
}

} // namespace

// ---- registry ------------------------------------------------------------------

void DecodeFilterRegistry::SetDCT(DCTFactory f) { Store(&Registry::dct, std::move(f)); }
void DecodeFilterRegistry::SetCCITTFax(CCITTFaxFactory f) { Store(&Registry::ccitt, std::move(f)); }
void DecodeFilterRegistry::SetJBIG2(JBIG2Factory f) { Store(&Registry::jbig2, std::move(f)); }
void DecodeFilterRegistry::SetJPX(JPXFactory f) { Store(&Registry::jpx, std::move(f)); }
void DecodeFilterRegistry::SetJPXHeaderQuery(JPXHeaderQuery f) {
    Store(&Registry::jpx_header, std::move(f));
}
void DecodeFilterRegistry::SetPNG(PNGFactory f) { Store(&Registry::png, std::move(f)); }
void DecodeFilterRegistry::SetCrypt(CryptFactory f) { Store(&Registry::crypt, std::move(f)); }

// A slot nobody has filled yields a factory that tests false; callers must check before calling
// it.
DecodeFilterRegistry::DCTFactory DecodeFilterRegistry::GetDCT() { return Load(&Registry::dct); }
DecodeFilterRegistry::CCITTFaxFactory DecodeFilterRegistry::GetCCITTFax() {
    return Load(&Registry::ccitt);
}
DecodeFilterRegistry::JBIG2Factory DecodeFilterRegistry::GetJBIG2() { return Load(&Registry::jbig2); }
DecodeFilterRegistry::JPXFactory DecodeFilterRegistry::GetJPX() { return Load(&Registry::jpx); }
DecodeFilterRegistry::JPXHeaderQuery DecodeFilterRegistry::GetJPXHeaderQuery() {
    return Load(&Registry::jpx_header);
}
DecodeFilterRegistry::PNGFactory DecodeFilterRegistry::GetPNG() { return Load(&Registry::png); }
DecodeFilterRegistry::CryptFactory DecodeFilterRegistry::GetCrypt() { return Load(&Registry::crypt); }

// ---- JPEG 2000 values -------------------------------------------------------------

ImageColorSpaceInfo GetJPXImageColorSpace(const Obj& stream) {
    constexpr ImageColorSpaceInfo rgb{e_device_rgb, 3};
    // Kept as a lambda so that the header is queried only on the paths that need it. With no query
    // registered, a default JPXDeclaredColor stands in.
    auto declared = [&stream] {
        auto query = DecodeFilterRegistry::GetJPXHeaderQuery();
        return query ? query(stream) : JPXDeclaredColor{};
    };
    const Obj* cs = Entry(&stream, "ColorSpace");
    if (cs) {
        const ImageColorSpaceInfo info = ResolveColorSpace(*cs);
        // A palette in the dictionary rules over one in the JPEG 2000 file:
        // the codestream's samples are its indices.
        if (info.type == e_icc || info.type == e_indexed || Entry(&stream, "Decode")) return info;
        // Spaces other than RGB ones take the components as they are, one
        // per colourant; three components are composed as the file says
        // (its YCC, sRGB or palette), and so is anything that does not fit.
        const bool drawn_through = info.type == e_device_gray || info.type == e_cal_gray ||
                                   info.type == e_device_cmyk || info.type == e_separation ||
                                   info.type == e_device_n;
        // The && skips the header query for spaces that end as RGB anyway, such as Lab. DeviceCMYK
        // with four declared components stays CMYK; with three it becomes RGB.
        return drawn_through && declared().components == info.components ? info : rgb;
    }
    // Four components are CMYK where a JP2 colour box says so, and in a raw
    // codestream, which has no colour box to say otherwise. Other raw
    // codestreams, and data without a readable header, count as RGB.
    const JPXDeclaredColor header = declared();
    // A JP2 file with four components not marked as CMYK passes all the tests here and ends as
    // RGB.
    if (header.components == 4 && (header.cmyk || !header.jp2)) return {e_device_cmyk, 4};
    if (!header.jp2) return rgb;
    if (header.components == 1) return {e_device_gray, 1};
    return rgb;
}

JPXParams GetJPXParams(const Obj* stream) {
    JPXParams p;
    if (!stream) return p;
    const ImageColorSpaceInfo cs = GetJPXImageColorSpace(*stream);
    // Keeps the count at 1 or more; a DeviceN space with an empty name list reaches this point
    // with 0 when the image has a Decode entry.
    p.components = cs.components > 0 ? cs.components : 1;
    // Colour components are read as 8-bit samples whatever
    // /BitsPerComponent says (the entry does not count for JPEG 2000 data).
    if (cs.type == e_indexed) {
        const Obj* bpc = Entry(stream, "BitsPerComponent");
        p.bits = bpc && bpc->IsNumber() ? ToInt(bpc->GetNumber()) : 0;  // 0: indices as the codestream holds them
    }
    // Every space but RGB takes the codestream's components as they are.
    p.raw_components = Entry(stream, "Decode") != nullptr || cs.type != e_device_rgb;
    return p;
}

// ---- the builder -----------------------------------------------------------------

FilterPtr StreamCreatePredictorFilter(const Obj& params, FilterPtr decoded) {
    // The predictor runs on decompressed data, so its filter wraps the decoder. Values of 1 or
    // less mean none, and the decoder is returned unchanged.
    const int32_t predictor = ReadInt(&params, "Predictor", 1);
    if (predictor <= 1) return decoded;
    const int32_t columns = ReadInt(&params, "Columns", 1);
    const int32_t colors = ReadInt(&params, "Colors", 1);
    const int32_t bpc = ReadInt(&params, "BitsPerComponent", 8);
    if (predictor == 2)
        return std::make_unique<Filters::TIFFPredictorDecode>(std::move(decoded), columns, colors, bpc);
    // The exact value from 10 to 15 is not passed on, because in PNG prediction each row starts
    // with a byte naming its own method. Values 3 to 9 and those above 15 throw.
    if (predictor >= 10 && predictor <= 15)
        return std::make_unique<Filters::PNGPredictorDecode>(std::move(decoded), columns, colors, bpc);
    VQZ_THROW("Unknown predictor function.");
}

// Handles a single filter; for a chain, the result of one call serves as the source of the next.
// Ownership of the source moves into the returned filter.
FilterPtr StreamCreateDecodeFilter(const Obj* filter_name, const Obj* params, FilterPtr source,
                                   const Obj* stream) {
    VQZ_CHECK(filter_name != nullptr, "Missing filter name");
    const char* name = filter_name->GetDirectObj()->GetName();
    const Obj* dict = AsDict(params);

    if (Is(name, "FlateDecode", "Fl")) {
        FilterPtr flate = std::make_unique<Filters::FlateDecode>(std::move(source));
        // The explicit move is needed because a conditional expression would otherwise try to copy
        // the unique pointer.
        return dict ? StreamCreatePredictorFilter(*dict, std::move(flate)) : std::move(flate);
    }
    if (Is(name, "_vqzLZMA")) return std::make_unique<Filters::LZMADecode>(std::move(source));
    if (Is(name, "ASCII85Decode", "A85")) return std::make_unique<Filters::ASCII85Decode>(std::move(source));
    if (Is(name, "ASCIIHexDecode", "AHx"))
        return std::make_unique<Filters::ASCIIHexDecode>(std::move(source));
    if (Is(name, "RunLengthDecode", "RL"))
        return std::make_unique<Filters::RunLengthDecode>(std::move(source));
    if (Is(name, "DCTDecode", "DCT")) {
        // -1 tells the factory that ColorTransform is absent, as distinct from an explicit 0 or 1.
        const int32_t color_transform = ReadInt(dict, "ColorTransform", -1);
        auto factory = DecodeFilterRegistry::GetDCT();
        if (!factory) NotSupported("DCTDecode");
        return factory(std::move(source), color_transform);
    }
    if (Is(name, "CCITTFaxDecode", "CCF")) {
        const CCITTFaxParams p = ReadCCITTParams(dict, stream);
        auto factory = DecodeFilterRegistry::GetCCITTFax();
        if (!factory) NotSupported("CCITTFaxDecode");
        return factory(std::move(source), p);
    }
    if (Is(name, "LZWDecode", "LZW")) {
        // 1, the PDF default, means that the code length grows one code early.
        const int32_t early_change = ReadInt(dict, "EarlyChange", 1);
        FilterPtr lzw = std::make_unique<Filters::LZWDecode>(std::move(source), early_change);
        return dict ? StreamCreatePredictorFilter(*dict, std::move(lzw)) : std::move(lzw);
    }
    if (Is(name, "JBIG2Decode")) return CreateJBIG2(std::move(source), dict, stream);
    if (Is(name, "JPXDecode")) {
        auto factory = DecodeFilterRegistry::GetJPX();
        if (!factory) NotSupported("JPXDecode");
        return factory(std::move(source), GetJPXParams(stream));
    }
    if (Is(name, "Crypt")) {
        // Without a stream that belongs to a document there is nothing to take crypt settings
        // from, so the data passes through unchanged.
        if (!stream || !stream->GetDoc()) return source;
        auto factory = DecodeFilterRegistry::GetCrypt();
        if (!factory) NotSupported("Crypt");
        return factory(std::move(source), *stream);
    }
    if (Is(name, "PNGCompress")) {
        auto factory = DecodeFilterRegistry::GetPNG();
        if (!factory) NotSupported("PNGCompress");
        return factory(std::move(source));
    }
    // No branch above has moved the source when this is reached, so it is released as the
    // exception leaves the function.
    VQZ_THROW("Unknown filter");
}

} // namespace SDF
} // namespace vqz
