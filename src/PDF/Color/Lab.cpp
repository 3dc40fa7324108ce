/*
 * Turns L*a*b* colours into grey, RGB and CMYK. Each single-colour conversion first asks for an
 * engine transform and falls back on arithmetic when there is none. Rows are decoded byte by byte
 * into L*a*b* and passed through the same single-colour conversions, so both routes share one
 * fallback. The profile and the transforms are built lazily inside const methods, which is why
 * once flags guard them.
 */
#include "PDF/Color/Lab.h"

#include <algorithm>

#include "CMS/CMSBase.h"
#include "Common/ColorValue.h"
#include "PDF/Color/DeviceFormulas.h"
#include "PDF/Color/RowConversion.h"
#include "PDF/Resource.h"

namespace vqz {
namespace PDF {
namespace Color {

namespace {

// The inverse of the CIE L* companding: t^3 above 6/29, else the linear part.
double LabInverse(double t) {
    // Both branches give 216/24389, about 0.008856, at 6/29, so the curve has no jump where they
    // meet.
    constexpr double kEdge = 6.0 / 29.0;
    constexpr double kOffset = 4.0 / 29.0;
    constexpr double kSlope = 108.0 / 841.0;
    return t >= kEdge ? t * t * t : (t - kOffset) * kSlope;
}

// The upper limit is applied first, so if lo exceeds hi the result is lo.
double Limit(double v, double lo, double hi) { return std::max(lo, std::min(hi, v)); }

} // namespace

Lab::Lab(SDF::Obj* obj) : CIEBased(obj) { ReadNumbers("Range", 4, m_range); }

Lab::~Lab() = default;

void Lab::InitColor(ColorValue& out) const { out[0] = out[1] = out[2] = 0; }

// The second vector holds widths, not upper bounds: a Range of -100..100 for a* gives low -100 and
// range 200.
void Lab::InitComponentRanges(std::vector<double>& low, std::vector<double>& range) const {
    low = {0, m_range[0], m_range[2]};
    range = {100, m_range[1] - m_range[0], m_range[3] - m_range[2]};
}

CMS::ColorTransform* Lab::GetTransform(Target target) const {
    // Returning early for want of an engine still uses up the flag, so that target stays on the
    // formulas for good. Only an exception would leave the flag open for another try.
    std::call_once(m_transform_once[target], [this, target] {
        CMS::CMSBase* cms = Resource::GetCMS();
        if (!cms) return;
        // The three targets share one source profile but have separate flags, so two threads may
        // get here for different targets at once; this inner flag lets one of them build it.
        std::call_once(m_profile_once, [this, cms] {
            const double* w = GetWhitePoint();
            mp_profile = cms->CreateLabProfile(w[0], w[1], w[2]);
        });
        CMS::ColorProfile* dest = target == e_gray  ? cms->GetDeviceGrayProfile()
                                  : target == e_rgb ? cms->GetDeviceRGBProfile()
                                                    : cms->GetDeviceCMYKProfile();
        if (mp_profile && dest) mp_transform[target] = cms->CreateTransform(mp_profile.get(), dest);
    });
    return mp_transform[target].get();
}

bool Lab::TransformColor(Target target, const ColorValue& in, ColorValue& out) const {
    CMS::ColorTransform* t = GetTransform(target);
    if (!t) return false;
    // The offset puts neutral a* and b* at 128/255, about 0.502, while L* 50 becomes 0.5.
    const double lab[3] = {
        Limit(in[0], 0, 100) / 100.0,
        (Limit(in[1], m_range[0], m_range[1]) + 128.0) / 255.0,
        (Limit(in[2], m_range[2], m_range[3]) + 128.0) / 255.0,
    };
    t->TransformColor(lab, out.Data());
    return true;
}

void Lab::FormulaToRGB(const ColorValue& in, ColorValue& out) const {
    const double l = Limit(in[0], 0, 100);
    const double a = Limit(in[1], m_range[0], m_range[1]);
    const double b = Limit(in[2], m_range[2], m_range[3]);
    // L* 100 gives m = 1, and so the white point itself when a* and b* are 0. L* 0 gives 16/116 =
    // 4/29, which the linear branch of LabInverse takes to zero.
    const double m = (l + 16) / 116;
    const double* w = GetWhitePoint();
    XYZToRGB(w[0] * LabInverse(m + a / 500), w[1] * LabInverse(m), w[2] * LabInverse(m - b / 200),
             out);
}

void Lab::Convert2RGB(const ColorValue& in, ColorValue& out) const {
    if (!TransformColor(e_rgb, in, out)) FormulaToRGB(in, out);
}

void Lab::Convert2Gray(const ColorValue& in, ColorValue& out) const {
    if (!TransformColor(e_gray, in, out)) GrayFromRGB(in, out);
}

void Lab::Convert2CMYK(const ColorValue& in, ColorValue& out) const {
    if (!TransformColor(e_cmyk, in, out)) CMYKFromRGB(in, out);
}

double Lab::FromByte(uint8_t byte, int i) const {
    // The factor is 100/255 cut short, so byte 255 lands a hair below 100.
    if (i == 0) return byte * 0.39215686274509;
    // Components 1 and 2 take the pairs at m_range[0] and m_range[2]. With -100..100, byte 128
    // gives about 0.39 and byte 127 about -0.39, so no byte is exactly neutral.
    const double lo = m_range[2 * (i - 1)];
    const double hi = m_range[2 * (i - 1) + 1];
    return lo + byte * (hi - lo) / 255.0;
}

// The call inside the lambda has two arguments and so picks the single-colour overload. Bytes left
// over after the last whole pixel are ignored: 10 bytes make 3 pixels.
void Lab::Convert2Gray(const uint8_t* in, int bytes, uint8_t* out) const {
    ConvertRowPerPixel(
        in, bytes, out, 3, 1, [this](uint8_t b, int i) { return FromByte(b, i); },
        [this](const ColorValue& s, ColorValue& d) { Convert2Gray(s, d); });
}

void Lab::Convert2RGB(const uint8_t* in, int bytes, uint8_t* out) const {
    ConvertRowPerPixel(
        in, bytes, out, 3, 3, [this](uint8_t b, int i) { return FromByte(b, i); },
        [this](const ColorValue& s, ColorValue& d) { Convert2RGB(s, d); });
}

void Lab::Convert2CMYK(const uint8_t* in, int bytes, uint8_t* out) const {
    ConvertRowPerPixel(
        in, bytes, out, 3, 4, [this](uint8_t b, int i) { return FromByte(b, i); },
        [this](const ColorValue& s, ColorValue& d) { Convert2CMYK(s, d); });
}

} // namespace Color
} // namespace PDF
} // namespace vqz
