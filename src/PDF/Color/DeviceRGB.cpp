/*
 * Converts RGB to grey by a fixed formula, to RGB by copying, and to CMYK by the engine's
 * transform or, when EngineTransform gives null, by RGBToCMYK. The CMYK row method makes the same
 * choice, falling back to the single-colour method for each pixel.
 */
#include "PDF/Color/DeviceRGB.h"

#include <cstring>

#include "CMS/CMSBase.h"
#include "Common/ColorValue.h"
#include "PDF/Color/DeviceFormulas.h"

namespace vqz {
namespace PDF {
namespace Color {

void DeviceRGB::InitColor(ColorValue& out) const { out[0] = out[1] = out[2] = 0; }

void DeviceRGB::Convert2Gray(const ColorValue& in, ColorValue& out) const {
    out[0] = RGBToGray(in[0], in[1], in[2]);
}

void DeviceRGB::Convert2RGB(const ColorValue& in, ColorValue& out) const {
    out[0] = in[0];
    out[1] = in[1];
    out[2] = in[2];
}

void DeviceRGB::Convert2RGB(const uint8_t* in, int bytes, uint8_t* out) const {
    // memmove allows the rows to overlap. The count is tested first because a negative one would
    // become a huge size_t.
    if (bytes > 0 && in != out) std::memmove(out, in, static_cast<size_t>(bytes));
}

void DeviceRGB::Convert2CMYK(const ColorValue& in, ColorValue& out) const {
    if (CMS::ColorTransform* t = EngineTransform(&CMS::CMSBase::GetRGB2CMYKTransform)) {
        t->TransformColor(in.Data(), out.Data());
        return;
    }
    RGBToCMYK(in[0], in[1], in[2], out.Data());
}

void DeviceRGB::Convert2CMYK(const uint8_t* in, int bytes, uint8_t* out) const {
    if (bytes <= 0) return;
    if (CMS::ColorTransform* t = EngineTransform(&CMS::CMSBase::GetRGB2CMYKTransform)) {
        t->TransformRow(in, bytes, out);
        return;
    }
    // The division drops an incomplete last pixel: 7 bytes give 2 pixels. Each pixel is copied
    // into rgb before its four output bytes, which may cover its input, are written.
    ColorValue rgb, cmyk;
    // Backwards, so that a row converted in place is not overwritten early.
    for (int px = bytes / 3 - 1; px >= 0; --px) {
        rgb[0] = in[3 * px] / 255.0;
        rgb[1] = in[3 * px + 1] / 255.0;
        rgb[2] = in[3 * px + 2] / 255.0;
        Convert2CMYK(rgb, cmyk);
        for (int i = 0; i < 4; ++i) out[4 * px + i] = ComponentToByte(cmyk[static_cast<size_t>(i)]);
    }
}

} // namespace Color
} // namespace PDF
} // namespace vqz
