// The Little CMS adapter: the only file that includes lcms2.h. Library errors
// show as null handles; nothing from here throws through the library. The
// library is opened when the first profile or transform is made, so that runs
// which manage no colour need not load it.
#include "CMS/LittleCMS.h"

#include <lcms2.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstring>
#include <functional>
#include <vector>

#include "CMS/CMYKToRGBTable.h"
#include "CMS/ComponentByte.h"
#include "CMS/GrayToRGBTable.h"
#include "Common/Exception.h"
#include "Common/LibraryRoutines.h"
#include "Common/ResourceData.h"
#include "Filters/Filter.h"

namespace vqz {
namespace CMS {

namespace {

#define FOLIAN_LCMS2_ROUTINES(X) \
    X(_cmsLCMScolorSpace) \
    X(cmsBuildGamma) \
    X(cmsBuildTabulatedToneCurve16) \
    X(cmsChannelsOf) \
    X(cmsCloseProfile) \
    X(cmsCreateGrayProfile) \
    X(cmsCreateLab2Profile) \
    X(cmsCreateTransform) \
    X(cmsDeleteTransform) \
    X(cmsDoTransform) \
    X(cmsFreeToneCurve) \
    X(cmsGetColorSpace) \
    X(cmsGetDeviceClass) \
    X(cmsGetEncodedICCversion) \
    X(cmsGetPCS) \
    X(cmsIsTag) \
    X(cmsOpenProfileFromMem) \
    X(cmsPipelineAlloc) \
    X(cmsPipelineFree) \
    X(cmsPipelineInsertStage) \
    X(cmsSetLogErrorHandler) \
    X(cmsStageAllocMatrix) \
    X(cmsStageAllocToneCurves) \
    X(cmsWriteTag)

FOLIAN_LIBRARY_ROUTINES(LcmsRoutines, Lcms, FOLIAN_LCMS2_ROUTINES, FOLIAN_LCMS2_SONAME, "colour management")

void IgnoreLcmsMessage(cmsContext, cmsUInt32Number, const char*) {}

// The library's routines, its error log replaced on first use by one that
// drops every message (failures show as null profiles and transforms).
const LcmsRoutines& Api() {
    static const LcmsRoutines& routines = []() -> const LcmsRoutines& {
        const LcmsRoutines& r = Lcms();
        r.cmsSetLogErrorHandler(&IgnoreLcmsMessage);
        return r;
    }();
    return routines;
}

// Largest channel count of a profile's data colour space in the library.
constexpr int kMaxChannels = cmsMAXCHANNELS;

// Exported by the library though absent from its public headers: the
// pipeline it builds for a profile used as a transform's destination. Looked
// up on its own, so that a library without it only loses the shortcut below.
using ReadOutputLUT = cmsPipeline* (*)(cmsHPROFILE profile, cmsUInt32Number intent);

ReadOutputLUT OutputLUTReader() {
    static const ReadOutputLUT reader = [] {
        Api();  // the library is loaded
        static Platform::SharedLibrary lib(FOLIAN_LCMS2_SONAME);
        return lib.Symbol<ReadOutputLUT>("_cmsReadOutputLUT");
    }();
    return reader;
}

// A destination keeps its output side (see LCMSColorProfile::KeepOutputSide)
// when the library would build it from a colorant matrix or grey tone curve
// and take the written table back unchanged: no table of its own for that
// direction, an XYZ connection space, and a version below 4 (from version 4
// on, perceptual transforms compensate black points, and the library looks
// for such tables to find the destination's black).
bool CanKeepOutputSide(cmsHPROFILE handle) {
    const LcmsRoutines& api = Api();
    const cmsColorSpaceSignature space = api.cmsGetColorSpace(handle);
    const cmsProfileClassSignature device_class = api.cmsGetDeviceClass(handle);
    return (space == cmsSigRgbData || space == cmsSigGrayData) && api.cmsGetPCS(handle) == cmsSigXYZData &&
           device_class != cmsSigLinkClass && device_class != cmsSigAbstractClass &&
           device_class != cmsSigNamedColorClass && api.cmsGetEncodedICCversion(handle) < 0x4000000 &&
           !api.cmsIsTag(handle, cmsSigBToA0Tag) && !api.cmsIsTag(handle, cmsSigBToD0Tag);
}

uint64_t ReadLE(const unsigned char* p, int bytes) {
    uint64_t v = 0;
    for (int i = 0; i < bytes; ++i) v |= uint64_t{p[i]} << (8 * i);
    return v;
}

// The output side of the built-in RGB profile from the build's data (see
// Common/ResourceData.h); null when they are not what the build writes.
cmsPipeline* BuiltInRGBOutputSide() {
    const unsigned char* data = PDF::Resource::kDefaultRGBOutputSide;
    const size_t size = PDF::Resource::kDefaultRGBOutputSideSize;
    constexpr size_t kMatrixBytes = 9 * 8;
    if (size <= kMatrixBytes || (size - kMatrixBytes) % 6 != 0) return nullptr;
    const auto entries = static_cast<cmsUInt32Number>((size - kMatrixBytes) / 6);
    if (entries < 2) return nullptr;
    double matrix[9];
    for (int i = 0; i < 9; ++i) matrix[i] = std::bit_cast<double>(ReadLE(data + 8 * i, 8));
    const LcmsRoutines& api = Api();
    cmsToneCurve* curves[3] = {};
    std::vector<cmsUInt16Number> table(entries);
    for (int c = 0; c < 3; ++c) {
        const unsigned char* at = data + kMatrixBytes + size_t{2} * entries * c;
        for (cmsUInt32Number k = 0; k < entries; ++k)
            table[k] = static_cast<cmsUInt16Number>(ReadLE(at + 2 * k, 2));
        curves[c] = api.cmsBuildTabulatedToneCurve16(nullptr, entries, table.data());
    }
    // The stages copy the curves; a stage that cannot be made is null, which
    // the pipeline refuses.
    cmsPipeline* lut = curves[0] && curves[1] && curves[2] ? api.cmsPipelineAlloc(nullptr, 3, 3) : nullptr;
    if (lut) {
        const bool made =
            api.cmsPipelineInsertStage(lut, cmsAT_END, api.cmsStageAllocMatrix(nullptr, 3, 3, matrix, nullptr)) &&
            api.cmsPipelineInsertStage(lut, cmsAT_END, api.cmsStageAllocToneCurves(nullptr, 3, curves));
        if (!made) {
            api.cmsPipelineFree(lut);
            lut = nullptr;
        }
    }
    for (cmsToneCurve* curve : curves)
        if (curve) api.cmsFreeToneCurve(curve);
    return lut;
}

cmsCIExyY WhitePoint(double x, double y, double z) {
    const double sum = x + y + z;
    cmsCIExyY wp;
    wp.x = sum != 0 ? x / sum : 0;
    wp.y = sum != 0 ? y / sum : 0;
    wp.Y = y;
    return wp;
}

} // namespace

// One opened profile; the handle is closed with it.
class LCMSColorProfile : public ColorProfile {
public:
    explicit LCMSColorProfile(cmsHPROFILE handle) : m_handle(handle) {}
    ~LCMSColorProfile() override { Api().cmsCloseProfile(m_handle); }

