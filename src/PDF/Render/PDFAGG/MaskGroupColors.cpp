#include "PDF/Render/PDFAGG/MaskGroupColors.h"

#include "Common/ColorValue.h"
#include "PDF/Color/ColorSpace.h"
#include "PDF/Color/DeviceFormulas.h"

namespace vqz {
namespace PDF {

namespace {

// v limited to [0, 1], NaN read as 0.
double Unit(double v)
{
    return v > 0 ? (v < 1 ? v : 1) : 0;
}

// The first n components of value, each limited to [0, 1].
void CopyUnits(const ColorValue& value, int n, ColorValue& out)
{
    for (int i = 0; i < n; ++i)
        out[static_cast<size_t>(i)] = Unit(value[static_cast<size_t>(i)]);
}

// Grey g as a colour of the layout: equal red, green and blue, or black ink.
void FromGray(double g, int n, ColorValue& out)
{
    g = Unit(g);
    if (n == 3) {
        out[0] = out[1] = out[2] = g;
    } else {
        out[0] = out[1] = out[2] = 0;
        out[3] = 1 - g;
    }
}

} // namespace

MaskGroupColors MaskGroupColorsFor(const ColorSpace& group)
{
    if (!group)
        return MaskGroupColors::e_device;
    switch (group.GetType()) {
    case ColorSpace::e_device_gray:
    case ColorSpace::e_cal_gray:
        return MaskGroupColors::e_gray;
    case ColorSpace::e_icc:
        return group.GetComponentNum() == 1 ? MaskGroupColors::e_gray : MaskGroupColors::e_device;
    default:
        return MaskGroupColors::e_device;
    }
}

namespace {

// ConvertForMaskGroup by `rule` alone; false when the rule leaves the colour
// to its space's own conversion.
bool ConvertByRule(MaskGroupColors rule, const ColorSpace& cs, const ColorValue& value, int n, ColorValue& out)
{
    if (rule == MaskGroupColors::e_managed || (n != 3 && n != 4))
        return false;
    const ColorSpace::Type type = cs.GetType();
    if (rule == MaskGroupColors::e_gray) {
        ColorValue gray;
        if (type == ColorSpace::e_device_gray)
            gray[0] = value[0];
        else
            cs.Convert2Gray(value, gray);
        FromGray(gray[0], n, out);
        return true;
    }
    switch (type) {
    case ColorSpace::e_device_gray:
        FromGray(value[0], n, out);
        return true;
    case ColorSpace::e_device_rgb:
        if (n == 3)
            CopyUnits(value, 3, out);
        else
            Color::RGBToCMYK(value[0], value[1], value[2], out.Data());
        return true;
    case ColorSpace::e_device_cmyk:
        if (n == 4)
            CopyUnits(value, 4, out);
        else
            Color::CMYKToRGB(Unit(value[0]), Unit(value[1]), Unit(value[2]), Unit(value[3]), out.Data());
        return true;
    default:
        return false;
    }
}

} // namespace

void ConvertForMaskGroup(MaskGroupColors rule, const ColorSpace& cs, const ColorValue& value, int n,
                         ColorValue& out)
{
    if (ConvertByRule(rule, cs, value, n, out))
        return;
    if (n == 3)
        cs.Convert2RGB(value, out);
    else
        cs.Convert2CMYK(value, out);
}

} // namespace PDF
} // namespace vqz
