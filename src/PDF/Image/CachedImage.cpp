#include "PDF/Image/CachedImage.h"

#include <algorithm>
#include <cmath>

#include "Common/CheckedMath.h"
#include "Common/Exception.h"
#include "Filters/DecodedImageLimit.h"
#include "Filters/Filter.h"
#include "PDF/Image/CachedImageHolder.h"
#include "PDF/Image/Image.h"
#include "PDF/Image/ImageBase.h"
#include "PDF/Image/ImageByteNormalizer.h"
#include "PDF/Image/ImageSampleConverter.h"
#include "PDF/Image/ImageSliceRows.h"
#include "PDF/Image/MatteRemoval.h"
#include "PDF/ObjReaders.h"
#include "Platform/Platform.h"
#include "SDF/Obj.h"

namespace vqz {
namespace PDF {

namespace {

using parallel_pipeline::CeilShift;
using parallel_pipeline::RoundUp16;

bool IsStream(SDF::Obj* obj) {
    SDF::Obj* direct = obj != nullptr ? obj->GetDirectObj() : nullptr;
    return direct != nullptr && direct->IsStream();
}

bool IsArray(SDF::Obj* obj) {
    SDF::Obj* direct = obj != nullptr ? obj->GetDirectObj() : nullptr;
    return direct != nullptr && direct->IsArray();
}

// Levels are stored up to this (a level beyond halves every side to 1).
constexpr int kMaxLevel = 32;

} // namespace

CachedImage::CachedImage() : mp_mutex(std::make_shared<std::mutex>()) {}

CachedImage::~CachedImage() = default;

CachedImage::CachedImage(const ImageBase& element, int device_channels, Pass pass, bool spot_preserving)
    : mp_mutex(std::make_shared<std::mutex>()) {
    if (pass == e_base_pass) {
        mp_source = element.GetSDFObj();
    } else {
        SDF::Obj* soft = element.GetSoftMask();
        mp_source = soft != nullptr ? soft : element.GetMask();
    }
    m_device_channels = device_channels;
    if (spot_preserving) m_flags |= e_spot_preserving;

    if (element.IsImageMask()) {
        m_flags |= e_stencil;
        if (pass == e_base_pass)
            Init(element);
        else
            Init(Image(mp_source));
        return;
    }
    if (pass == e_base_pass) {
        Init(element);
        return;
    }
    VQZ_CHECK(IsStream(mp_source), "The image has no mask to draw");
    const Image mask(mp_source);
    m_flags |= mask.IsImageMask() ? e_stencil : e_mask_image;
    Init(mask);
}

void CachedImage::Init(const ImageBase& image) {
    if (IsMaskLike())
        m_cs = ColorSpace::CreateDeviceGray();
    else
        m_cs = image.GetImageColorSpace();
    m_cs_type = m_cs.GetType();
    if (image.IsImageInterpolate())
        m_flags |= e_interpolate;
    else
        m_flags &= ~e_interpolate;
    const int width = image.GetImageWidth();
    const int height = image.GetImageHeight();
    m_bits = image.GetBitsPerComponent();
    SetColorFlags(image);
    SetMaskFlags(image);
    m_cs_components = m_cs_type == ColorSpace::e_indexed ? 1 : m_cs.GetComponentNum();
    m_spot_count = ComputeSpotCount();
    if (m_flags & e_color_key) {
        const bool spots = (m_flags & e_spot_preserving) && m_spot_count != 0;
        m_output_components = (spots ? m_spot_count : m_device_channels) + 1;
    } else if (m_flags & (e_gray | e_one_bit)) {
        m_output_components = 1;
    } else if ((m_flags & e_spot_preserving) && m_spot_count != 0) {
        m_output_components = m_spot_count;
    } else {
        m_output_components = m_device_channels;
    }
    if (!BitDepthIsOk(m_bits))
        throw Common::Exception::Format("BitDepthIsOk(m_raw_bits_per_comp)", __LINE__, __FILE__,
                                        "vqz::PDF::CachedImage::Init", "Disallowed bit depth");

    // Sizes come from the file: both the samples and the converted pixels
    // must fit the decoded-image limit before any buffer is sized from them.
    ImageSampleBytes(width, height, m_cs_components, m_bits);
    const uint64_t converted = Common::CheckedMul(static_cast<uint64_t>(width), static_cast<uint64_t>(height),
                                                  static_cast<uint64_t>(std::max(m_output_components, 1)));
    Filters::CheckDecodedImageSize(converted, "Image");
    m_width = static_cast<uint32_t>(width);
    m_height = static_cast<uint32_t>(height);

    mp_decode = image.GetDecodeArray();
    mp_data = std::shared_ptr<Filters::Filter>(ReadSamples(image));
}

std::unique_ptr<Filters::Filter> CachedImage::UndoMatte(const ImageBase& image,
                                                        std::unique_ptr<Filters::Filter> samples) const {
    if (!(m_flags & e_soft_mask_stream) || m_bits != 8 || m_cs_type == ColorSpace::e_indexed) return samples;
    const Image soft(image.GetSoftMask());
    SDF::Obj* matte = DirectEntry(soft.GetSDFObj()->GetDirectObj(), "Matte");
    const size_t n = static_cast<size_t>(m_cs_components);
    if (matte == nullptr || !matte->IsArray() || matte->Size() < n) return samples;
    // The matte colour is only defined for a mask of the image's own size.
    if (soft.GetImageWidth() != static_cast<int>(m_width) || soft.GetImageHeight() != static_cast<int>(m_height))
        return samples;
    std::vector<double> values(n), low, range;
    for (size_t i = 0; i < n; ++i) {
        SDF::Obj* v = matte->GetAt(i)->GetDirectObj();
        if (v == nullptr || !v->IsNumber()) return samples;
        values[i] = v->GetNumber();
    }
    // The matte is taken back out in the samples' own terms, as the
    // converter decodes them.
    ImageSampleConverter::DecodeRanges(m_cs, mp_decode, n, low, range);
    std::vector<double> high(n);
    for (size_t i = 0; i < n; ++i) high[i] = low[i] + range[i];
    auto alpha = std::make_unique<ImageByteNormalizer>(soft.GetMaskData(), soft.GetImageWidth(), 1,
                                                       soft.GetBitsPerComponent(), true);
    return std::make_unique<MatteRemoval>(std::move(samples), std::move(alpha), static_cast<int>(m_width),
                                          m_cs_components, values, low, high);
}

void CachedImage::SetColorFlags(const ImageBase& image) {
    m_flags &= ~(e_gray | e_one_bit | e_none_colorant | e_indexed);
    if (image.IsImageMask()) {
        m_flags |= e_one_bit;
        return;
    }
    int bpc = image.GetBitsPerComponent();
    VQZ_CHECK(BitDepthIsOk(bpc), "Disallowed bit depth");
    ColorSpace space = m_cs;
    if (space.GetType() == ColorSpace::e_indexed) {
        m_flags |= e_indexed;
        space = space.GetBaseColorSpace();
    }
    switch (space.GetType()) {
    case ColorSpace::e_device_gray:
    case ColorSpace::e_cal_gray:
        m_flags |= e_gray;
        if (bpc == 1) m_flags |= e_one_bit;
        break;
    case ColorSpace::e_separation:
    case ColorSpace::e_device_n:
        if (space.IsNone()) m_flags |= e_none_colorant;
        break;
    default: break;
    }
}

void CachedImage::SetMaskFlags(const ImageBase& image) {
    m_flags &= ~(e_color_key | e_mask_stream | e_soft_mask_stream);
    mp_color_key = nullptr;
    SDF::Obj* soft = image.GetSoftMask();
    if (soft != nullptr) {
        if (IsStream(soft)) m_flags |= e_soft_mask_stream;
        return;
    }
    if (image.IsImageMask()) return;
    SDF::Obj* mask = image.GetMask();
    if (IsStream(mask)) {
        m_flags |= e_mask_stream;
    } else if (IsArray(mask)) {
        mp_color_key = mask;
        m_flags |= e_color_key;
        m_flags &= ~e_one_bit;
    }
}

int CachedImage::ComputeSpotCount() const {
    if (!m_cs) return 0;
    const ColorSpace space = m_cs.GetType() == ColorSpace::e_indexed ? m_cs.GetBaseColorSpace() : m_cs;
    switch (space.GetType()) {
    case ColorSpace::e_device_n: return space.GetComponentNum();
    case ColorSpace::e_separation: return 1;
    default: return 0;
    }
}

// ---- Levels -------------------------------------------------------------------

int CachedImage::LevelBits(int level) const { return level == 0 && (m_flags & e_one_bit) ? 1 : 8; }

uint64_t CachedImage::GetLevelStride(int level) const {
    const uint64_t width = CeilShift(m_width, level);
    const uint64_t bits = static_cast<uint64_t>(LevelBits(level)) * static_cast<uint64_t>(m_output_components);
    return RoundUp16((bits * width + 7) / 8);
}

uint64_t CachedImage::GetLevelBytes(int level, uint64_t rows) const {
    if (rows == 0) rows = m_height;
    return GetLevelStride(level) * CeilShift(rows, level);
}

uint64_t CachedImage::GetLevelSampleBytes0() const {
    return RoundUp16(static_cast<uint64_t>(m_output_components) * m_width) * m_height;
}

uint64_t CachedImage::StoredLevelRows(int level) const {
    const uint64_t end = CeilShift(std::min<uint64_t>(m_stored_end, m_height), level);
    const uint64_t first = uint64_t{m_stored_first} >> level;
    return end > first ? end - first : 0;
}

uint64_t CachedImage::GetLevelOffset(int level, uint64_t row) const {
    uint64_t offset = 0;
    for (int l = m_min_level; l < level; ++l) offset += GetLevelStride(l) * StoredLevelRows(l);
    const uint64_t first = uint64_t{m_stored_first} >> level;
    if ((row >> level) > first) offset += ((row >> level) - first) * GetLevelStride(level);
    return offset;
}

uint64_t CachedImage::GetTotalBytes() const {
    uint64_t total = 0;
    for (int l = m_min_level; l <= m_max_level; ++l) total += GetLevelStride(l) * StoredLevelRows(l);
    return total;
}

void CachedImage::SetStoredRows(uint32_t first, uint32_t end) {
    m_stored_first = std::min(first, m_height);
    m_stored_end = std::max(end, m_stored_first);
}

parallel_pipeline::ImageSliceLevel CachedImage::GetLevelView(int level, uint32_t first, uint32_t end,
                                                             const Common::Matrix2D& pixel_matrix) const {
    parallel_pipeline::ImageSliceLevel view;
    const uint64_t s = uint64_t(1) << level;
    const uint64_t m = std::max<uint64_t>(first / s, uint64_t{m_stored_first} >> level);
    const uint64_t level_rows = CeilShift(m_height, level);
    const uint64_t last = std::min({CeilShift(end, level), level_rows,
                                    CeilShift(std::min<uint64_t>(m_stored_end, m_height), level)});
    view.rows = last > m ? static_cast<uint32_t>(last - m) : 0;
    view.width = static_cast<int32_t>(CeilShift(m_width, level));
    view.channels = m_output_components;
    view.bits = static_cast<uint32_t>(LevelBits(level));
    view.stride = GetLevelStride(level);
    if (mp_pixels != nullptr && level >= m_min_level && level <= m_max_level)
        view.data = mp_pixels + GetLevelOffset(level, m * s);
    view.level = level;
    view.firstRow = static_cast<int32_t>(m);
    view.levelRows = static_cast<int32_t>(level_rows);
    view.kind = parallel_pipeline::kInvalidOutputKind;

    const double scale = static_cast<double>(s);
    Common::Matrix2D& mx = view.matrix;
    mx.m_a = pixel_matrix.m_a * scale;
    mx.m_b = pixel_matrix.m_b * scale;
    mx.m_c = pixel_matrix.m_c * scale;
    mx.m_d = pixel_matrix.m_d * scale;
    view.image_matrix = mx;
    view.image_matrix.m_h = pixel_matrix.m_h;
    view.image_matrix.m_v = pixel_matrix.m_v;
    mx.m_h = mx.m_c * static_cast<double>(m) + pixel_matrix.m_h;
    mx.m_v = mx.m_d * static_cast<double>(m) + pixel_matrix.m_v;
    return view;
}

std::pair<int, int> CachedImage::ChooseMipRange(const Common::Matrix2D& m) const {
    const uint64_t b0 = GetLevelBytes(0);
    // Whether an image gets levels, and how many, goes by its samples: a
    // byte each, as every level but a 1-bit image's level 0 stores them.
    // Counted in packed bytes a 1-bit strip of a scanned page (5100 x 8,
    // 5 KiB) would get no level, and drawing it small would filter every
    // device pixel over its full-resolution bits, where the same strip in
    // 8-bit grey gets levels down to about 1 KiB. For other images the
    // samples are level 0's bytes.
    const uint64_t samples = GetLevelSampleBytes0();
    if (samples < 1024 || m_width == 0 || m_height == 0) return {0, 0};

    // Coarsest level: about 1 KiB. A short side does not hold the levels
    // back: a strip of a scanned or printed page (thousands of samples wide,
    // a few rows high) is halved like the whole page would be, each level
    // keeping at least one row, so that drawing it small reads a level
    // rather than filtering every device pixel over its full-resolution
    // samples. Strips of 2^L rows placed at multiples of 2^L rows give the
    // very level rows the whole page would.
    const double r = std::sqrt(1024.0 / static_cast<double>(samples));
    const double s = 1.5 * r;
    int max_level = s > 0 ? static_cast<int>(std::floor(std::max(0.0, std::log2(1 / s)))) : 0;
    max_level = std::min(max_level, kMaxLevel);

    // A slice of the coarsest level's height must not make too much work.
    uint64_t rows = parallel_pipeline::ComputeSliceRows(b0, m_height, max_level, 0, m, 128.0);
    const bool one_bit = (m_flags & e_one_bit) != 0;
    const uint64_t converted = RoundUp16(one_bit ? m_width : static_cast<uint64_t>(m_output_components) * m_width);
    const uint64_t raw = one_bit ? converted
                                 : RoundUp16((static_cast<uint64_t>(m_bits) * static_cast<uint64_t>(m_cs_components) *
                                                  m_width + 7) / 8);
    uint64_t work = std::max(converted, raw) * 2 * rows;
    while (rows < m_height && max_level > 0 && work > parallel_pipeline::kMaxTwoSliceBytes) {
        --max_level;
        rows /= 2;
        work /= 2;
    }

    // Finest level: level 0's share of 100 MiB.
    const double r2 = 1.5 * std::sqrt(static_cast<double>(parallel_pipeline::kMaxTwoSliceBytes) /
                                      static_cast<double>(b0));
    int min_level = r2 > 0 ? static_cast<int>(std::ceil(std::max(0.0, std::log2(1 / r2)))) : 0;
    min_level = std::min(min_level, kMaxLevel);
    if (min_level > max_level) max_level = min_level;
    return {min_level, max_level};
}

// ---- Life cycle ---------------------------------------------------------------

std::unique_ptr<CachedImageHolder> CachedImage::CreateBlackPixel(int device_channels) {
    // One grey sample of 0, padded to a 16-byte row; never written.
    alignas(16) static uint8_t kBlack[16] = {};
    auto image = std::make_unique<CachedImage>();
    image->m_cs = ColorSpace::CreateDeviceGray();
    image->m_cs_type = ColorSpace::e_device_gray;
    image->m_width = 1;
    image->m_height = 1;
    image->m_bits = 8;
    image->m_cs_components = 1;
    image->m_device_channels = device_channels;
    image->m_output_components = 1;
    image->m_flags = e_gray | e_render_only;
    image->mp_pixels = kBlack;
    return std::make_unique<CachedImageHolder>(std::move(image));
}

void CachedImage::ResetSource() {
    if (mp_source == nullptr || (m_flags & e_render_only)) return;
    mp_second_data = std::shared_ptr<Filters::Filter>(ReadSamples(Image(mp_source)));
}

std::unique_ptr<Filters::Filter> CachedImage::ReadSamples(const ImageBase& image) const {
    // Masks read one component a pixel, also from JPEG 2000 data that
    // carries more.
    if (IsMaskLike()) return mp_source != nullptr ? Image(mp_source).GetMaskData() : image.GetImageData();
    return UndoMatte(image, image.GetImageData());
}

void CachedImage::ReleaseData() {
    m_flags |= e_render_only;
    mp_data.reset();
    mp_second_data.reset();
    m_cs = ColorSpace();
}

void CachedImage::ReleaseStreams() {
    m_flags |= e_render_only;
    mp_data.reset();
    mp_second_data.reset();
}

bool CachedImage::ReadAllSamples() const {
    if (!mp_data || mp_second_data || (m_flags & e_render_only)) return false;
    return mp_data->Count() == Common::CheckedMul<uint64_t>(GetSampleRowBytes(), m_height);
}

uint64_t CachedImage::GetSampleRowBytes() const {
    const uint64_t components = static_cast<uint64_t>(std::max(1, m_cs_components));
    return (Common::CheckedMul<uint64_t>(m_width, static_cast<uint64_t>(m_bits), components) + 7) / 8;
}

void CachedImage::AllocatePixelBuffer(uint64_t bytes) {
    m_own_pixels.Resize(Common::CheckedCast<uint32_t>(bytes));
    mp_pixels = m_own_pixels.Data();
    // The draw that fills the buffer writes every pixel (row padding stays
    // unwritten and is never read): huge pages spare most of the page faults
    // of that first touch.
    Platform::AdviseHugePages(mp_pixels, static_cast<size_t>(bytes));
}

} // namespace PDF
} // namespace vqz