    bool IsValid() const override { return true; }
    int GetChannelCount() const override {
        return static_cast<int>(Api().cmsChannelsOf(Api().cmsGetColorSpace(m_handle)));
    }
    uint8_t GetVersion(uint8_t& major, uint8_t& minor) const override {
        const cmsUInt32Number v = Api().cmsGetEncodedICCversion(m_handle);
        major = static_cast<uint8_t>(v >> 24);
        minor = static_cast<uint8_t>(v >> 16);
        return major;
    }
    int GetDeviceClass() const override {
        switch (Api().cmsGetDeviceClass(m_handle)) {
            case cmsSigInputClass: return e_input;
            case cmsSigDisplayClass: return e_display;
            case cmsSigOutputClass: return e_output;
            case cmsSigColorSpaceClass: return e_color_space;
            case cmsSigLinkClass: return e_device_link;
            case cmsSigAbstractClass: return e_abstract;
            case cmsSigNamedColorClass: return e_named_color;
            default: return e_other_class;
        }
    }
    int GetColorSpaceType() const override {
        switch (Api().cmsGetColorSpace(m_handle)) {
            case cmsSigGrayData: return e_gray;
            case cmsSigRgbData: return e_rgb;
            case cmsSigCmykData: return e_cmyk;
            case cmsSigLabData: return e_lab;
            default: return e_other_space;
        }
    }

    cmsHPROFILE Handle() const { return m_handle; }

