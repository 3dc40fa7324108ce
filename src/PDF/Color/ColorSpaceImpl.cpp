/*
 * Provides what the colour spaces have in common: recognising a PDF object's family, building the
 * matching subclass, and defaults for families that have nothing of their own. Create gets the
 * family from GetTypeFromName, then runs the subclass constructor, under a nesting guard where the
 * family can refer to other spaces. The grey row conversions unpack bytes into a ColorValue and
 * send each pixel through the virtual single-colour Convert2Gray, so a subclass gets them by
 * implementing that one method. Queries that suit only particular families throw here.
 */
#include "PDF/Color/ColorSpaceImpl.h"

#include <algorithm>
#include <cstring>
#include <optional>

#include "Common/ColorValue.h"
#include "Common/Exception.h"
#include "Common/NestingGuard.h"
#include "PDF/Color/CalGray.h"
#include "PDF/Color/CalRGB.h"
#include "PDF/Color/DeviceCMYK.h"
#include "PDF/Color/DeviceGray.h"
#include "PDF/Color/DeviceN.h"
#include "PDF/Color/DeviceRGB.h"
#include "PDF/Color/ICC.h"
#include "PDF/Color/Indexed.h"
#include "PDF/Color/Lab.h"
#include "PDF/Color/Pattern.h"
#include "PDF/Color/Separation.h"
#include "PDF/Function/Function.h"
#include "SDF/Obj.h"

