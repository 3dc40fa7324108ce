// Colours of the render state: device colour records of every colour space,
// and the separation plates that overprint simulation paints into.
#include "PDF/Render/PDFAGG/RenderState.h"

#include "Common/CheckedMath.h"
#include "Common/ColorValue.h"
#include "Common/Exception.h"
#include "PDF/Render/PDFAGG/Mul8.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>

namespace vqz {
namespace PDF {

namespace {

// floor(v * 255 + 0.5) kept within a byte (NaN gives 0).
uint8_t ToByte(double v)
{
    // The cast comes after both range tests because converting a double outside a byte's range is
    // undefined. The form !(r > 0.0) catches NaN, which fails every ordered comparison.
    const double r = std::floor(v * 255.0 + 0.5);
    if (!(r > 0.0))
        return 0;
    return r >= 255.0 ? 255 : static_cast<uint8_t>(r);
}

// trunc(v * 255) kept within a byte: the ink amount of a spot colorant.
uint8_t ToInkByte(double v)
{
    // Half ink gives 127 here, where ToByte would round to 128.
    const double r = v * 255.0;
    if (!(r > 0.0))
        return 0;
    return r >= 255.0 ? 255 : static_cast<uint8_t>(r);
}

bool IsSpotFamily(ColorSpace::Type t)
{
    return t == ColorSpace::e_separation || t == ColorSpace::e_device_n;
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
        // Premultiply reads the alpha from rec[n], so it must be in place first.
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

// The index is the plate type, which is also the channel's offset in a five-byte pixel.
const char* const kProcessNames[4] = {"Cyan", "Magenta", "Yellow", "Black"};

// The palette index of an Indexed colour value, kept within 0..255.
uint8_t IndexOf(double value)
{
    // Rounds to the nearest entry, so 3.6 selects 4 and 300 selects 255. Non-finite values become
    // 0 before the clamp, because a NaN would pass through it into an undefined cast.
    const double v = std::floor(value + 0.5);
    return static_cast<uint8_t>(std::clamp(std::isfinite(v) ? v : 0.0, 0.0, 255.0));
}

} // namespace

// ---- colours -------------------------------------------------------------------

int RenderState::GetSpotComponentCount(const ColorSpace& cs) const
{
    // A result of 0 sends the colour through the ordinary conversion in GetBaseColor; a positive
    // one is the number of inks to paint on plates. Soft masks and knockout groups get no plates
    // even when overprint is simulated.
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

// Looks through an Indexed space to its base. The class e_class_cmyk_opm, in which a channel
// without ink can let the backdrop show, needs DeviceCMYK, five components and a paint_kind above
// 2.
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

// Expects the alpha at rec[n]. At alpha 128 an intensity of 200 becomes 100, while an ink amount
// of 55 becomes 155, since its complement 200 is what gets scaled. Alpha 0 is handled apart: the
// ink formula would give 255, full ink, for an invisible colour.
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

// Converts a run of opaque colours, falling back to GetBaseColor for each one when the space does
// not qualify or Convert2RGBBytes returns false. Either way m_class is set, except that a count of
// 0 leaves it as it was.
void RenderState::GetBaseColors(const ColorSpace& cs, const ColorValue* values, int count, DeviceColor* out,
                                int paint_kind)
{
    // RGB output of an ICC-based space outside a grey soft-mask group:
    // GetBaseColor converts each colour through the space's Convert2RGB, whose
    // bytes the space gives for all the colours at once.
    if (count > 0 && m_alpha_index == 3 && m_mask_group_colors != MaskGroupColors::e_gray && cs &&
        cs.GetType() == ColorSpace::e_icc && GetSpotComponentCount(cs) < 1) {
        thread_local std::vector<uint8_t> rgb;
        rgb.resize(static_cast<size_t>(count) * 3);
        if (cs.Convert2RGBBytes(values, count, rgb.data())) {
            for (int i = 0; i < count; ++i) {
                const uint8_t* c = rgb.data() + static_cast<size_t>(i) * 3;
                uint8_t* rec = out[i].Data();
                // Records are stored blue first, so the converted red and blue change places.
                rec[0] = c[2];
                rec[1] = c[1];
                rec[2] = c[0];
                SetRecordAlpha(rec, 3, false, 1.0, true);
            }
            m_class = e_class_rgb;
            return;
        }
    }
    ColorValue scratch;
    for (int i = 0; i < count; ++i)
        GetBaseColor(cs, values[i], scratch, out[i], 1.0, false, paint_kind);
}

// Turns one colour into a premultiplied record with its alpha last and sets m_class to match. It
// returns 0 for a colour that uses the pixel's own channels, or the number of inks for one that
// paints plates; in that case m_spot_count is set too.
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
        // cs_ptr and value will point to base_cs and base_value, which are declared outside this
        // block so that they outlive it.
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
            ConvertForMaskGroup(m_mask_group_colors, cs, *value, 3, scratch);
            out[0] = ToByte(scratch[2]);
            out[1] = ToByte(scratch[1]);
            out[2] = ToByte(scratch[0]);
        } else if (ai == 4) {
            // DeviceCMYK values go in without a conversion. Channels hold the complement of ink,
            // so ink 1.0 gives 0 and ink 0.0 gives 255; that is why the additive premultiply below
            // fits CMYK as well.
            if (type == ColorSpace::e_device_cmyk && m_mask_group_colors != MaskGroupColors::e_gray) {
                cls = e_class_cmyk_opm;
                for (int i = 0; i < 4; ++i)
                    out[i] = static_cast<uint8_t>(255 - ToByte((*value)[i]));
            } else {
                cls = e_class_cmyk;
                ConvertForMaskGroup(m_mask_group_colors, cs, *value, 4, scratch);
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
    // CompositeSpan uses m_spot_count as the index of the source alpha for this class, so both
    // fields must change together.
    m_class = e_class_spot;
    m_spot_count = n;
    return n;
}

// ---- plates --------------------------------------------------------------------

void RenderState::EnsureFillVectors()
{
    // The size of m_fill_tint alone tells whether the tables are current, so code that moves a
    // tint buffer must clear it to force a rebuild.
    const size_t n = mp_plates->size();
    if (m_fill_tint.size() == n)
        return;
    m_fill_tint.resize(n, nullptr);
    m_fill_type.resize(n, -1);
    // Unlike the other tables this one is not rewritten in the loop, so marks set earlier in the
    // fill survive a rebuild.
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

size_t RenderState::AddPlate(std::unique_ptr<PlateRecord> plate, int colorant, bool with_tint)
{
    // Without a target the plate gets no buffer here. A new buffer is all 0, which means no ink
    // whatever the pixel's alpha.
    if (with_tint && mp_target != nullptr) {
        plate->width = static_cast<int32_t>(mp_target->width());
        plate->height = static_cast<int32_t>(mp_target->height());
        plate->tint.assign(Common::CheckedMul(static_cast<size_t>(plate->width), static_cast<size_t>(plate->height)),
                           0);
    }
    mp_plates->push_back(std::move(plate));
    m_fill_tint.clear();  // re-derived from the list
    EnsureFillVectors();
    const size_t index = mp_plates->size() - 1;
    RecordPlate(index, colorant);
    return index;
}

void RenderState::RecordPlate(size_t index, int colorant)
{
    // The tables must cover index before the mark is set. A negative colorant just marks the plate
    // as used; otherwise gaps in the colorant table are filled with -1, meaning no plate.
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
    // With five components the ink lives in the pixel itself, so the plate gets neither a tint
    // buffer nor a component, and PreparePlateTables passes over it.
    pl->component = m_components == 5 ? -1 : colorant;
    pl->space = cs;
    pl->name = kProcessNames[type];
    return AddPlate(std::move(pl), colorant, m_components != 5);
}

// Spaces that name the same colorant share one plate, whose display colour comes from the space
// and component it was created with.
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
    return AddPlate(std::move(pl), colorant, true);
}

// Ties the colorants of a spot colour to plates, adding plates as needed, and collects their tints
// in out. With null values the plates are still set up but the result is 0. A space of another
// family returns 0 early and leaves the plate assignments as they were.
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
    // Stays true when every colorant is None, which makes CompositeSpan drop the colour.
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

// Computes each plate's colour at full ink, with its own colorant at 1 and the others at 0:
// component 1 of three gives (0, 1, 0). Mode 3 stores RGB and mode 4 CMYK; ComposePlatesPixel uses
// just the plates whose display_mode matches.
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

// Mixes the plates' inks at one pixel, starting from white in RGB, where inks multiply, or from 0
// in CMYK, where they add. False means that no plate had ink here, and ComposePlates then leaves
// the pixel alone.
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
            // Takes the alpha out of the tint: at alpha 128, tint 127 gives 255 - 128 * 255 / 128
            // = 0, no ink, and tint 191 gives 255 - 127 = 128. Alpha 0 is handled first to avoid a
            // division by zero.
            t = alpha == 0 ? 0 : 255 - (255 - t) * 255 / alpha;
            if (t <= 0)
                continue;
        }
        for (int k = 0; k < nc; ++k) {
            if (mode == 3) {
                // At full tint d equals the plate's colour; as the tint falls, d moves toward 255,
                // which leaves out unchanged.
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

// Folds the plates into the pixels of the buffer. The tints are not cleared, so a second call
// would apply the same ink again.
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
            // The index takes the plates to be as wide as the buffer; a plate of another width
            // would be read at shifted positions.
            if (!ComposePlatesPixel(c, static_cast<size_t>(y) * w + x, a))
                continue;
            if (cmyk) {  // ink adds: the stored complements go down
                // The subtraction stops at 0 because a byte would wrap: 30 less 50 would become
                // 236, nearly no ink, instead of full ink.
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

// Keeps the part of each tint that both sizes share, from the first row and column; added area is
// 0, without ink. The check precedes the casts to size_t, which would make a negative size huge.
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
    // The swap has replaced buffers to which m_fill_tint may point, so the table is dropped and
    // EnsureFillVectors fetches the new addresses.
    m_fill_tint.clear();
}

} // namespace PDF
} // namespace vqz