    // Called before the profile is a transform's destination, and for the
    // built-in RGB profile when it is opened. For every transform to a
    // profile the library builds the profile's output side anew: the inverse
    // of its colorant matrix, and the inverse of each tone curve, found
    // numerically for curves given as tables (for the built-in sRGB profile
    // that takes longer than drawing a page). Where CanKeepOutputSide allows
    // it, the first call writes the output side from `make` into the profile
    // as its perceptual PCS-to-device table, which the library then reads for
    // the next transforms instead: the same stages, so the same colours.
    void KeepOutputSide(const std::function<cmsPipeline*()>& make) {
        std::call_once(m_output_side_once, [&] {
            if (!CanKeepOutputSide(m_handle)) return;
            cmsPipeline* lut = make();
            if (!lut) return;
            Api().cmsWriteTag(m_handle, cmsSigBToA0Tag, lut);
            Api().cmsPipelineFree(lut);
        });
    }

    // 8 bits per channel, interleaved, in the profile's data colour space.
    cmsUInt32Number PixelFormat() const {
        const cmsColorSpaceSignature space = Api().cmsGetColorSpace(m_handle);
        return COLORSPACE_SH(static_cast<cmsUInt32Number>(Api()._cmsLCMScolorSpace(space))) |
               CHANNELS_SH(Api().cmsChannelsOf(space)) | BYTES_SH(1);
    }

private:
    cmsHPROFILE m_handle;
    std::once_flag m_output_side_once;
};

// One transform with its input and output channel counts. Made without the
// library's one-pixel cache, so that any number of threads may use it at once.
class LCMSTransform : public ColorTransform {
public:
    LCMSTransform(cmsHTRANSFORM handle, int in_channels, int out_channels)
        : m_handle(handle), m_in(in_channels), m_out(out_channels),
          m_serial(s_next_serial.fetch_add(1, std::memory_order_relaxed)) {}
    ~LCMSTransform() override { Api().cmsDeleteTransform(m_handle); }

    void TransformColor(const double* in, double* out) override {
        // Single colours often come again at once (the steps of a shading's
        // colour table, the fills of a figure): each thread keeps its last
        // one, by the transform's serial number, which no other transform
        // ever takes.
        thread_local LastColor last;
        uint8_t src[kMaxChannels] = {};
        for (int i = 0; i < m_in; ++i) src[i] = ComponentToByte(in[i]);
        if (last.serial != m_serial || std::memcmp(last.in, src, static_cast<size_t>(m_in)) != 0) {
            std::memcpy(last.in, src, sizeof src);
            Api().cmsDoTransform(m_handle, src, last.out, 1);
            last.serial = m_serial;
        }
        for (int i = 0; i < m_out; ++i) out[i] = last.out[i] / 255.0;
    }

    void TransformRow(const uint8_t* in, int bytes, uint8_t* out) override {
        if (bytes <= 0 || m_in <= 0) return;
        const int pixels = bytes / m_in;
        switch (m_in) {
            case 1: TransformRuns<1>(in, pixels, out); break;
            case 3: TransformRuns<3>(in, pixels, out); break;
            case 4: TransformRuns<4>(in, pixels, out); break;
            default: Api().cmsDoTransform(m_handle, in, out, static_cast<cmsUInt32Number>(pixels));
        }
    }

    int GetInputChannels() const override { return m_in; }
    int GetOutputChannels() const override { return m_out; }

private:
    // Rows of images often hold long runs of one colour (the figures of a
    // paper are nearly all flat): the library converts the first pixel of
    // each run, and the run is filled with its colour. Where runs are
    // short it converts the row as it is. The row may be converted in place:
    // every input pixel is read before an output pixel is written.
    template <int N>
    void TransformRuns(const uint8_t* in, int pixels, uint8_t* out) {
        thread_local std::vector<uint8_t> firsts, converted;
        thread_local std::vector<int> lengths;
        firsts.clear();
        lengths.clear();
        for (int x = 0; x < pixels;) {
            const uint8_t* px = in + static_cast<size_t>(x) * N;
            int end = x + 1;
            while (end < pixels && std::memcmp(in + static_cast<size_t>(end) * N, px, N) == 0) ++end;
            firsts.insert(firsts.end(), px, px + N);
            lengths.push_back(end - x);
            x = end;
        }
        const int runs = static_cast<int>(lengths.size());
        if (4 * runs > 3 * pixels) {
            Api().cmsDoTransform(m_handle, in, out, static_cast<cmsUInt32Number>(pixels));
            return;
        }
        converted.resize(static_cast<size_t>(runs) * m_out);
        Api().cmsDoTransform(m_handle, firsts.data(), converted.data(), static_cast<cmsUInt32Number>(runs));
        switch (m_out) {
            case 1: FillRuns<1>(converted.data(), lengths, out); break;
            case 3: FillRuns<3>(converted.data(), lengths, out); break;
            case 4: FillRuns<4>(converted.data(), lengths, out); break;
            default: FillRuns(converted.data(), lengths, out, static_cast<size_t>(m_out));
        }
    }

