#include "PDF/Image/Image2RGB.h"

#include <cmath>

#include "Common/ColorValue.h"
#include "Common/Exception.h"
#include "Filters/Filter.h"
#include "Filters/FilterReader.h"
#include "PDF/Image/Image.h"
#include "PDF/Image/ImageBase.h"
#include "PDF/Image/ImageConv.h"
#include "SDF/Obj.h"

namespace vqz {
namespace PDF {

namespace {

ColorSpace DeviceSpaceFor(int components) {
    switch (components) {
    case 3: return ColorSpace::CreateDeviceRGB();
    case 4: return ColorSpace::CreateDeviceCMYK();
    default: return ColorSpace::CreateDeviceGray();
    }
}

} // namespace

Image2RGB::Image2RGB(const ImageBase& image)
    : m_width(image.GetImageWidth()), m_height(image.GetImageHeight()),
      m_bpc(image.GetBitsPerComponent()), m_components(image.GetComponentNum()) {
    VQZ_CHECK(m_bpc == 1 || m_bpc == 2 || m_bpc == 4 || m_bpc == 8 || m_bpc == 16,
              "Bad bits per component: %d", m_bpc);
    const uint64_t total = ImageSampleBytes(m_width, m_height, m_components, m_bpc);
    m_row_bytes.resize(static_cast<size_t>(total / static_cast<uint64_t>(m_height)));
    m_cs = image.GetImageColorSpace();
    if (!m_cs || m_cs.GetComponentNum() != m_components)
        m_cs = DeviceSpaceFor(m_components);
    const double max_sample = std::ldexp(1.0, m_bpc) - 1;
    const bool indexed = m_cs.GetType() == ColorSpace::e_indexed;
    SDF::Obj* decode = image.GetDecodeArray();
    SDF::Obj* decode_arr = decode != nullptr ? decode->GetDirectObj() : nullptr;
    const bool use_decode = decode_arr != nullptr && decode_arr->IsArray() &&
                            decode_arr->Size() >= static_cast<size_t>(m_components) * 2;
    for (int c = 0; c < m_components; ++c) {
        double low = 0, high = indexed ? max_sample : 1.0;
        if (use_decode) {
            low = decode_arr->GetAt(static_cast<size_t>(c) * 2)->GetDirectObj()->GetNumber();
            high = decode_arr->GetAt(static_cast<size_t>(c) * 2 + 1)->GetDirectObj()->GetNumber();
        }
        m_low.push_back(low);
        m_scale.push_back((high - low) / max_sample);
    }
    m_row_convert = m_bpc == 8 && !indexed && !use_decode;
    mp_samples = image.GetImageData();
}

Image2RGB::~Image2RGB() = default;

bool Image2RGB::NextRow(uint8_t* rgb) {
    if (m_row >= m_height)
        return false;
    ++m_row;
    std::fill(m_row_bytes.begin(), m_row_bytes.end(), 0);
    if (mp_samples != nullptr) {
        Filters::FilterReader reader(*mp_samples);
        reader.Read(m_row_bytes.data(), m_row_bytes.size());
    }
    if (m_row_convert) {
        m_cs.Convert2RGB(m_row_bytes.data(), static_cast<int>(m_row_bytes.size()), rgb);
        return true;
    }
    ColorValue in;
    in.Resize(m_components);
    ColorValue out;
    uint64_t index = 0;
    for (int x = 0; x < m_width; ++x) {
        for (int c = 0; c < m_components; ++c)
            in[c] = m_low[c] + image_conv::GetSample(m_row_bytes.data(), index++, m_bpc) * m_scale[c];
        m_cs.Convert2RGB(in, out);
        rgb[x * 3] = image_conv::ToByte(out[0]);
        rgb[x * 3 + 1] = image_conv::ToByte(out[1]);
        rgb[x * 3 + 2] = image_conv::ToByte(out[2]);
    }
    return true;
}

} // namespace PDF
} // namespace vqz
