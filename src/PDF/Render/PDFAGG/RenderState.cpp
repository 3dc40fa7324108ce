// The render state itself: construction, reset, target, blend mode, the colorant
// name source and the stack of saved states. Colours and plates are in
// RenderStateColor.cpp, masks and flattening in RenderStateMask.cpp, the
// blend dispatch in RenderStateBlend.cpp and knockout groups in
// RenderStateKnockout.cpp.
#include "PDF/Render/PDFAGG/RenderState.h"

#include "Common/Exception.h"

#include <cstring>

namespace vqz {
namespace PDF {

namespace {

// The colour space's own name for its colorant.
std::string ColorantNameOf(const ColorSpace& cs, int index)
{
    // Its signature is that of ColorantNameFn, so the address can be stored as the default source
    // wherever a null one would otherwise stand.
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

// Members missing from the list start at their defaults: the copy's own plate list is empty and
// its cached pixel position is unset, so the first lookup computes it afresh. Mask, layer, id map
// and tint pointers are copied as plain addresses, so the buffers behind them must outlive the
// copy too.
RenderState::RenderState(const RenderState& other)
    : mp_plates(other.mp_plates), m_fill_tint(other.m_fill_tint), m_fill_type(other.m_fill_type),
      m_fill_used(other.m_fill_used), m_fill_colorant_plate(other.m_fill_colorant_plate),
      m_fill_none(other.m_fill_none), m_fill_all(other.m_fill_all), m_skip(other.m_skip),
      m_plate_mode(other.m_plate_mode), m_colorant_name(other.m_colorant_name), mp_target(other.mp_target),
      m_blend(other.m_blend), m_components(other.m_components), m_alpha_index(other.m_alpha_index),
      m_blend_code(other.m_blend_code), m_const_alpha(other.m_const_alpha), m_saved(other.m_saved),
      m_fast_path(other.m_fast_path),
      m_fast_normal(other.m_fast_normal), m_fast_normal_masked(other.m_fast_normal_masked), m_overprint_sim(other.m_overprint_sim), m_overprint(other.m_overprint),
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

// Frees the state's own plates; the target, mask and group layers are raw pointers and stay with
// their owners.
RenderState::~RenderState() = default;

void RenderState::Init()
{
    // Ten nested levels fit before the stack has to reallocate; deeper nesting still works.
    m_saved.reserve(10);
    // No id map can be installed yet, so the function is chosen directly, here for code 3 and
    // alpha index 3.
    m_blend = ChooseBlendFunction(m_blend_code, m_alpha_index);
    m_colorant_name = ColorantNameOf;
    std::memset(m_scratch_color, 0, sizeof(m_scratch_color));
    std::memset(m_scratch_pixel, 0, sizeof(m_scratch_pixel));
    std::memset(m_scratch_src, 0, sizeof(m_scratch_src));
}

// Target, pixel layout, blend code, colorant name source and overprint simulation are kept.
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
    // Drops the id map, which has to happen before the SetBlendCode call at the end, or that call
    // would install BlendNothing again.
    m_flat = Flattening();
    m_own_plates.clear();
    // A list borrowed through SetPlateList is only let go here, not emptied; its plates belong to
    // its owner.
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
    m_fast_normal_masked = false;
    SetBlendCode(m_blend_code);
}

void RenderState::SetTarget(agg::rendering_buffer* target, int components)
{
    // At least one colour byte plus alpha is needed, and the scratch buffers are sized from the
    // upper bound. Four bytes per pixel give alpha index 3, five give 4.
    VQZ_CHECK(components >= 2 && components <= kDeviceColorSize, "Unsupported pixel size: %d bytes", components);
    mp_target = target;
    m_components = components;
    m_alpha_index = components - 1;
    // The cached column and row were computed for the previous buffer.
    mp_last_pixel = nullptr;
    // The function depends on the alpha index, so the same code may now need another one.
    SetBlendCode(m_blend_code);
}

void RenderState::SetBlendCode(uint8_t code)
{
    // Stored even while an id map suppresses drawing, so that calling this again with m_blend_code
    // after the map is gone brings the real function back.
    m_blend_code = code;
    m_blend = m_flat.id_map != nullptr ? BlendNothing : ChooseBlendFunction(code, m_alpha_index);
}

void RenderState::SetBlendMode(uint32_t blend_mode)
{
    uint8_t code = 0;
    if (BlendCodeFromMode(blend_mode, code))
        SetBlendCode(code);
}

void RenderState::SetColorantNameSource(ColorantNameFn fn)
{
    m_colorant_name = fn != nullptr ? fn : ColorantNameOf;
}

// ---- stack ------------------------------------------------------------------------------

void RenderState::Push()
{
    // The values must follow the declaration order of SavedState: neighbours of one type, such as
    // the layer pointers or mask offsets, would swap without a compile error. Only addresses are
    // saved, so buffers must stay alive until the matching Pop.
    m_saved.push_back(SavedState{static_cast<uint8_t>(m_alpha_index), static_cast<uint8_t>(m_components),
                                 m_const_alpha, m_mask_outside, m_contained_alpha, m_shape_flag,
                                 m_softmask_rendering, mp_knockout, mp_group_alpha, mp_shape, mp_mask,
                                 m_flat.id_map, m_flat.pixel_bytes, mp_plates, m_mask_x, m_mask_y, m_mask_w,
                                 m_mask_h, m_mask_stride});
    mp_last_pixel = nullptr;
}

// The target, blend code, overprint settings and colour class are not on the stack. A caller that
// switched the target after Push has to put it back itself.
void RenderState::Pop()
{
    VQZ_CHECK(!m_saved.empty(), "RenderState::Pop without a matching Push");
    // Taken by value because pop_back destroys the record.
    const SavedState saved = m_saved.back();
    m_saved.pop_back();
    mp_plates = saved.plates;
    m_mask_x = saved.mask_x;
    m_mask_y = saved.mask_y;
    m_mask_w = saved.mask_width;
    m_mask_h = saved.mask_height;
    m_mask_stride = saved.mask_stride;
    // Of the flattening fields, just this one and the id map are restored; marks, counters,
    // relations and limits stay as they are.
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
    // These raw tint pointers were gathered for the fill before the pop and must not carry over to
    // the restored plate list.
    m_fill_tint.clear();
    // Runs last because it reads the restored alpha index and id map. If a group drew with index 4
    // and the outer level uses 3, the current code gets its function for 3, or BlendNothing if the
    // outer level has an id map.
    SetBlendCode(m_blend_code);
}

} // namespace PDF
} // namespace vqz
