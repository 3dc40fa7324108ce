/*
 * Converts DeviceCMYK colours and rows to grey, RGB and CMYK. RGB goes through the engine's CMYK
 * transform when EngineTransform finds one and through the CMYKToRGB formula otherwise; grey
 * always uses the formula.
 */
#include "PDF/Color/DeviceCMYK.h"

#include <cstring>

#include "CMS/CMSBase.h"
#include "Common/ColorValue.h"
#include "PDF/Color/DeviceFormulas.h"

namespace vqz {
namespace PDF {
namespace Color {

void DeviceCMYK::InitColor(ColorValue& out) const {
    // The initial colour is black, carried by the K component alone.
    out[0] = out[1] = out[2] = 0;
    out[3] = 1;
}

void DeviceCMYK::Convert2Gray(const ColorValue& in, ColorValue& out) const {
    out[0] = CMYKToGray(in[0], in[1], in[2], in[3]);
}

void DeviceCMYK::Convert2RGB(const ColorValue& in, ColorValue& out) const {
    if (CMS::ColorTransform* t = EngineTransform(&CMS::CMSBase::GetCMYK2RGBTransform)) {
        t->TransformColor(in.Data(), out.Data());
        return;
    }
    CMYKToRGB(in[0], in[1], in[2], in[3], out.Data());
}

void DeviceCMYK::Convert2RGB(const uint8_t* in, int bytes, uint8_t* out) const {
    if (bytes <= 0) return;
    if (CMS::ColorTransform* t = EngineTransform(&CMS::CMSBase::GetCMYK2RGBTransform)) {
        t->TransformRow(in, bytes, out);
        return;
    }
    ColorValue cmyk, rgb;
    // Forwards: output pixels are smaller, so a row converted in place is safe.
    for (int px = 0; px < bytes / 4; ++px) {
        // Bytes beyond the last whole group of four are ignored. By the formula, pixel 0, 0, 0,
        // 255 becomes 0, 0, 0, 1 and ends as RGB bytes 35, 31, 32.
        for (int i = 0; i < 4; ++i) cmyk[static_cast<size_t>(i)] = in[4 * px + i] / 255.0;
        Convert2RGB(cmyk, rgb);
        for (int i = 0; i < 3; ++i) out[3 * px + i] = ComponentToByte(rgb[static_cast<size_t>(i)]);
    }
}

void DeviceCMYK::Convert2CMYK(const ColorValue& in, ColorValue& out) const {
    for (int i = 0; i < 4; ++i) out[static_cast<size_t>(i)] = in[static_cast<size_t>(i)];
}

void DeviceCMYK::Convert2CMYK(const uint8_t* in, int bytes, uint8_t* out) const {
    // The buffers may overlap, hence memmove; a negative count must not reach the cast, where it
    // would become a huge size.
    if (bytes > 0 && in != out) std::memmove(out, in, static_cast<size_t>(bytes));
}

} // namespace Color
} // namespace PDF
} // namespace vqz