    // Each colour of `colors` (n bytes each) `lengths` times over.
    template <int N>
    static void FillRuns(const uint8_t* colors, const std::vector<int>& lengths, uint8_t* out) {
        for (const int length : lengths) {
            for (int i = 0; i < length; ++i, out += N)
                for (int c = 0; c < N; ++c) out[c] = colors[c];
            colors += N;
        }
    }
    static void FillRuns(const uint8_t* colors, const std::vector<int>& lengths, uint8_t* out, size_t n) {
        for (const int length : lengths) {
            for (int i = 0; i < length; ++i, out += n) std::memcpy(out, colors, n);
            colors += n;
        }
    }

    struct LastColor {
        uint64_t serial = 0;  // none
        uint8_t in[kMaxChannels] = {};
        uint8_t out[kMaxChannels] = {};
    };
    static inline std::atomic<uint64_t> s_next_serial{1};

    cmsHTRANSFORM m_handle;
    int m_in;
    int m_out;
    const uint64_t m_serial;
};

LittleCMS::LittleCMS() = default;

LittleCMS::~LittleCMS() = default;

ColorProfile* LittleCMS::GetDeviceGrayProfile() {
    std::call_once(m_gray_once, [this] {
        const cmsCIExyY wp = WhitePoint(0.9642, 1.0, 0.8249);
        cmsToneCurve* curve = Api().cmsBuildGamma(nullptr, 2.2);
        if (!curve) return;
        cmsHPROFILE handle = Api().cmsCreateGrayProfile(&wp, curve);
        Api().cmsFreeToneCurve(curve);
        if (handle) mp_gray_profile = std::make_unique<LCMSColorProfile>(handle);
    });
    return mp_gray_profile.get();
}

std::unique_ptr<ColorProfile> LittleCMS::CreateProfile(std::unique_ptr<Filters::Filter> stream,
                                                       uint32_t size_hint) {
    if (!stream) return nullptr;
    const std::vector<uint8_t> data = ReadProfileData(*stream, size_hint);
    stream.reset();
    if (data.empty()) return nullptr;
    cmsHPROFILE handle =
        Api().cmsOpenProfileFromMem(data.data(), static_cast<cmsUInt32Number>(data.size()));
    if (!handle) return nullptr;
    return std::make_unique<LCMSColorProfile>(handle);
}

std::unique_ptr<ColorTransform> LittleCMS::CreateTransform(ColorProfile* src, ColorProfile* dest) {
    auto* from = dynamic_cast<LCMSColorProfile*>(src);
    auto* to = dynamic_cast<LCMSColorProfile*>(dest);
    VQZ_CHECK(from && to, "CreateTransform requires LCMSColorProfiles");
    if (const ReadOutputLUT read = OutputLUTReader())
        to->KeepOutputSide([&] { return read(to->Handle(), INTENT_PERCEPTUAL); });
    cmsHTRANSFORM handle = Api().cmsCreateTransform(from->Handle(), from->PixelFormat(), to->Handle(),
                                              to->PixelFormat(), INTENT_PERCEPTUAL,
                                              cmsFLAGS_NOCACHE);
    if (!handle) return nullptr;
    return std::make_unique<LCMSTransform>(handle, src->GetChannelCount(),
                                           dest->GetChannelCount());
}

std::unique_ptr<ColorProfile> LittleCMS::CreateBuiltInRGBProfile() {
    std::unique_ptr<ColorProfile> profile = CMSBase::CreateBuiltInRGBProfile();
    if (auto* lcms = dynamic_cast<LCMSColorProfile*>(profile.get()))
        lcms->KeepOutputSide(&BuiltInRGBOutputSide);
    return profile;
}

std::unique_ptr<ColorTransform> LittleCMS::MakeBuiltInGray2RGBTransform() {
    return CreateBuiltInGrayToRGBTransform();
}

std::unique_ptr<ColorTransform> LittleCMS::MakeBuiltInCMYK2RGBTransform() {
    return CreateBuiltInCMYKToRGBTransform();
}

std::unique_ptr<ColorProfile> LittleCMS::CreateLabProfile(double x, double y, double z) {
    const cmsCIExyY wp = WhitePoint(x, y, z);
    cmsHPROFILE handle = Api().cmsCreateLab2Profile(&wp);
    if (!handle) return nullptr;
    return std::make_unique<LCMSColorProfile>(handle);
}

} // namespace CMS
} // namespace vqz
