/*
 * Converts image samples to 8-bit RGB or CMYK pixels, one buffer per refill, with alpha taken from
 * the colour key on request. The main constructor settles everything that does not change per
 * pixel: geometry, decode ranges, the conversion path and its tables, the reader and the key. Its
 * steps depend on each other, since the tables need the decode ranges, and both the source and the
 * key need to know which path was chosen. After that Process calls ConvertBuffer, which reads
 * through mp_reader, fills the buffer from its start and returns a byte count that Process limits
 * to the remaining stream length.
 */
#include "PDF/Image/ImageSampleConverter.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Common/CheckedMath.h"
#include "Common/ColorValue.h"
#include "Common/Exception.h"
#include "PDF/Color/ColorSpaceImpl.h"
#include "PDF/Image/ImageByteNormalizer.h"
#include "SDF/Obj.h"

namespace vqz {
namespace PDF {

namespace {

[[noreturn]] void Fail(const char* cond, const char* function, const char* message) {
    // The message goes through "%s" so that a percent sign in it is not read as a format.
    throw Common::Exception::Format(cond, __LINE__, __FILE__, function, "%s", message);
}

// A number of an array, or false when the element is no number.
bool NumberAt(SDF::Obj* arr, size_t i, double& out) {
    // The index must lie inside the array, which both callers check against its size. On false
    // `out` keeps its value.
    SDF::Obj* item = arr->GetAt(i)->GetDirectObj();
    if (item == nullptr || !item->IsNumber()) return false;
    out = item->GetNumber();
    return true;
}

// Null, and an object of another type, both come back as null, so callers treat a malformed entry
// like an absent one.
SDF::Obj* DirectArray(SDF::Obj* obj) {
    SDF::Obj* direct = obj != nullptr ? obj->GetDirectObj() : nullptr;
    return direct != nullptr && direct->IsArray() ? direct : nullptr;
}

// One component means at most 256 values for samples of up to 8 bits, few enough to convert them
// all in advance. Separation is tested separately by InitColorPath.
bool IsGreyLike(const ColorSpace& cs) {
    switch (cs.GetType()) {
    case ColorSpace::e_device_gray: return true;
    case ColorSpace::e_icc:
    case ColorSpace::e_device_n: return cs.GetComponentNum() == 1;
    default: return false;
    }
}

} // namespace

uint8_t ImageSampleConverter::ClampToByte(double v) {
    // The limits are tested before the cast because converting a double outside the target type's
    // range is undefined. 254.9 gives 254.
    if (!(v > 0)) return 0;  // also NaN
    if (v >= 255) return 255;
    return static_cast<uint8_t>(v);
}

// mp_reader stays null until AttachSource is called, which Flush allows for. The private path
// set-up is not run, so a class built this way needs its own ConvertBuffer to deliver pixels.
ImageSampleConverter::ImageSampleConverter() : BufFilter(nullptr, kBufferSize, true) {}

ImageSampleConverter::ImageSampleConverter(Input in, Model model, bool alpha, const char* function)
    : BufFilter(nullptr, kBufferSize, true), m_model(model), m_alpha(alpha),
      m_pixel_bytes(static_cast<uint64_t>(model) + (alpha ? 1 : 0)) {
    // The model's value is its number of colour bytes, so RGB with alpha has 4 bytes per pixel:
    // 100 x 50 pixels make a stream of 20000 bytes.
    SetStreamLength(Common::CheckedMul(static_cast<uint64_t>(std::max(in.width, 0)), in.rows,
                                       m_pixel_bytes));
    SetSource(in, function);
    InitDecode(in.decode);
    InitColorPath(model, function);
    // This has to follow InitColorPath: the table path looks samples up by their raw value, and
    // only the general path wants them scaled to 0..255.
    AttachSource(std::move(in.source), !m_table_path);
    if (alpha) {
        InitColorKey(in.color_key);
        WidenColorKey(m_table_path);
    }
}

ImageSampleConverter::~ImageSampleConverter() = default;

void ImageSampleConverter::SetSource(Input& in, const char* function) {
    m_width = std::max(in.width, 0);
    m_bits = in.bits;
    m_components = in.components;
    m_cs = in.image_mask ? ColorSpace::CreateDeviceGray() : in.cs;
    if (!m_cs) Fail("m_cs.IsNotNull()", function, "Bad cs");
    if (in.image_mask) m_components = 1;
    // An Indexed sample is a single index, however many components the base space has. The later
    // loops step through the samples by this count, so a mismatch is refused here.
    const int expected = m_cs.GetType() == ColorSpace::e_indexed ? 1 : m_cs.GetComponentNum();
    if (m_components != expected) Fail("m_cs.GetComponentNum() == m_comp_num", function, "Bad cs");
}

bool ImageSampleConverter::DecodeRanges(const ColorSpace& cs, SDF::Obj* decode, size_t n, std::vector<double>& low,
                                        std::vector<double>& range) {
    std::vector<double> space_low, space_range;
    cs.InitComponentRanges(space_low, space_range);
    // Components for which the space gives no range get 0 to 1.
    space_low.resize(n, 0.0);
    space_range.resize(n, 1.0);
    const bool indexed = cs.GetType() == ColorSpace::e_indexed;
    SDF::Obj* arr = DirectArray(decode);
    low.assign(n, 0.0);
    range.assign(n, 0.0);
    const size_t pairs = arr != nullptr ? arr->Size() / 2 : 0;
    for (size_t i = 0; i < n; ++i) {
        double lo = 0, hi = 0;
        // The second number is stored as a distance from the first, so the pair [1 0] becomes low
        // 1 and range -1, which inverts the component. An odd number at the end of the array
        // belongs to no pair and is ignored.
        if (i < pairs && NumberAt(arr, 2 * i, lo) && NumberAt(arr, 2 * i + 1, hi)) {
            low[i] = lo;
            range[i] = hi - lo;
        } else if (arr != nullptr && indexed) {
            low[i] = 0;
            range[i] = 255;
        } else {
            low[i] = space_low[i];
            range[i] = space_range[i];
        }
    }
    // True also when no pair was usable and every range came from a default.
    return arr != nullptr;
}

void ImageSampleConverter::InitDecode(SDF::Obj* decode) {
    m_has_decode = DecodeRanges(m_cs, decode, static_cast<size_t>(m_components), m_decode_low, m_decode_range);
}

void ImageSampleConverter::InitColorKey(SDF::Obj* key) {
    m_color_key = false;
    m_key_ranges.clear();
    SDF::Obj* arr = DirectArray(key);
    if (arr == nullptr) return;
    // Writers put whole colours' worth of ranges there (six numbers for an
    // Indexed image): the first two per component count, the rest is ignored.
    const size_t n = 2 * static_cast<size_t>(std::max(m_components, 0));
    if (n == 0 || arr->Size() < n) return;
    // The ranges are collected locally, so an element that is no number leaves the image without a
    // key instead of with half of one.
    std::vector<int> ranges(n);
    for (size_t i = 0; i < n; ++i) {
        double v = 0;
        if (!NumberAt(arr, i, v)) return;
        ranges[i] = static_cast<int>(std::clamp(v, -2147483648.0, 2147483647.0));
    }
    m_key_ranges = std::move(ranges);
    m_color_key = true;
}

// Needs the final path choice. A 16-bit bound of 4660 becomes 18. On the general path a 4-bit
// bound of 5 becomes 5 x 17 = 85, while on the table path it stays 5. The product is formed in 64
// bits because a large bound times 255 does not fit an int.
void ImageSampleConverter::WidenColorKey(bool raw_samples) {
    if (!m_color_key) return;
    for (int& v : m_key_ranges) {
        if (m_bits == 16) {
            v >>= 8;  // the converter sees the high byte
        } else if (!raw_samples && m_bits < 8) {
            const int64_t widened = static_cast<int64_t>(v) * (255 / ((1 << m_bits) - 1));
            v = static_cast<int>(std::clamp<int64_t>(widened, INT32_MIN, INT32_MAX));
        }
    }
}

bool ImageSampleConverter::IsKeyed(const uint8_t* samples) const {
    for (size_t i = 0; i < static_cast<size_t>(m_components); ++i) {
        // Both bounds are inclusive, and one component outside its range is enough to keep the
        // pixel visible.
        const int s = samples[i];
        if (s < m_key_ranges[2 * i] || s > m_key_ranges[2 * i + 1]) return false;
    }
    return true;
}

std::vector<int> ImageSampleConverter::IndexMap(const char* function) {
    // 16-bit samples are seen as their high byte.
    const int maximum = m_bits >= 8 ? 255 : (1 << m_bits) - 1;
    const int hival = std::clamp(m_cs.GetHighVal(), 0, 255);
    const double low = m_decode_low[0];
    const double range = m_decode_range[0];
    // The pair (0, 255) means "leave the index alone" at any depth: a 4-bit sample 5 stays 5 and
    // is not stretched to 85. Such an array also sends samples beyond hival to -1 instead of
    // limiting them to hival.
    const bool remap = m_has_decode && (low != 0 || range != 255);
    if (remap && !(low >= 0 && low < 256 && low + range >= 0 && low + range < 256))
        Fail("m_decode_low[0]>=0 && m_decode_low[0]<256 && m_decode_low[0] + m_decode_range[0] >=0 && "
             "m_decode_low[0] + m_decode_range[0] < 256",
             function, "Invalid image decode array");
    // Every sample value gets an entry: decoded indices are limited to the
    // palette, raw samples beyond it are -1 (black).
    std::vector<int> map(static_cast<size_t>(maximum) + 1);
    for (int v = 0; v <= maximum; ++v) {
        // Decode [15 0] at 4 bits has low 15 and range -15, so sample 3 gives -3 + 15 + 0.5 = 12.5
        // and index 12, if hival allows it.
        if (remap)
            map[static_cast<size_t>(v)] =
                std::clamp(static_cast<int>(std::trunc(v * range / maximum + low + 0.5)), 0, hival);
        else
            map[static_cast<size_t>(v)] = v <= hival ? v : -1;
    }
    m_max_sample = maximum;
    return map;
}

void ImageSampleConverter::AttachSource(std::unique_ptr<Filters::Filter> source, bool scale) {
    VQZ_CHECK(source != nullptr, "Image does not have any source data");
    // From here on the reader delivers one byte per sample at every depth, which the conversion
    // loops rely on.
    if (m_bits != 8)
        source = std::make_unique<ImageByteNormalizer>(std::move(source), m_width, m_components, m_bits, scale);
    AttachFilter(std::move(source));
    mp_reader = std::make_unique<Filters::FilterReader>(*GetAttachedFilter());
}

uint64_t ImageSampleConverter::ReadPixels(uint64_t pixels) {
    const uint64_t comps = static_cast<uint64_t>(m_components);
    const uint64_t want = pixels * comps;
    if (m_input.size() < want) m_input.resize(want);
    const uint64_t got = mp_reader->Read(m_input.data(), want);
    // With 3 components and 7 bytes read this is 3 pixels, the last one short of 2 bytes. Those
    // are cleared because the area is reused and would still hold samples of an earlier chunk.
    const uint64_t whole = (got + comps - 1) / comps;
    std::memset(m_input.data() + got, 0, whole * comps - got);
    return whole;
}

void ImageSampleConverter::Flush() {
    // The reader's window is released before the source is flushed, so that the source gets its
    // unread bytes back first.
    if (mp_reader) mp_reader->ReleaseWindow();
    if (Filter* source = GetAttachedFilter()) source->Flush();
}

uint64_t ImageSampleConverter::Process() {
    if (m_remaining == 0) return 0;
    // A refill may convert past the end of the image when the source has more data; the surplus is
    // cut off here. At the end of the source n is 0 and m_remaining keeps what was not delivered.
    const uint64_t n = std::min(ConvertBuffer(), m_remaining);
    m_remaining -= n;
    return n;
}

// ---- RGB and CMYK output ------------------------------------------------------

void ImageSampleConverter::InitColorPath(Model model, const char* function) {
    const ColorSpace::Type type = m_cs.GetType();
    // Indexed images use the table at 16 bits too, since only the high byte is looked up and 256
    // entries suffice. The other spaces fall to the general path above 8 bits.
    if (type == ColorSpace::e_indexed) {
        const std::vector<int> map = IndexMap(function);
        BuildColorTable(model, &map);
    } else if ((IsGreyLike(m_cs) || type == ColorSpace::e_separation) && m_bits <= 8) {
        m_max_sample = (1 << m_bits) - 1;
        BuildColorTable(model, nullptr);
    }
    // A keyed-out pixel shows no colour: 0 in RGB, white paper in CMYK
    // (except for CMYK samples that pass unconverted, which are 0).
    const bool native = !m_has_decode && (model == e_rgb ? type == ColorSpace::e_device_rgb
                                                         : type == ColorSpace::e_device_cmyk);
    m_masked_fill = model == e_cmyk && !native ? 255 : 0;
    if (m_table_path) return;

    const size_t n = static_cast<size_t>(m_components);
    if (m_has_decode) {
        m_decode_remap = true;
        m_lab = type == ColorSpace::e_lab;
        // Lab values are kept as doubles, since a byte table would cut off the negative ones. Both
        // tables hold 256 entries per component, component j starting at j * 256.
        if (m_lab) {
            // Decoded Lab values as they are: a* and b* may be negative.
            m_lab_table.resize(256 * n);
            for (size_t j = 0; j < n; ++j)
                for (int v = 0; v < 256; ++v)
                    m_lab_table[j * 256 + static_cast<size_t>(v)] = v * m_decode_range[j] / 255 + m_decode_low[j];
        } else {
            // Decode values of 0 to 1 are scaled to bytes: for [1 0] sample 100 gives 255 - 100 =
            // 155, for [0 0.5] sample 200 gives 100.
            m_remap.resize(256 * n);
            for (size_t j = 0; j < n; ++j)
                for (int v = 0; v < 256; ++v)
                    m_remap[j * 256 + static_cast<size_t>(v)] =
                        ClampToByte(255 * m_decode_low[j] + v * m_decode_range[j]);
        }
    }
    // Dividing by the larger pixel size keeps both the samples and the output of a chunk within
    // kBufferSize: four components to RGB with alpha gives 4096 / 4 = 1024 pixels.
    m_chunk_pixels = kBufferSize / std::max<uint64_t>(n, m_pixel_bytes);
    // The colour space writes its colours without gaps, so they need an area of their own before
    // alpha bytes are put between them.
    if (m_alpha) m_colors.resize(m_chunk_pixels * static_cast<uint64_t>(model));
}

void ImageSampleConverter::BuildColorTable(Model model, const std::vector<int>* index_map) {
    m_table_path = true;
    const size_t entry = static_cast<size_t>(model);
    // Values that no sample should take (beyond an Indexed space's hival)
    // are black.
    m_table.assign(256 * entry, 0);
    if (model == e_cmyk)
        for (size_t v = 0; v < 256; ++v) m_table[v * entry + 3] = 255;

    ColorSpace space = m_cs;
    std::vector<double> base_low, base_range;
    const uint8_t* lookup = nullptr;
    size_t base_n = 1;
    // An Indexed space is resolved once, here: its palette entries are converted as colours of the
    // base space, and the pixel loop never sees the palette.
    if (index_map != nullptr) {
        space = m_cs.GetBaseColorSpace();
        base_n = static_cast<size_t>(space.GetComponentNum());
        space.InitComponentRanges(base_low, base_range);
        base_low.resize(base_n, 0.0);
        base_range.resize(base_n, 1.0);
        lookup = m_cs.GetLookupTable();
    }
    ColorValue in, out;
    in.Resize(static_cast<int>(base_n));
    for (int v = 0; v <= m_max_sample; ++v) {
        if (index_map != nullptr) {
            const int mapped = (*index_map)[static_cast<size_t>(v)];
            if (mapped < 0) continue;  // stays black
            const size_t index = static_cast<size_t>(mapped);
            // Palette bytes are spread over the base component's own range: 128 in a 0 to 1
            // component is about 0.502.
            for (size_t j = 0; j < base_n; ++j)
                in[j] = lookup[index * base_n + j] / 255.0 * base_range[j] + base_low[j];
        } else {
            // At 2 bits sample 1 becomes 1/3 with the range 0 to 1, and 2/3 with Decode [1 0].
            const double x = v * m_decode_range[0] / m_max_sample + m_decode_low[0];
            in[0] = std::clamp(x, 0.0, 255.0);
        }
        out.Resize(4);
        if (model == e_rgb)
            space.Convert2RGB(in, out);
        else
            space.Convert2CMYK(in, out);
        for (size_t k = 0; k < entry; ++k)
            m_table[static_cast<size_t>(v) * entry + k] = Color::ComponentToByte(out[k]);
    }
}

uint64_t ImageSampleConverter::ConvertBuffer() {
    return m_table_path ? ConvertTable() : ConvertGeneral();
}

uint64_t ImageSampleConverter::ConvertTable() {
    const uint64_t pixels = (kBufferSize - 1) / m_pixel_bytes;
    // Table path images have one component, so one byte read is one pixel and no partial pixel can
    // occur.
    if (m_input.size() < pixels) m_input.resize(pixels);
    const uint64_t got = mp_reader->Read(m_input.data(), pixels);
    const size_t entry = static_cast<size_t>(m_model);
    uint8_t* out = mp_buf_begin;
    for (uint64_t i = 0; i < got; ++i, out += m_pixel_bytes) {
        const uint8_t s = m_input[i];
        // Only the first range is tested, for the same reason. It must precede the lookup because
        // the key applies to the sample, not to its colour.
        if (m_alpha && m_color_key && s >= m_key_ranges[0] && s <= m_key_ranges[1]) {
            std::memset(out, m_masked_fill, entry);
            out[entry] = 0;
        } else {
            std::memcpy(out, &m_table[static_cast<size_t>(s) * entry], entry);
            if (m_alpha) out[entry] = 255;
        }
    }
    return got * m_pixel_bytes;
}

uint64_t ImageSampleConverter::ConvertGeneral() {
    const uint64_t pixels = ReadPixels(m_chunk_pixels);
    if (pixels == 0) return 0;
    const uint64_t n = static_cast<uint64_t>(m_components);
    const uint64_t bytes = pixels * n;
    // Without alpha the colours are already in their final layout and go straight to the output
    // buffer.
    uint8_t* colors = m_alpha ? m_colors.data() : mp_buf_begin;
    const size_t entry = static_cast<size_t>(m_model);

    // The key compares source samples, before the Decode array is applied.
    const bool keyed = m_alpha && m_color_key;
    // The result is kept per pixel because the Decode step below overwrites the samples in place.
    if (keyed) {
        m_keyed.resize(pixels);
        for (uint64_t p = 0; p < pixels; ++p) m_keyed[p] = IsKeyed(&m_input[p * n]) ? 1 : 0;
    }

    if (m_lab) {
        ColorValue in, out;
        in.Resize(m_components);
        for (uint64_t p = 0; p < pixels; ++p) {
            for (uint64_t j = 0; j < n; ++j) in[j] = m_lab_table[j * 256 + m_input[p * n + j]];
            out.Resize(4);
            if (m_model == e_rgb)
                m_cs.Convert2RGB(in, out);
            else
                m_cs.Convert2CMYK(in, out);
            for (size_t k = 0; k < entry; ++k) colors[p * entry + k] = Color::ComponentToByte(out[k]);
        }
    } else {
        // i % n picks the component's table. Lab never gets here with a Decode array, as its own
        // table has applied it already.
        if (m_decode_remap)
            for (uint64_t i = 0; i < bytes; ++i) m_input[i] = m_remap[(i % n) * 256 + m_input[i]];
        // The count is in sample bytes, not pixels; the chunk size keeps it at 4096 or less, so it
        // fits an int.
        const int count = static_cast<int>(bytes);
        if (m_model == e_rgb)
            m_cs.Convert2RGB(m_input.data(), count, colors);
        else
            m_cs.Convert2CMYK(m_input.data(), count, colors);
    }
    if (!m_alpha) return pixels * entry;

    uint8_t* out = mp_buf_begin;
    for (uint64_t p = 0; p < pixels; ++p, out += m_pixel_bytes) {
        if (keyed && m_keyed[p]) {
            std::memset(out, m_masked_fill, entry);
            out[entry] = 0;
        } else {
            std::memcpy(out, colors + p * entry, entry);
            out[entry] = 255;
        }
    }
    return pixels * m_pixel_bytes;
}

} // namespace PDF
} // namespace vqz
