/*
 * Turns samples into one byte per colorant without converting them to another colour space. The
 * constructor picks one of three paths: ready-made colorant rows for Indexed images, a 256-entry
 * table per component for a Decode array or an image mask, and a plain copy otherwise.
 * ConvertBuffer follows that path for one buffer of whole pixels at a time, adding alpha when
 * there is a colour key, and returns the number of bytes produced.
 */
#include "PDF/Image/Image2DeviceN.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

#include "Common/CheckedMath.h"
#include "Filters/Filter.h"

namespace vqz {
namespace PDF {

Image2DeviceN::Image2DeviceN(int width, uint64_t rows, int bits, int components, bool image_mask,
                             const ColorSpace& cs, SDF::Obj* decode, std::unique_ptr<Filters::Filter> source,
                             SDF::Obj* color_key) {
    static constexpr const char* kFunction = "vqz::PDF::Image2DeviceN::Init";
    Input in{width, rows, bits, components, image_mask, cs, decode, std::move(source), color_key};
    SetSource(in, kFunction);
    InitColorKey(color_key);
    m_indexed = m_cs.GetType() == ColorSpace::e_indexed;
    const ColorSpace base = m_indexed ? m_cs.GetBaseColorSpace() : m_cs;
    m_channels = base.GetComponentNum();
    m_pixel_bytes = m_channels + (m_color_key ? 1 : 0);
    SetStreamLength(Common::CheckedMul(static_cast<uint64_t>(m_width), rows, static_cast<uint64_t>(m_pixel_bytes)));
    InitDecode(decode);
    const size_t channels = static_cast<size_t>(m_channels);

    if (m_indexed) {
        const std::vector<int> map = IndexMap(kFunction);
        std::vector<double> low, range;
        base.InitComponentRanges(low, range);
        // Components for which the base space gives no range are taken as 0 to 1.
        low.resize(channels, 0.0);
        range.resize(channels, 1.0);
        const uint8_t* lookup = m_cs.GetLookupTable();
        // Values beyond the table (above hival) carry no colorant.
        m_rows.assign(256 * channels, 0);
        for (size_t v = 0; v < map.size(); ++v) {
            if (map[v] < 0) continue;
            const size_t index = static_cast<size_t>(map[v]);
            for (size_t j = 0; j < channels; ++j) {
                const double c = lookup[index * channels + j] / 255.0 * range[j] + low[j];
                // Adding a half before the floor absorbs floating-point error: with a range of 0
                // to 1, lookup byte 128 becomes about 0.50196 and then 128 again.
                m_rows[v * channels + j] = ClampToByte(std::floor(255 * c + 0.5));
            }
        }
        m_table_path = true;
    } else if (m_has_decode || image_mask) {
        m_decode_remap = true;
        const size_t n = static_cast<size_t>(m_components);
        m_remap.resize(256 * n);
        for (size_t j = 0; j < n; ++j) {
            double low = m_decode_low[j];
            double range = m_decode_range[j];
            if (image_mask) {
                // Coverage is 1 minus the decoded value: sample 0 paints.
                low = 1 - low;
                // With low 0 and range 1 this gives low 1 and range -1, so sample 0 maps to 255
                // and sample 255 to 0; a reversed Decode, low 1 and range -1, maps them the other
                // way.
                range = -range;
            }
            for (int v = 0; v < 256; ++v)
                m_remap[j * 256 + static_cast<size_t>(v)] = ClampToByte(255 * low + v * range);
        }
    }
    AttachSource(std::move(in.source), !m_indexed);
    WidenColorKey(m_indexed);
    // Rounding down to whole pixels keeps a pixel from being split between two calls: 4096 bytes
    // at 5 bytes a pixel would give 4095.
    m_chunk = kBufferSize - kBufferSize % static_cast<uint64_t>(m_pixel_bytes);
}

uint64_t Image2DeviceN::ConvertBuffer() {
    const uint64_t want = std::min(m_chunk, m_remaining);
    const uint64_t pixel_bytes = static_cast<uint64_t>(m_pixel_bytes);
    // Rounding up covers a remainder that ends inside a pixel: 7 bytes at 3 a pixel make 3 pixels.
    // The output still fits, because m_chunk is itself a multiple of the pixel size.
    const uint64_t pixels = (want + pixel_bytes - 1) / pixel_bytes;
    const size_t channels = static_cast<size_t>(m_channels);
    uint8_t* out = mp_buf_begin;

    if (m_indexed) {
        if (m_input.size() < pixels) m_input.resize(pixels);
        const uint64_t got = mp_reader->Read(m_input.data(), pixels);
        for (uint64_t i = 0; i < got; ++i, out += pixel_bytes) {
            const uint8_t s = m_input[i];
            // The key is compared with the palette index, before the lookup, and not with the
            // resulting colour.
            if (m_color_key && s >= m_key_ranges[0] && s <= m_key_ranges[1]) {
                std::memset(out, 0, pixel_bytes);
                continue;
            }
            std::memcpy(out, &m_rows[s * channels], channels);
            if (m_color_key) out[channels] = 255;
        }
        return got * pixel_bytes;
    }
    // Samples that need neither alpha nor remapping are already the output, so they are read
    // straight into the buffer.
    if (!m_color_key && !m_decode_remap) return mp_reader->Read(out, want);

    const uint64_t got = ReadPixels(pixels);
    const uint8_t* in = m_input.data();
    for (uint64_t p = 0; p < got; ++p, in += channels, out += pixel_bytes) {
        if (m_color_key && IsKeyed(in)) {
            std::memset(out, 0, pixel_bytes);
            continue;
        }
        if (m_decode_remap)
            for (size_t j = 0; j < channels; ++j) out[j] = m_remap[j * 256 + in[j]];
        else
            std::memcpy(out, in, channels);
        if (m_color_key) out[channels] = 255;
    }
    return got * pixel_bytes;
}

} // namespace PDF
} // namespace vqz
