/*
 * Converts one-component grey to grey, RGB and CMYK, as single colours or as rows of bytes. Where
 * a method asks the engine for a transform, it returns as soon as that has run, so the formula
 * below is reached only when EngineTransform gives null.
 */
#include "PDF/Color/DeviceGray.h"

#include "CMS/CMSBase.h"
#include "Common/ColorValue.h"
#include "PDF/Color/DeviceFormulas.h"

namespace vqz {
namespace PDF {
namespace Color {

void DeviceGray::InitColor(ColorValue& out) const { out[0] = 0; }

void DeviceGray::Convert2Gray(const ColorValue& in, ColorValue& out) const { out[0] = in[0]; }

void DeviceGray::Convert2RGB(const ColorValue& in, ColorValue& out) const {
    if (CMS::ColorTransform* t = EngineTransform(&CMS::CMSBase::GetGray2RGBTransform)) {
        t->TransformColor(in.Data(), out.Data());
        return;
    }
    out[0] = out[1] = out[2] = in[0];
}

void DeviceGray::Convert2RGB(const uint8_t* in, int bytes, uint8_t* out) const {
    if (bytes <= 0) return;
    if (CMS::ColorTransform* t = EngineTransform(&CMS::CMSBase::GetGray2RGBTransform)) {
        t->TransformRow(in, bytes, out);
        return;
    }
    // Backwards, so that a row converted in place is not overwritten early.
    for (int i = bytes - 1; i >= 0; --i) {
        // Pixel i writes bytes 3i to 3i + 2, never below i, so the input still to be read stays
        // intact.
        const uint8_t g = in[i];
        out[3 * i] = out[3 * i + 1] = out[3 * i + 2] = g;
    }
}

void DeviceGray::Convert2CMYK(const ColorValue& in, ColorValue& out) const {
    if (CMS::ColorTransform* t = EngineTransform(&CMS::CMSBase::GetGray2CMYKTransform)) {
        t->TransformColor(in.Data(), out.Data());
        return;
    }
    out[0] = out[1] = out[2] = 0;
    // Black ink is the complement of grey: 0.25 gives 0, 0, 0, 0.75.
    out[3] = 1 - in[0];
}

// One input byte makes four output bytes; a count of zero or less writes nothing.
void DeviceGray::Convert2CMYK(const uint8_t* in, int bytes, uint8_t* out) const {
    // Rows never go through the engine: grey is pure black ink.
    for (int i = bytes - 1; i >= 0; --i) {
        const uint8_t g = in[i];
        out[4 * i] = out[4 * i + 1] = out[4 * i + 2] = 0;
        out[4 * i + 3] = static_cast<uint8_t>(255 - g);
    }
}

} // namespace Color
} // namespace PDF
} // namespace vqz