namespace vqz {
namespace PDF {
namespace Color {

namespace {
// Holds no data; as the template argument it sets the nesting guard for colour spaces apart from
// guards with other tags.
struct ColorSpaceBuilding {};
using BuildingGuard = Common::NestingGuard<ColorSpaceBuilding>;

// Far below one step of a byte, far above double rounding noise.
constexpr double kByteSlack = 1e-9;
} // namespace

uint8_t ComponentToByte(double v) {
    // The test is negated because comparisons with NaN are false; NaN must leave here, since
    // casting it to an integer is undefined.
    if (!(v > 0)) return 0;  // also NaN
    // Full and excess values stop here, so the sum below stays under 256 and fits the byte. For
    // example, 0.5 gives 127.5 and becomes 127.
    if (v >= 1) return 255;
    // Truncation, forgiving the rounding noise of the formulas (0.299 + 0.587 +
    // 0.114 is a hair below 1, which must still give 255).
    return static_cast<uint8_t>(255.0 * v + kByteSlack);
}

ColorSpaceImpl::~ColorSpaceImpl() = default;

void ColorSpaceImpl::InitComponentRanges(std::vector<double>& low,
                                         std::vector<double>& range) const {
    const int n = GetComponentNum();
    low.assign(static_cast<size_t>(n), 0.0);
    range.assign(static_cast<size_t>(n), 1.0);
}

void ColorSpaceImpl::Convert2GrayRow(const uint8_t* in, int bytes, uint8_t* out,
                                     double scale) const {
    const int n = GetComponentNum();
    // Without this check a component count of 0 would leave pos unchanged and the loop would never
    // end.
    if (n <= 0 || bytes <= 0) return;  // no pixel to step over
    ColorValue colour;
    colour.Resize(n);
    ColorValue grey;
    // A partial pixel at the end is dropped: 10 bytes with 3 components give 3 grey bytes. A pixel
    // is read in full before its grey byte is written, and out never gets ahead of in, so the row
    // may be converted in place.
    for (int pos = 0; pos + n <= bytes; pos += n) {
        for (int i = 0; i < n; ++i) colour[static_cast<size_t>(i)] = in[pos + i] * scale;
        Convert2Gray(colour, grey);
        *out++ = ComponentToByte(grey[0]);
    }
}

void ColorSpaceImpl::Convert2Gray(const uint8_t* in, int bytes, uint8_t* out) const {
    // With scale 1 the byte 7 arrives as component 7.0, which is what an index needs.
    Convert2GrayRow(in, bytes, out, 1.0);
}

void ColorSpaceImpl::Convert2GrayScaled(const uint8_t* in, int bytes, uint8_t* out) const {
    // Here byte 255 arrives as component 1.0 and byte 51 as 0.2.
    Convert2GrayRow(in, bytes, out, 1.0 / 255.0);
}

bool ColorSpaceImpl::Convert2RGBBytes(const ColorValue*, int, uint8_t*) const { return false; }

int ColorSpaceImpl::GetHighVal() const {
    VQZ_THROW("GetHighVal() can't be applied to this type of color space.");
}
const uint8_t* ColorSpaceImpl::GetLookupTable() const {
    VQZ_THROW("GetLookupTable() can't be applied to this type of color space.");
}
void ColorSpaceImpl::GetBaseColor(uint8_t, ColorValue&) const {
    VQZ_THROW("GetBaseColor() can't be applied to this type of color space.");
}
Function ColorSpaceImpl::GetTintFunction() const {
    VQZ_THROW("GetTintFunction() can't be applied to this type of color space.");
}
int ColorSpaceImpl::GetBaseCompNum() const {
    VQZ_THROW("GetBaseCompNum() can't be applied to this type of color space.");
}
bool ColorSpaceImpl::IsAll() const {
    VQZ_THROW("IsAll() can't be applied to this type of color space.");
}
bool ColorSpaceImpl::IsNone() const {
    VQZ_THROW("IsNone() can't be applied to this type of color space.");
}
std::string ColorSpaceImpl::GetColorantName(int) const {
    VQZ_THROW("GetColorantName() can't be applied to this type of color space.");
}

void ColorSpaceImpl::ReadComponents(const ColorValue& in, int n, double* out) {
    // The smaller count bounds the reads from the colour: with n = 4 and two components held, out
    // becomes those two followed by 0, 0.
    const int have = std::min(n, static_cast<int>(in.GetCount()));
    for (int i = 0; i < n; ++i) out[i] = i < have ? in[static_cast<size_t>(i)] : 0.0;
}

ColorSpace::Type ColorSpaceImpl::GetTypeFromName(SDF::Obj* obj) {
    if (obj) obj = obj->GetDirectObj();
    if (!obj || obj->IsNull()) return ColorSpace::e_null;
    if (obj->IsArray()) {
        // The first element names the family, so [/Indexed /DeviceRGB ...] is e_indexed whatever
        // its base is. The element may itself be a reference and is resolved before the tests
        // below.
        obj = obj->GetAt(0);
        if (obj) obj = obj->GetDirectObj();
        if (!obj) return ColorSpace::e_null;
    }
    // A stream without /N falls through to GetName below, which throws for it instead of giving
    // e_null.
    if (obj->IsStream()) {
        if (obj->FindObj("N")) return ColorSpace::e_icc;
    } else if (obj->IsDict()) {
        SDF::Obj* name = nullptr;
        // The first name value in the dictionary's iteration order decides, whatever its key;
        // later ones are not looked at.
        for (auto it = obj->DictBegin(); it != obj->DictEnd(); ++it) {
            SDF::Obj* value = it->second ? it->second->GetDirectObj() : nullptr;
            if (value && value->IsName()) {
                name = value;
                break;
            }
        }
        // A dictionary without a name value is not a colour space.
        if (!name) return ColorSpace::e_null;
        obj = name;
    }

    struct Family {
        const char* name;
        ColorSpace::Type type;
    };
    static constexpr Family kFamilies[] = {
        {"DeviceRGB", ColorSpace::e_device_rgb}, {"RGB", ColorSpace::e_device_rgb},
        {"DeviceGray", ColorSpace::e_device_gray}, {"G", ColorSpace::e_device_gray},
        {"DeviceCMYK", ColorSpace::e_device_cmyk}, {"CMYK", ColorSpace::e_device_cmyk},
        {"ICCBased", ColorSpace::e_icc},           {"Indexed", ColorSpace::e_indexed},
        {"I", ColorSpace::e_indexed},              {"CalGray", ColorSpace::e_cal_gray},
        {"CalRGB", ColorSpace::e_cal_rgb},         {"Lab", ColorSpace::e_lab},
        {"Separation", ColorSpace::e_separation},  {"DeviceN", ColorSpace::e_device_n},
        {"Pattern", ColorSpace::e_pattern},
    };
    const char* name = obj->GetName();  // throws for a value that is no name
    for (const Family& f : kFamilies)
        if (std::strcmp(name, f.name) == 0) return f.type;
    return ColorSpace::e_null;
}

std::unique_ptr<ColorSpaceImpl> ColorSpaceImpl::Create(SDF::Obj* obj) {
    const ColorSpace::Type type = GetTypeFromName(obj);
    // Only spaces that refer to others can recurse; the key is the direct
    // object, which every reference to it stands for.
    std::optional<BuildingGuard> guard;
    // This relies on the numeric order of ColorSpace::Type: e_icc (6) to e_device_n (10) are
    // guarded, while the device, Cal and Lab families (0 to 5) are not. Renumbering the enum would
    // change which families are guarded. A null obj has type e_null, so it is not dereferenced
    // here.
    if (type >= ColorSpace::e_icc && type != ColorSpace::e_null)
        guard.emplace(obj->GetDirectObj(), kMaxNesting, "A color space refers to itself.",
                      "Color spaces are nested too deeply.");
    // The guard lives until the function returns, so it covers the whole constructor, including
    // any spaces built inside it. The constructors get obj as passed in, not resolved.
    switch (type) {
        case ColorSpace::e_device_gray: return std::make_unique<DeviceGray>(obj);
        case ColorSpace::e_device_rgb: return std::make_unique<DeviceRGB>(obj);
        case ColorSpace::e_device_cmyk: return std::make_unique<DeviceCMYK>(obj);
        case ColorSpace::e_pattern: return std::make_unique<Pattern>(obj);
        case ColorSpace::e_cal_gray: return std::make_unique<CalGray>(obj);
        case ColorSpace::e_cal_rgb: return std::make_unique<CalRGB>(obj);
        case ColorSpace::e_lab: return std::make_unique<Lab>(obj);
        case ColorSpace::e_icc: return std::make_unique<ICC>(obj);
        case ColorSpace::e_indexed: return std::make_unique<Indexed>(obj);
        case ColorSpace::e_separation: return std::make_unique<Separation>(obj);
        case ColorSpace::e_device_n: return std::make_unique<DeviceN>(obj);
        case ColorSpace::e_null: break;
    }
    // Reached for e_null, and for a family added to the enum without a case above.
    VQZ_THROW("Unknown color space.");
}

} // namespace Color
} // namespace PDF
} // namespace vqz
