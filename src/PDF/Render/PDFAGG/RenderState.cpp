#include "PDF/Render/PDFAGG/RenderState.h"

#include "Common/CheckedMath.h"
#include "Common/ColorValue.h"
#include "Common/Exception.h"
#include "PDF/Render/PDFAGG/Mul8.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>

namespace vqz {
namespace PDF {

namespace {

// floor(v * 255 + 0.5) kept within a byte (NaN gives 0).
uint8_t ToByte(double v)
{
    const double r = std::floor(v * 255.0 + 0.5);
    if (!(r > 0.0))
        return 0;
    return r >= 255.0 ? 255 : static_cast<uint8_t>(r);
}

// trunc(v * 255) kept within a byte: the ink amount of a spot colorant.
uint8_t ToInkByte(double v)
{
    const double r = v * 255.0;
    if (!(r > 0.0))
        return 0;
    return r >= 255.0 ? 255 : static_cast<uint8_t>(r);
}

bool IsSpotFamily(ColorSpace::Type t)
{
    return t == ColorSpace::e_separation || t == ColorSpace::e_device_n;
}

// Scales a colour record of n colorants and its alpha at index n by the
// factor f into `out`; false (and nothing written) when the alpha comes to 0.
bool ScaleRecord(const uint8_t* rec, int n, uint32_t f, uint8_t* out)
{
    const uint32_t a = Mul8(rec[n], f);
    if (a == 0)
        return false;
    for (int i = 0; i < n; ++i)
        out[i] = static_cast<uint8_t>(Mul8(rec[i], f));
    out[n] = static_cast<uint8_t>(a);
    return true;
}

// Completes a colour record of n colorants with its alpha at index n: the
// colorants premultiplied by it (intensities when additive, ink amounts
// otherwise), or all zero for a colour of space None, which paints nothing.
void SetRecordAlpha(uint8_t* rec, int n, bool none, double alpha, bool additive)
{
    if (none) {
        for (int i = 0; i <= n; ++i)
            rec[i] = 0;
    } else if (alpha != 1.0) {
        rec[n] = ToByte(alpha);
        RenderState::Premultiply(rec, n, additive);
    } else {
        rec[n] = 255;
    }
}

// The space itself, or the base of an Indexed space (empty when none).
ColorSpace Unindexed(const ColorSpace& cs)
{
    if (cs && cs.GetType() == ColorSpace::e_indexed)
        return cs.GetBaseColorSpace();
    return cs;
}

const char* const kProcessNames[4] = {"Cyan", "Magenta", "Yellow", "Black"};

// The palette index of an Indexed colour value, kept within 0..255.
uint8_t IndexOf(double value)
{
    const double v = std::floor(value + 0.5);
    return static_cast<uint8_t>(std::clamp(std::isfinite(v) ? v : 0.0, 0.0, 255.0));
}

// The colour space's own name for its colorant.
std::string ColorantNameOf(const ColorSpace& cs, int index)
{
    return cs.GetColorantName(index);
}

} // namespace

RenderState::RenderState()
{
    Init();
}

RenderState::RenderState(agg::rendering_buffer* target) : mp_target(target)
{
    Init();
}

RenderState::RenderState(const RenderState& other)
    : mp_plates(other.mp_plates), m_fill_tint(other.m_fill_tint), m_fill_type(other.m_fill_type),
      m_fill_used(other.m_fill_used), m_fill_colorant_plate(other.m_fill_colorant_plate),
      m_fill_none(other.m_fill_none), m_fill_all(other.m_fill_all), m_skip(other.m_skip),
      m_plate_mode(other.m_plate_mode), m_colorant_name(other.m_colorant_name), mp_target(other.mp_target),
      m_blend(other.m_blend), m_components(other.m_components), m_alpha_index(other.m_alpha_index),
      m_blend_code(other.m_blend_code), m_const_alpha(other.m_const_alpha), m_saved(other.m_saved),
      m_fast_path(other.m_fast_path),
      m_fast_normal(other.m_fast_normal), m_overprint_sim(other.m_overprint_sim), m_overprint(other.m_overprint),
      m_opm(other.m_opm), m_class(other.m_class), m_spot_count(other.m_spot_count),
      m_softmask_rendering(other.m_softmask_rendering),
      m_mask_group_colors(other.m_mask_group_colors), mp_mask(other.mp_mask), m_mask_x(other.m_mask_x),
      m_mask_y(other.m_mask_y), m_mask_w(other.m_mask_w), m_mask_stride(other.m_mask_stride),
      m_mask_h(other.m_mask_h), m_mask_outside(other.m_mask_outside), m_shape_flag(other.m_shape_flag),
      mp_knockout(other.mp_knockout), mp_group_alpha(other.mp_group_alpha),
      m_contained_alpha(other.m_contained_alpha), mp_shape(other.mp_shape), mp_child_shape(other.mp_child_shape),
      m_child_x(other.m_child_x), m_child_y(other.m_child_y), m_child_w(other.m_child_w),
      m_child_h(other.m_child_h), m_flat(other.m_flat), m_element(other.m_element),
      m_first_write(other.m_first_write), m_overprint_kind(other.m_overprint_kind)
{
    // The plates the original owns stay with it: the copy draws on them.
    if (other.mp_plates == &other.m_own_plates)
        mp_plates = const_cast<PlateList*>(&other.m_own_plates);
    std::memset(m_scratch_color, 0, sizeof(m_scratch_color));
    std::memset(m_scratch_pixel, 0, sizeof(m_scratch_pixel));
    std::memset(m_scratch_src, 0, sizeof(m_scratch_src));
}

RenderState::~RenderState() = default;

void RenderState::Init()
{
    m_saved.reserve(10);
    m_blend = ChooseBlendFunction(m_blend_code, m_alpha_index);
    m_colorant_name = ColorantNameOf;
    std::memset(m_scratch_color, 0, sizeof(m_scratch_color));
    std::memset(m_scratch_pixel, 0, sizeof(m_scratch_pixel));
    std::memset(m_scratch_src, 0, sizeof(m_scratch_src));
}

void RenderState::ResetForRender()
{
    mp_mask = nullptr;
    m_mask_x = m_mask_y = m_mask_w = m_mask_h = 0;
    m_mask_stride = 0;
    m_mask_outside = 0;
    mp_knockout = nullptr;
    mp_group_alpha = nullptr;
    mp_shape = nullptr;
    mp_child_shape = nullptr;
    m_child_x = m_child_y = m_child_w = m_child_h = 0;
    m_flat = Flattening();
    m_own_plates.clear();
    mp_plates = &m_own_plates;
    m_fill_tint.clear();
    m_fill_type.clear();
    m_fill_used.clear();
    m_fill_colorant_plate.clear();
    m_fill_none.clear();
    m_fill_all.clear();
    m_skip = true;
    m_plate_mode = -1;
    m_const_alpha = 255;
    m_contained_alpha = true;
    m_shape_flag = false;
    m_overprint = false;
    m_opm = 0;
    m_class = e_class_rgb;
    m_spot_count = -1;
    m_element = -1;
    mp_last_pixel = nullptr;
    m_fast_path = false;
    SetBlendCode(m_blend_code);
}

void RenderState::SetTarget(agg::rendering_buffer* target, int components)
{
    VQZ_CHECK(components >= 2 && components <= kDeviceColorSize, "Unsupported pixel size: %d bytes", components);
    mp_target = target;
    m_components = components;
    m_alpha_index = components - 1;
    mp_last_pixel = nullptr;
    SetBlendCode(m_blend_code);
}

void RenderState::SetBlendCode(uint8_t code)
{
    m_blend_code = code;
    m_blend = m_flat.id_map != nullptr ? BlendNothing : ChooseBlendFunction(code, m_alpha_index);
}

void RenderState::SetBlendMode(uint32_t blend_mode)
{
    uint8_t code = 0;
    if (BlendCodeFromMode(blend_mode, code))
        SetBlendCode(code);
}

// ---- colours -------------------------------------------------------------------

int RenderState::GetSpotComponentCount(const ColorSpace& cs) const
{
    if (!m_overprint_sim || m_softmask_rendering || mp_knockout != nullptr || !cs)
        return 0;
    const ColorSpace s = Unindexed(cs);
    if (!s)
        return 0;
    const ColorSpace::Type t = s.GetType();
    if (!IsSpotFamily(t))
        return 0;
    const int n = t == ColorSpace::e_separation ? 1 : s.GetComponentNum();
    if (m_components == 4)
        return s.GetCmykChannelMap() == nullptr ? n : 0;
    if (m_components == 5)
        return n;
    return 0;
}

int32_t RenderState::ClassifyColorSpace(const ColorSpace& cs, int paint_kind) const
{
    if (m_components == 4)
        return e_class_rgb;
    if (m_components != 5)
        return e_class_gray;
    if (!cs)
        return e_class_cmyk;
    ColorSpace::Type t = cs.GetType();
    if (t == ColorSpace::e_indexed) {
        const ColorSpace base = cs.GetBaseColorSpace();
        if (base)
            t = base.GetType();
    }
    return (t == ColorSpace::e_device_cmyk && paint_kind > 2) ? e_class_cmyk_opm : e_class_cmyk;
}

void RenderState::Premultiply(uint8_t* rec, int n, bool additive)
{
    const uint32_t a = rec[n];
    if (a == 255)
        return;
    for (int i = 0; i < n; ++i) {
        if (a == 0)
            rec[i] = 0;
        else if (additive)
            rec[i] = static_cast<uint8_t>(Mul8(rec[i], a));
        else
            rec[i] = static_cast<uint8_t>(255 - Mul8(255u - rec[i], a));
    }
}

int RenderState::GetBaseColor(const ColorSpace& cs_in, const ColorValue& value_in, ColorValue& scratch,
                              DeviceColor& out, double alpha, bool classify, int paint_kind,
                              const double* spot_values, int spot_count)
{
    VQZ_CHECK(static_cast<bool>(cs_in), "NULL ColorSpace");
    // Handles lock on copy and release (even empty ones): the space is only
    // copied for an Indexed one.
    std::optional<ColorSpace> base_cs;
    const ColorSpace* cs_ptr = &cs_in;
    ColorValue base_value;
    const ColorValue* value = &value_in;
    if (cs_in.GetType() == ColorSpace::e_indexed) {
        cs_in.GetBaseColor(IndexOf(value_in[0]), base_value);
        base_cs.emplace(cs_in.GetBaseColorSpace());
        VQZ_CHECK(static_cast<bool>(*base_cs), "NULL ColorSpace");
        cs_ptr = &*base_cs;
        value = &base_value;
    }
    const ColorSpace& cs = *cs_ptr;
    const ColorSpace::Type type = cs.GetType();
    const bool none = IsSpotFamily(type) && cs.IsNone();

    const int spots = GetSpotComponentCount(cs);
    if (spots < 1) {
        const int ai = m_alpha_index;
        int32_t cls;
        if (ai == 1) {
            cls = e_class_gray;
            cs.Convert2Gray(*value, scratch);
            out[0] = ToByte(scratch[0]);
        } else if (ai == 3) {
            cls = e_class_rgb;
            if (!ConvertForMaskGroup(m_mask_group_colors, cs, *value, 3, scratch))
                cs.Convert2RGB(*value, scratch);
            out[0] = ToByte(scratch[2]);
            out[1] = ToByte(scratch[1]);
            out[2] = ToByte(scratch[0]);
        } else if (ai == 4) {
            if (type == ColorSpace::e_device_cmyk && m_mask_group_colors != MaskGroupColors::e_gray) {
                cls = e_class_cmyk_opm;
                for (int i = 0; i < 4; ++i)
                    out[i] = static_cast<uint8_t>(255 - ToByte((*value)[i]));
            } else {
                cls = e_class_cmyk;
                if (!ConvertForMaskGroup(m_mask_group_colors, cs, *value, 4, scratch))
                    cs.Convert2CMYK(*value, scratch);
                for (int i = 0; i < 4; ++i)
                    out[i] = static_cast<uint8_t>(255 - ToByte(scratch[i]));
            }
        } else {
            VQZ_THROW("Colour conversion to %d output channels is not supported yet", ai);
        }
        SetRecordAlpha(out.Data(), ai, none, alpha, true);
        m_class = classify ? ClassifyColorSpace(cs, paint_kind) : cls;
        return 0;
    }

    // A colour that paints spot plates: one ink byte per colorant.
    int n = 0;
    int have = 0;  // values the colour holds; the rest read as 0
    const double* values = nullptr;
    if (spot_values != nullptr && spot_count > 0) {
        n = have = spot_count;
        values = spot_values;
    } else {
        n = type == ColorSpace::e_separation ? 1 : cs.GetComponentNum();
        have = value->GetCount();
        values = value->Data();
    }
    // The record holds at most 32 colorants; a DeviceN space with more cannot
    // be rendered on plates (and must not overrun the record).
    VQZ_CHECK(n >= 1 && n <= kMaxColorants, "A colour with %d colorants exceeds the renderer's limit of %d", n,
              kMaxColorants);
    for (int i = 0; i < n; ++i)
        out[i] = ToInkByte(i < have ? values[i] : 0.0);
    SetRecordAlpha(out.Data(), n, none, alpha, false);
    m_class = e_class_spot;
    m_spot_count = n;
    return n;
}

// ---- plates --------------------------------------------------------------------

void RenderState::EnsureFillVectors()
{
    const size_t n = mp_plates->size();
    if (m_fill_tint.size() == n)
        return;
    m_fill_tint.resize(n, nullptr);
    m_fill_type.resize(n, -1);
    m_fill_used.resize(n, 0);
    m_fill_none.resize(n, 0);
    m_fill_all.resize(n, 0);
    for (size_t i = 0; i < n; ++i) {
        PlateRecord& pl = *(*mp_plates)[i];
        m_fill_tint[i] = pl.tint.empty() ? nullptr : pl.tint.data();
        m_fill_type[i] = pl.type;
        m_fill_none[i] = pl.is_none;
        m_fill_all[i] = pl.is_all;
    }
}

size_t RenderState::AddPlate(std::unique_ptr<PlateRecord> plate)
{
    mp_plates->push_back(std::move(plate));
    m_fill_tint.clear();  // re-derived from the list
    EnsureFillVectors();
    return mp_plates->size() - 1;
}

void RenderState::RecordPlate(size_t index, int colorant)
{
    EnsureFillVectors();
    m_fill_used[index] = 1;
    if (colorant >= 0) {
        if (m_fill_colorant_plate.size() <= static_cast<size_t>(colorant))
            m_fill_colorant_plate.resize(static_cast<size_t>(colorant) + 1, -1);
        m_fill_colorant_plate[static_cast<size_t>(colorant)] = static_cast<int32_t>(index);
    }
}

size_t RenderState::FindProcessPlate(int type, const ColorSpace& cs, int colorant)
{
    VQZ_CHECK(type >= 0 && type <= 3, "Bad process plate type %d", type);
    for (size_t i = 0; i < mp_plates->size(); ++i) {
        if ((*mp_plates)[i]->type == type) {
            RecordPlate(i, colorant);
            return i;
        }
    }
    auto pl = std::make_unique<PlateRecord>();
    pl->type = type;
    pl->component = m_components == 5 ? -1 : colorant;
    pl->space = cs;
    pl->name = kProcessNames[type];
    if (m_components != 5 && mp_target != nullptr) {
        pl->width = static_cast<int32_t>(mp_target->width());
        pl->height = static_cast<int32_t>(mp_target->height());
        pl->tint.assign(Common::CheckedMul(static_cast<size_t>(pl->width), static_cast<size_t>(pl->height)), 0);
    }
    const size_t index = AddPlate(std::move(pl));
    RecordPlate(index, colorant);
    return index;
}

size_t RenderState::FindSpotPlate(const std::string& name, const ColorSpace& cs, int colorant)
{
    for (size_t i = 0; i < mp_plates->size(); ++i) {
        if ((*mp_plates)[i]->type == -1 && (*mp_plates)[i]->name == name) {
            RecordPlate(i, colorant);
            return i;
        }
    }
    auto pl = std::make_unique<PlateRecord>();
    pl->type = -1;
    pl->component = colorant;
    pl->space = cs;
    pl->name = name;
    pl->is_none = name == "None";
    pl->is_all = name == "All";
    if (mp_target != nullptr) {
        pl->width = static_cast<int32_t>(mp_target->width());
        pl->height = static_cast<int32_t>(mp_target->height());
        pl->tint.assign(Common::CheckedMul(static_cast<size_t>(pl->width), static_cast<size_t>(pl->height)), 0);
    }
    const size_t index = AddPlate(std::move(pl));
    RecordPlate(index, colorant);
    return index;
}

void RenderState::SetColorantNameSource(ColorantNameFn fn)
{
    m_colorant_name = fn != nullptr ? fn : ColorantNameOf;
}

int RenderState::MapColorToPlates(const ColorSpace& cs_in, const ColorValue* values, std::vector<double>& out)
{
    const ColorSpace cs = Unindexed(cs_in);
    // The tints of an indexed colour are those of its base colour.
    ColorValue base_value;
    if (values != nullptr && cs && cs.GetImpl() != cs_in.GetImpl()) {
        cs_in.GetBaseColor(IndexOf((*values)[0]), base_value);
        values = &base_value;
    }
    out.clear();
    if (!cs || !IsSpotFamily(cs.GetType()))
        return 0;
    const int n = cs.GetType() == ColorSpace::e_separation ? 1 : cs.GetComponentNum();
    VQZ_CHECK(n >= 1 && n <= kMaxColorants, "A colour with %d colorants exceeds the renderer's limit of %d", n,
              kMaxColorants);
    // Colorant i -> process channel 0..3, or negative for a spot colorant.
    const int32_t* channel_map = cs.GetChannelCmykMap();
    m_fill_colorant_plate.assign(static_cast<size_t>(n), -1);
    m_skip = true;
    for (int i = 0; i < n; ++i) {
        const std::string name = m_colorant_name(cs, i);
        if (name == "None")
            continue;  // selects nothing
        m_skip = false;
        size_t index;
        if (channel_map != nullptr && channel_map[i] >= 0 && channel_map[i] <= 3)
            index = FindProcessPlate(channel_map[i], cs, i);
        else
            index = FindSpotPlate(name, cs, i);
        (void)index;
        // A colour set with fewer operands than colorants reads 0 for the rest.
        if (values != nullptr)
            out.push_back(i < values->GetCount() ? (*values)[static_cast<size_t>(i)] : 0.0);
    }
    return static_cast<int>(out.size());
}

bool RenderState::PreparePlateTables(int mode)
{
    bool any = false;
    ColorValue v, conv;
    for (auto& plp : *mp_plates) {
        PlateRecord& pl = *plp;
        if (!pl.HasBuffer() || pl.component < 0 || !pl.space)
            continue;
        const int n = pl.space.GetType() == ColorSpace::e_separation ? 1 : pl.space.GetComponentNum();
        v.Resize(n);
        for (int i = 0; i < n; ++i)
            v[static_cast<size_t>(i)] = i == pl.component ? 1.0 : 0.0;
        if (mode == 3) {
            pl.space.Convert2RGB(v, conv);
            for (int i = 0; i < 3; ++i)
                pl.full_color[i] = ToByte(conv[static_cast<size_t>(i)]);
        } else {
            pl.space.Convert2CMYK(v, conv);
            for (int i = 0; i < 4; ++i)
                pl.full_color[i] = ToByte(conv[static_cast<size_t>(i)]);
        }
        pl.display_mode = mode;
        any = true;
    }
    m_plate_mode = mode;
    return any;
}

bool RenderState::ComposePlatesPixel(uint8_t* out, size_t index, uint8_t alpha)
{
    const int mode = m_plate_mode;
    const int nc = mode == 4 ? 4 : 3;
    for (int k = 0; k < nc; ++k)
        out[k] = mode == 4 ? 0 : 255;
    bool contributed = false;
    for (auto& plp : *mp_plates) {
        const PlateRecord& pl = *plp;
        if (pl.is_none || !pl.HasBuffer() || pl.display_mode != mode || index >= pl.tint.size())
            continue;
        int t = pl.tint[index];
        if (t == 0)
            continue;
        if (alpha < 255) {
            t = alpha == 0 ? 0 : 255 - (255 - t) * 255 / alpha;
            if (t <= 0)
                continue;
        }
        for (int k = 0; k < nc; ++k) {
            if (mode == 3) {
                const uint32_t d = 255 - Mul8(255u - pl.full_color[k], static_cast<uint32_t>(t));
                out[k] = static_cast<uint8_t>(Mul8(out[k], d));
            } else {
                const uint32_t d = Mul8(pl.full_color[k], static_cast<uint32_t>(t));
                out[k] = static_cast<uint8_t>(std::min<uint32_t>(255, out[k] + d));
            }
        }
        contributed = true;
    }
    if (contributed && alpha < 255)
        for (int k = 0; k < nc; ++k)
            out[k] = static_cast<uint8_t>(255 - Mul8(alpha, 255u - out[k]));
    return contributed;
}

void RenderState::ComposePlates(agg::rendering_buffer& buf)
{
    const bool cmyk = m_components == 5;
    if (mp_plates->empty() || !PreparePlateTables(cmyk ? 4 : 3))
        return;
    const unsigned w = buf.width(), h = buf.height();
    uint8_t c[4];
    for (unsigned y = 0; y < h; ++y) {
        uint8_t* px = buf.row_ptr(static_cast<int>(y));
        for (unsigned x = 0; x < w; ++x, px += m_components) {
            const uint8_t a = px[m_alpha_index];
            if (!ComposePlatesPixel(c, static_cast<size_t>(y) * w + x, a))
                continue;
            if (cmyk) {  // ink adds: the stored complements go down
                for (int k = 0; k < 4; ++k)
                    px[k] = static_cast<uint8_t>(px[k] > c[k] ? px[k] - c[k] : 0);
            } else {  // blue, green, red times the plates' red, green, blue
                px[0] = static_cast<uint8_t>(Mul8(px[0], c[2]));
                px[1] = static_cast<uint8_t>(Mul8(px[1], c[1]));
                px[2] = static_cast<uint8_t>(Mul8(px[2], c[0]));
            }
        }
    }
}

void RenderState::ResizePlates(int32_t width, int32_t height)
{
    VQZ_CHECK(width >= 0 && height >= 0, "Bad plate size %d x %d", width, height);
    for (auto& plp : *mp_plates) {
        PlateRecord& pl = *plp;
        if (!pl.HasBuffer() || (pl.width == width && pl.height == height))
            continue;
        std::vector<uint8_t> tint(Common::CheckedMul(static_cast<size_t>(width), static_cast<size_t>(height)), 0);
        const int32_t w = std::min(width, pl.width), h = std::min(height, pl.height);
        for (int32_t y = 0; y < h; ++y)
            std::memcpy(tint.data() + static_cast<size_t>(y) * width, pl.tint.data() + static_cast<size_t>(y) * pl.width,
                        static_cast<size_t>(w));
        pl.tint.swap(tint);
        pl.width = width;
        pl.height = height;
    }
    m_fill_tint.clear();
}

// ---- mask and layers ---------------------------------------------------------------

void RenderState::SetMask(const uint8_t* data, int32_t x_off, int32_t y_off, int32_t width, int64_t stride,
                          int32_t height, uint8_t outside)
{
    mp_mask = data;
    m_mask_x = x_off;
    m_mask_y = y_off;
    m_mask_w = data != nullptr ? width : 0;
    m_mask_stride = stride;
    m_mask_h = data != nullptr ? height : 0;
    m_mask_outside = outside;
}

void RenderState::SetChildShapeLayer(const uint8_t* s, int32_t x_off, int32_t y_off, int32_t w, int32_t h)
{
    mp_child_shape = s;
    m_child_x = x_off;
    m_child_y = y_off;
    m_child_w = w;
    m_child_h = h;
}

void RenderState::SetFlattening(const Flattening& f)
{
    m_flat = f;
    SetBlendCode(m_blend_code);
}

void RenderState::SetIdMap(int32_t* id_map)
{
    m_flat.id_map = id_map;
    SetBlendCode(m_blend_code);
}

void RenderState::PixelPosition(const uint8_t* pixel, int32_t& col, int32_t& row)
{
    if (mp_target == nullptr || mp_target->stride_abs() == 0) {
        col = row = 0;
        return;
    }
    const int32_t width = static_cast<int32_t>(mp_target->width());
    if (mp_last_pixel != nullptr) {
        if (pixel == mp_last_pixel) {
            col = m_last_col;
            row = m_last_row;
            return;
        }
        if (pixel > mp_last_pixel) {
            const ptrdiff_t d = pixel - mp_last_pixel;
            if (d % m_components == 0) {
                const ptrdiff_t c = m_last_col + d / m_components;
                if (c < width) {
                    mp_last_pixel = pixel;
                    m_last_col = static_cast<int32_t>(c);
                    col = m_last_col;
                    row = m_last_row;
                    return;
                }
            }
        }
    }
    // Buffers are laid out top-down with a positive stride.
    const ptrdiff_t off = pixel - mp_target->row_ptr(0);
    const ptrdiff_t stride = mp_target->stride_abs();
    row = static_cast<int32_t>(off / stride);
    col = static_cast<int32_t>((off % stride) / m_components);
    mp_last_pixel = pixel;
    m_last_col = col;
    m_last_row = row;
}

size_t RenderState::PixelIndex(const uint8_t* pixel)
{
    int32_t col = 0, row = 0;
    PixelPosition(pixel, col, row);
    return static_cast<size_t>(row) * mp_target->width() + static_cast<size_t>(col);
}

uint8_t RenderState::MaskValueAt(const uint8_t* pixel)
{
    if (m_mask_w <= 0 || m_mask_h <= 0 || mp_mask == nullptr)
        return m_mask_outside;
    int32_t col = 0, row = 0;
    PixelPosition(pixel, col, row);
    const int64_t x = static_cast<int64_t>(col) + m_mask_x;
    const int64_t y = static_cast<int64_t>(row) + m_mask_y;
    if (x < 0 || y < 0 || x >= m_mask_w || y >= m_mask_h)
        return m_mask_outside;
    return mp_mask[y * m_mask_stride + x];
}

// ---- stack ------------------------------------------------------------------------------

void RenderState::Push()
{
    m_saved.push_back(SavedState{static_cast<uint8_t>(m_alpha_index), static_cast<uint8_t>(m_components),
                                 m_const_alpha, m_mask_outside, m_contained_alpha, m_shape_flag,
                                 m_softmask_rendering, mp_knockout, mp_group_alpha, mp_shape, mp_mask,
                                 m_flat.id_map, m_flat.pixel_bytes, mp_plates, m_mask_x, m_mask_y, m_mask_w,
                                 m_mask_h, m_mask_stride});
    mp_last_pixel = nullptr;
}

void RenderState::Pop()
{
    VQZ_CHECK(!m_saved.empty(), "RenderState::Pop without a matching Push");
    const SavedState saved = m_saved.back();
    m_saved.pop_back();
    mp_plates = saved.plates;
    m_mask_x = saved.mask_x;
    m_mask_y = saved.mask_y;
    m_mask_w = saved.mask_width;
    m_mask_h = saved.mask_height;
    m_mask_stride = saved.mask_stride;
    m_flat.pixel_bytes = saved.pixel_bytes;
    m_flat.id_map = saved.id_map;
    mp_mask = saved.mask;
    mp_shape = saved.shape;
    mp_group_alpha = saved.group_alpha;
    mp_knockout = saved.knockout;
    m_mask_outside = saved.mask_outside;
    m_softmask_rendering = saved.softmask_rendering;
    m_shape_flag = saved.shape_flag;
    m_contained_alpha = saved.contained_alpha;
    m_const_alpha = saved.const_alpha;
    m_components = saved.components;
    m_alpha_index = saved.alpha_index;
    mp_last_pixel = nullptr;
    m_fill_tint.clear();
    SetBlendCode(m_blend_code);
}

// ---- fills ----------------------------------------------------------------------------

void RenderState::FinishFill()
{
    m_overprint = false;
    m_opm = 0;
    m_class = e_class_rgb;
    m_spot_count = -1;
    m_fill_tint.clear();
    m_fill_type.clear();
    m_fill_used.clear();
    m_fill_colorant_plate.clear();
    m_fill_none.clear();
    // The All flags stay.
    m_skip = true;
    m_fast_path = false;
    m_fast_normal = false;
}

bool RenderState::UsesSourceOverForSpots() const
{
    switch (m_blend_code) {
    case 1:
    case 3:
    case e_blend_difference:
    case e_blend_exclusion:
    case e_blend_luminosity:
    case e_blend_hue:
    case e_blend_saturation:
    case e_blend_color:
        return true;
    default:
        return IsNormalBlendFunction34(m_blend);
    }
}

void RenderState::UpdateFastPath(bool requested)
{
    m_fast_path = requested && m_flat.id_map == nullptr && !m_overprint && m_class != e_class_spot &&
                  mp_plates->empty() && mp_mask == nullptr && mp_knockout == nullptr && mp_group_alpha == nullptr &&
                  mp_shape == nullptr && !m_shape_flag && (m_contained_alpha || m_const_alpha == 255) &&
                  IsNormalBlendFunction(m_blend);
    m_fast_normal = m_fast_path && m_components == 4 && m_alpha_index == 3 && IsNormalBlendFunction34(m_blend);
}

uint32_t RenderState::PairBlend(uint32_t dv, uint32_t da, uint32_t sv, uint32_t sa) const
{
    if (m_blend == nullptr)
        return dv;
    uint8_t px[2] = {static_cast<uint8_t>(dv), static_cast<uint8_t>(da)};
    const uint8_t sp[2] = {static_cast<uint8_t>(sv), static_cast<uint8_t>(sa)};
    m_blend(px, sp, 1);
    return px[0];
}

void RenderState::ReduceSpotPlates(size_t p, uint32_t alpha)
{
    for (auto& pl : *mp_plates) {
        if (pl->type != -1 || p >= pl->tint.size())
            continue;
        uint8_t& t = pl->tint[p];
        t = alpha == 255 ? 0 : static_cast<uint8_t>(t - Mul8(alpha, t));
    }
}

void RenderState::CompositeSpan(uint8_t* dst, const uint8_t* src, uint8_t cover_in)
{
    const bool spot = m_class == e_class_spot;
    const int sai = spot ? m_spot_count : m_alpha_index;
    if (cover_in == 0 || sai < 0 || sai > kMaxColorants || (spot && m_skip))
        return;
    // A transparent source paints nothing, except in a knockout group where
    // the element's opacity is 0: its shape still knocks out what earlier
    // elements left, and the group's initial backdrop shows there.
    if (src[sai] == 0 && (mp_knockout == nullptr || m_const_alpha != 0))
        return;

    const bool need_index = mp_shape != nullptr || mp_group_alpha != nullptr || m_flat.id_map != nullptr ||
                            !mp_plates->empty() || mp_child_shape != nullptr;
    const size_t p = need_index ? PixelIndex(dst) : 0;
    const uint32_t m = mp_mask != nullptr ? MaskValueAt(dst) : 255;

    uint32_t cover = cover_in;
    if (m_shape_flag) {
        if (m < 255)
            cover = Mul8(cover, m);
        if (m_const_alpha < 255)
            cover = Mul8(cover, m_const_alpha);
    }

    const uint8_t* s = src;
    if (spot) {
        for (int i = 0; i < sai; ++i)
            m_scratch_color[i] = static_cast<uint8_t>(255 - src[i]);
        m_scratch_color[sai] = src[sai];
        s = m_scratch_color;
    }
    if (mp_knockout != nullptr)
        CompositeKnockout(dst, s, cover, m, p);
    else
        CompositeNormal(dst, s, cover, m, p);
}

uint32_t RenderState::AlphaFactor(uint32_t cover, uint32_t m) const
{
    uint32_t f = cover;
    if (m < 255)
        f = Mul8(f, m);
    if (!m_contained_alpha && m_const_alpha < 255)
        f = Mul8(f, m_const_alpha);
    return f;
}

void RenderState::CompositeNormal(uint8_t* dst, const uint8_t* s, uint32_t cover, uint32_t m, size_t p)
{
    const int ai = m_alpha_index;
    const bool spot = m_class == e_class_spot;
    const int sai = spot ? m_spot_count : ai;

    // N1: the shape layer.
    if (mp_shape != nullptr) {
        uint8_t& sh = mp_shape[p];
        if (sh != 255)
            sh = cover == 255 ? 255 : static_cast<uint8_t>(std::min<uint32_t>(255, Union8(sh, cover)));
    }
    // N2: the alpha factor.
    const uint32_t f = AlphaFactor(cover, m);
    if (f == 0)
        return;
    // N3.
    if (f < 255) {
        if (!ScaleRecord(s, sai, f, m_scratch_src))
            return;
        s = m_scratch_src;
    }
    const uint32_t sa = s[sai];
    // N4: the group-alpha layer.
    if (mp_group_alpha != nullptr) {
        uint8_t& g = mp_group_alpha[p];
        g = g == 0 ? static_cast<uint8_t>(sa) : static_cast<uint8_t>(std::min<uint32_t>(255, Union8(g, sa)));
    }
    const uint32_t da = dst[ai];
    const bool plates_reduce = !mp_plates->empty() && m_blend_code == e_blend_src_over;
    if (da == 0) {
        // N5: first write.
        if (spot || m_overprint) {
            CompositeFirstWrite(dst, s, p);
        } else {
            std::memcpy(dst, s, static_cast<size_t>(ai == 3 ? 4 : m_components));
            if (plates_reduce)
                ReduceSpotPlates(p, sa);
        }
        if (m_flat.id_map != nullptr) {
            m_first_write = true;
            m_overprint_kind = false;
        }
    } else {
        // N6.
        if (m_flat.id_map != nullptr)
            m_first_write = m_overprint_kind = false;
        if (m_blend == nullptr)
            return;
        if (spot || m_overprint) {
            CompositeOverprint(dst, s, p);
            if (m_flat.id_map != nullptr && (m_class == e_class_spot || m_class == e_class_cmyk_opm))
                m_overprint_kind = true;
        } else {
            m_blend(dst, s, ai);
            dst[ai] = static_cast<uint8_t>(Union8(sa, da));
            if (plates_reduce)
                ReduceSpotPlates(p, sa);
        }
    }
    if (m_flat.id_map != nullptr)
        FlatteningBookkeeping(dst, sa, f, m, p);
}

void RenderState::CompositeKnockout(uint8_t* dst, const uint8_t* s, uint32_t cover, uint32_t m, size_t p)
{
    const int ai = m_alpha_index;
    uint32_t c;
    uint32_t f_book;
    bool ended_in_k1 = false;
    if (mp_child_shape != nullptr && m_child_w > 0 && m_child_h > 0) {
        // K1.
        int32_t col = 0, row = 0;
        PixelPosition(dst, col, row);
        const int64_t cx = std::clamp<int64_t>(static_cast<int64_t>(col) + m_child_x, 0, m_child_w - 1);
        const int64_t cy = std::clamp<int64_t>(static_cast<int64_t>(row) + m_child_y, 0, m_child_h - 1);
        const uint32_t u = mp_child_shape[cy * m_child_w + cx];
        if (u == 0)
            return;
        c = u;
        if (m_shape_flag) {
            if (m < 255)
                c = Mul8(c, m);
            if (m_const_alpha < 255)
                c = Mul8(c, m_const_alpha);
        }
        if (c == 0)
            return;
        if (u < 255) {
            for (int i = 0; i <= ai; ++i)
                m_scratch_src[i] = static_cast<uint8_t>(std::min<uint32_t>(255, s[i] * 255u / u));
            s = m_scratch_src;
        }
        ended_in_k1 = true;
    } else {
        // K2. No coverage changes nothing (and with the shape flag a
        // constant alpha of 0 has made it 0 before it would divide below).
        c = cover;
        if (c == 0)
            return;
        if (m_const_alpha < 255) {
            if (m_shape_flag && m_contained_alpha) {
                for (int i = 0; i <= ai; ++i)
                    m_scratch_src[i] = static_cast<uint8_t>(std::min<uint32_t>(255, s[i] * 255u / m_const_alpha));
                s = m_scratch_src;
            } else if (!m_shape_flag && !m_contained_alpha) {
                for (int i = 0; i <= ai; ++i)
                    m_scratch_src[i] = static_cast<uint8_t>(Mul8(s[i], m_const_alpha));
                s = m_scratch_src;
            }
        }
    }
    // K3. A source that the mask or the opacity makes transparent still
    // knocks out with its shape: it becomes a clear record.
    const uint32_t f = AlphaFactor(255, m);
    if (f < 255) {
        if (!ScaleRecord(s, ai, f, m_scratch_color))
            std::memset(m_scratch_color, 0, static_cast<size_t>(ai) + 1);
        s = m_scratch_color;
    }
    f_book = ended_in_k1 ? c : f;
    const uint32_t sa = s[ai];
    const uint32_t da = dst[ai];
    // K4.
    uint8_t* sp = m_scratch_pixel;
    if (da == 0) {
        std::memcpy(sp, s, static_cast<size_t>(m_components));
    } else if (sa == 0) {
        // Nothing to blend: the backdrop as it is, with the source's alpha.
        std::memcpy(sp, dst, static_cast<size_t>(m_components));
        sp[ai] = 0;
    } else {
        if (m_blend == nullptr)
            return;
        std::memcpy(sp, dst, static_cast<size_t>(m_components));
        m_blend(sp, s, ai);
        sp[ai] = static_cast<uint8_t>(sa);
    }
    // K5: into the knockout buffer at the destination's offset.
    uint8_t* ko = mp_knockout + (dst - mp_target->buf());
    uint32_t g = mp_group_alpha != nullptr ? mp_group_alpha[p] : 0;
    g = Mul8(sp[ai], c) + Mul8(g, 255 - c);
    if (mp_group_alpha != nullptr)
        mp_group_alpha[p] = static_cast<uint8_t>(std::min<uint32_t>(255, g));
    const uint32_t a2 = std::min<uint32_t>(255, Union8(da, std::min<uint32_t>(255, g)));
    ko[ai] = static_cast<uint8_t>(a2);
    for (int k = 0; k < ai; ++k)
        ko[k] = static_cast<uint8_t>(std::min<uint32_t>(a2, Mul8(sp[k], c) + Mul8(ko[k], 255 - c)));
    // K6.
    if (mp_shape != nullptr) {
        uint8_t& sh = mp_shape[p];
        if (sh < 255)
            sh = c == 255 ? 255 : static_cast<uint8_t>(std::min<uint32_t>(255, Union8(sh, c)));
    }
    if (m_flat.id_map != nullptr)
        FlatteningBookkeeping(dst, sa, f_book, m, p);
}

void RenderState::CompositeFirstWrite(uint8_t* dst, const uint8_t* s, size_t p)
{
    const int ai = m_alpha_index;
    switch (m_class) {
    case e_class_spot: {
        const int n = m_spot_count;
        const uint8_t sa = s[n];
        for (int i = 0; i < ai && i < 4; ++i)
            dst[i] = sa;  // no ink
        dst[ai] = sa;
        for (int i = 0; i < n && static_cast<size_t>(i) < m_fill_colorant_plate.size(); ++i) {
            const int32_t pi = m_fill_colorant_plate[static_cast<size_t>(i)];
            if (pi < 0)
                continue;
            PlateRecord& pl = *(*mp_plates)[static_cast<size_t>(pi)];
            if (pl.type >= 0 && m_components == 5)
                dst[pl.type] = s[i];
            else if (p < pl.tint.size())
                pl.tint[p] = static_cast<uint8_t>(255 - s[i]);
        }
        break;
    }
    case e_class_rgb:
    case e_class_gray:
    case e_class_cmyk:
        std::memcpy(dst, s, static_cast<size_t>(ai == 3 ? 4 : m_components));
        break;
    case e_class_cmyk_opm:
        if (m_opm != 0) {
            const uint8_t sa = s[ai];
            for (int i = 0; i < ai; ++i)
                dst[i] = s[i] == 255 ? sa : s[i];
            dst[ai] = sa;
        } else {
            std::memcpy(dst, s, static_cast<size_t>(m_components));
        }
        break;
    default:
        break;
    }
}

void RenderState::BlendProcessChannels(uint8_t* dst, const uint8_t* s)
{
    const int ai = m_alpha_index;
    const uint32_t da = dst[ai];
    if (m_class == e_class_spot) {
        const uint32_t sa = s[m_spot_count];
        const uint32_t e = Mul8(255 - da, sa);
        if (m_blend_code == e_blend_src_over) {
            for (int i = 0; i < ai; ++i)
                dst[i] = static_cast<uint8_t>(std::min<uint32_t>(255, dst[i] + e));
        } else if (m_blend != nullptr) {
            uint8_t tmp[kDeviceColorSize + 1];
            for (int i = 0; i < ai; ++i)
                tmp[i] = static_cast<uint8_t>(std::min<uint32_t>(255, (sa == 255 ? dst[i] : Mul8(dst[i], sa)) + e));
            tmp[ai] = static_cast<uint8_t>(sa);
            m_blend(dst, tmp, ai);
        }
        return;
    }
    const uint32_t sa = s[ai];
    if (m_blend_code == e_blend_src_over) {
        const bool opm_rule = m_class == e_class_cmyk_opm && m_opm == 1;
        for (int k = 0; k < ai; ++k) {
            if (opm_rule && s[k] == sa) {  // no ink in this channel: the backdrop shows
                if (da != 255)
                    dst[k] = static_cast<uint8_t>(std::min<uint32_t>(255, dst[k] + Mul8(255 - da, sa)));
            } else {
                dst[k] = static_cast<uint8_t>(std::min<uint32_t>(255, s[k] + Mul8(dst[k], 255 - sa)));
            }
        }
    } else {
        for (int k = 0; k < ai; ++k)
            dst[k] = static_cast<uint8_t>(PairBlend(dst[k], da, s[k], sa));
    }
}

void RenderState::CompositeOverprint(uint8_t* dst, const uint8_t* s, size_t p)
{
    const int ai = m_alpha_index;
    const bool S = UsesSourceOverForSpots();
    const uint32_t da = dst[ai];
    const bool spot = m_class == e_class_spot;
    const uint32_t sa = spot ? s[m_spot_count] : s[ai];
    const uint32_t a2 = Union8(sa, da);
    auto g_of = [&](const PlateRecord& pl) -> uint32_t {
        const uint32_t t = pl.tint[p];
        return t != 0 ? 255 - t : da;
    };

    if (!spot) {
        BlendProcessChannels(dst, s);
        dst[ai] = static_cast<uint8_t>(a2);
        if ((da == 255 && m_blend_code == e_blend_src_over) || mp_plates->empty())
            return;
        for (auto& plp : *mp_plates) {
            PlateRecord& pl = *plp;
            if (pl.type != -1 || p >= pl.tint.size())
                continue;
            const uint32_t g = g_of(pl);
            const uint32_t c = S ? std::min<uint32_t>(a2, std::min<uint32_t>(255, g + Mul8(255 - da, sa)))
                                 : std::min<uint32_t>(a2, PairBlend(g, da, sa, sa));
            pl.tint[p] = static_cast<uint8_t>(255 - c);
        }
        return;
    }

    // A spot colour.
    bool painted[4] = {false, false, false, false};
    if (m_components == 4) {
        if (m_overprint) {
            if (!(m_blend_code == e_blend_src_over && da == 255))
                BlendProcessChannels(dst, s);
        } else {
            for (int b = 0; b < 3; ++b)
                dst[b] = static_cast<uint8_t>(std::min<uint32_t>(255, dst[b] + Mul8(255u - dst[b], sa)));
        }
    }
    dst[ai] = static_cast<uint8_t>(a2);
    const bool cmyka = m_components == 5;
    EnsureFillVectors();
    std::vector<uint8_t> used(mp_plates->size(), 0);
    const int n = m_spot_count;
    for (int i = 0; i < n && static_cast<size_t>(i) < m_fill_colorant_plate.size(); ++i) {
        const int32_t pi = m_fill_colorant_plate[static_cast<size_t>(i)];
        if (pi < 0)
            continue;
        used[static_cast<size_t>(pi)] = 1;
        PlateRecord& pl = *(*mp_plates)[static_cast<size_t>(pi)];
        if (pl.is_none)
            continue;
        if (pl.type >= 0 && cmyka) {
            const uint32_t v = dst[pl.type];
            const uint32_t r = S ? std::min<uint32_t>(a2, std::min<uint32_t>(255, s[i] + Mul8(v, 255 - sa)))
                                 : std::min<uint32_t>(a2, PairBlend(v, da, s[i], sa));
            dst[pl.type] = static_cast<uint8_t>(r);
            painted[pl.type] = true;
        } else if (p < pl.tint.size()) {
            const uint32_t g = g_of(pl);
            const uint32_t c = S ? std::min<uint32_t>(a2, std::min<uint32_t>(255, s[i] + Mul8(g, 255 - sa)))
                                 : std::min<uint32_t>(a2, PairBlend(g, da, s[i], sa));
            pl.tint[p] = static_cast<uint8_t>(255 - c);
        }
    }
    auto process_rule = [&](uint32_t v) -> uint32_t {
        if (S && m_overprint)
            return da == 255 ? v : std::min<uint32_t>(a2, std::min<uint32_t>(255, v + Mul8(sa, 255 - da)));
        if (S)
            return std::min<uint32_t>(a2, std::min<uint32_t>(255, sa + Mul8(v, 255 - sa)));
        return std::min<uint32_t>(a2, PairBlend(v, da, sa, sa));
    };
    for (size_t j = 0; j < mp_plates->size(); ++j) {
        PlateRecord& pl = *(*mp_plates)[j];
        if (used[j] || pl.is_none)
            continue;
        if (pl.type >= 0 && cmyka) {
            dst[pl.type] = static_cast<uint8_t>(process_rule(dst[pl.type]));
            painted[pl.type] = true;
        } else if (p < pl.tint.size()) {
            if (S && m_overprint && da == 255)
                continue;
            const uint32_t g = g_of(pl);
            uint32_t c;
            if (S && m_overprint)
                c = std::min<uint32_t>(a2, std::min<uint32_t>(255, g + Mul8(sa, 255 - da)));
            else if (S)
                c = std::min<uint32_t>(a2, std::min<uint32_t>(255, sa + Mul8(g, 255 - sa)));
            else
                c = std::min<uint32_t>(a2, PairBlend(g, da, sa, sa));
            pl.tint[p] = static_cast<uint8_t>(255 - c);
        }
    }
    if (ai == 4 && !(S && m_overprint && da == 255)) {
        for (int ch = 0; ch < 4; ++ch)
            if (!painted[ch])
                dst[ch] = static_cast<uint8_t>(process_rule(dst[ch]));
    }
}

// ---- flattening ---------------------------------------------------------------------------

void RenderState::MarkElement(int32_t id, uint8_t value)
{
    // Iterative, and the mark is set before the related elements are
    // visited, so a cycle in the relation map ends.
    std::vector<std::pair<int32_t, uint8_t>> work{{id, value}};
    while (!work.empty()) {
        const auto [e, v] = work.back();
        work.pop_back();
        if (e < 0 || static_cast<uint64_t>(e) >= m_flat.id_capacity || m_flat.marks == nullptr)
            continue;
        const uint8_t k = m_flat.marks[e];
        if (k == 0 || k >= 128)
            continue;
        m_flat.marks[e] = v;
        if (m_flat.relations != nullptr) {
            auto it = m_flat.relations->find(e);
            if (it != m_flat.relations->end())
                for (int32_t r : it->second)
                    work.push_back({r, 249});
        }
    }
}

void RenderState::FlatteningBookkeeping(uint8_t*, uint32_t src_alpha, uint32_t f, uint32_t m, size_t p)
{
    if (src_alpha == 0 || f == 0 || m_flat.marks == nullptr)
        return;
    const int32_t id = m_element;
    const bool id_ok = id >= 0 && static_cast<uint64_t>(id) < m_flat.id_capacity;
    const uint8_t k = id_ok ? m_flat.marks[id] : 0;
    const bool candidate = k == 1 || k >= 128;
    const int32_t old = m_flat.id_map[p];
    m_flat.id_map[p] = id;
    const bool old_ok = old >= 0 && static_cast<uint64_t>(old) < m_flat.id_capacity;

    uint8_t v;
    if (!candidate) {
        if (src_alpha <= 50 || f <= 50)
            return;
        v = 255;
    } else {
        if (m < 200)
            v = 252;
        else if (m_first_write)
            v = 0;
        else if (m_overprint_kind)
            v = 253;
        else if (k == 1 && m_blend_code != e_blend_src_over)
            v = 253;
        else
            v = 0;
        if (old != id) {
            if (id_ok && m_flat.painted != nullptr)
                ++m_flat.painted[id];
            if (old_ok && m_flat.marks[old] == 1) {
                if (k >= 128)
                    MarkElement(old, 249);
                else if (m_flat.relations != nullptr)
                    (*m_flat.relations)[id].insert(old);
            }
        }
        if (m_flat.pixel_bytes != nullptr)
            m_flat.pixel_bytes[p] = v != 0 ? 255 : 1;
        if (v == 0)
            return;
        if (id_ok && m_flat.marks[id] < 128)
            MarkElement(id, v);
    }
    if (old_ok && m_flat.marks[old] == 1 && m_flat.covered != nullptr) {
        const uint32_t covered = ++m_flat.covered[old];
        const uint32_t painted = m_flat.painted != nullptr ? m_flat.painted[old] : 0;
        const double ratio = painted == 0 ? std::numeric_limits<double>::infinity()
                                          : static_cast<double>(covered) / painted;
        if (covered > m_flat.covered_count_limit || ratio > m_flat.covered_ratio_limit)
            MarkElement(old, v);
    }
}

} // namespace PDF
} // namespace vqz
