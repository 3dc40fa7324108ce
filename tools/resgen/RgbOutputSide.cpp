// Includes Little CMS and its plug-in interface, which describes the data of
// a pipeline's stages.
#include "RgbOutputSide.h"

#include "Common/Exception.h"

#include <lcms2.h>
#include <lcms2_plugin.h>

#include <bit>
#include <cstdint>
#include <memory>

// Exported by the library though absent from its public headers: the
// pipeline it builds for a profile used as a transform's destination.
extern "C" cmsPipeline* _cmsReadOutputLUT(cmsHPROFILE profile, cmsUInt32Number intent);

namespace vqz::ResGen {

namespace {

struct ProfileCloser {
    void operator()(void* p) const { cmsCloseProfile(p); }
};
struct PipelineFreer {
    void operator()(cmsPipeline* p) const { cmsPipelineFree(p); }
};

// Shifting takes the lowest byte first whatever the machine's byte order: 0x1234 in 2 bytes gives
// 0x34, 0x12.
void AppendLE(Bytes& out, uint64_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<unsigned char>(v >> (8 * i)));
}

} // namespace

Bytes MakeRgbOutputSide(const Bytes& rgb) {
    std::unique_ptr<void, ProfileCloser> profile(
        cmsOpenProfileFromMem(rgb.data(), static_cast<cmsUInt32Number>(rgb.size())));
    VQZ_CHECK(profile, "Cannot open the built-in RGB profile");
    std::unique_ptr<cmsPipeline, PipelineFreer> lut(_cmsReadOutputLUT(profile.get(), INTENT_PERCEPTUAL));
    // The null test comes first, since the counts need a pipeline. Exactly two stages are allowed,
    // so no further step of the conversion can go missing from the output.
    VQZ_CHECK(lut && cmsPipelineStageCount(lut.get()) == 2 && cmsPipelineInputChannels(lut.get()) == 3 &&
                  cmsPipelineOutputChannels(lut.get()) == 3,
              "The RGB profile's output side is not a matrix and tone curves");
    const cmsStage* matrix = cmsPipelineGetPtrToFirstStage(lut.get());
    const cmsStage* curves = cmsStageNext(matrix);
    // The stage types are settled before the data pointers are cast: cmsStageData returns an
    // untyped pointer, and the wrong struct would be read without notice.
    VQZ_CHECK(cmsStageType(matrix) == cmsSigMatrixElemType && cmsStageInputChannels(matrix) == 3 &&
                  cmsStageOutputChannels(matrix) == 3 && cmsStageType(curves) == cmsSigCurveSetElemType,
              "The RGB profile's output side is not a matrix and tone curves");
    const auto* m = static_cast<const _cmsStageMatrixData*>(cmsStageData(matrix));
    // The output has room for the nine coefficients only, so an offset would be dropped.
    VQZ_CHECK(m->Offset == nullptr, "The RGB profile's output matrix has an offset");
    const auto* c = static_cast<const _cmsStageToneCurvesData*>(cmsStageData(curves));
    VQZ_CHECK(c->nCurves == 3, "The RGB profile's output side has %u curves", c->nCurves);

    Bytes out;
    // Copies the bits of each double, so no precision is lost to rounding.
    for (int i = 0; i < 9; ++i) AppendLE(out, std::bit_cast<uint64_t>(m->Double[i]), 8);
    // The first curve sets the length that the other two must match. The count is not written but
    // follows from the total size: 72 matrix bytes plus 6 per entry, so 4096 entries would give
    // 24648 bytes.
    const cmsUInt32Number entries = cmsGetToneCurveEstimatedTableEntries(c->TheCurves[0]);
    for (cmsUInt32Number i = 0; i < 3; ++i) {
        const cmsToneCurve* curve = c->TheCurves[i];
        // A curve of segments would be evaluated from them, not from its table.
        VQZ_CHECK(cmsGetToneCurveEstimatedTableEntries(curve) == entries && entries >= 2 &&
                      !cmsIsToneCurveMultisegment(curve) && cmsGetToneCurveParametricType(curve) == 0,
                  "The RGB profile's inverted tone curves are not plain tables");
        const cmsUInt16Number* table = cmsGetToneCurveEstimatedTable(curve);
        for (cmsUInt32Number k = 0; k < entries; ++k) AppendLE(out, table[k], 2);
    }
    return out;
}

} // namespace vqz::ResGen
