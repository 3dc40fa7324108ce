// The compositing state of one page renderer.
//
// RenderState knows the layout of the pixels being drawn, the current blend
// function and constant alpha, the installed soft mask, the layers of the
// transparency group being drawn, the separation plates and the per-pixel
// bookkeeping of the flattening mode. GetBaseColor turns a source colour
// into a device colour record; CompositeSpan is what the pixel format calls
// for every pixel a fill or span generator produces.
//
// One thread uses a state at a time. Push/Pop must balance; RenderStateGuard
// pops when a group is left by an exception.
#pragma once

#include "PDF/Color/ColorSpace.h"
#include "PDF/Render/PDFAGG/BlendFunctions.h"
#include "PDF/Render/PDFAGG/DeviceColor.h"
#include "PDF/Render/PDFAGG/MaskGroupColors.h"

#include <agg_rendering_buffer.h>

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace vqz {
namespace PDF {

class ColorValue;
class PixFmt;

// Colour classes of the current fill.
enum ColorClass : int32_t {
    e_class_spot = 1,      // spot colorants (Separation / DeviceN on plates)
    e_class_rgb = 2,       // blue-green-red output
    e_class_gray = 4,      // grey output
    e_class_cmyk_opm = 8,  // DeviceCMYK current colour into CMYK output: overprint-mode rule
    e_class_cmyk = 16      // any other source into CMYK output
};

// What is being painted (ClassifyColorSpace).
enum PaintKind : int32_t {
    e_paint_image = 0,
    e_paint_shading = 1,
    e_paint_group = 2,
    e_paint_current_color = 3
};

// One separation plate: a process plate (type 0..3) or a spot colorant (-1).
struct PlateRecord {
    int32_t type = -1;  // 0 Cyan, 1 Magenta, 2 Yellow, 3 Black, -1 spot
    bool in_use = false;
    int32_t component = 0;  // colorant index in its space; -1 maps onto a CMYK output channel
    ColorSpace space;
    std::string name;
    bool is_none = false;
    bool is_all = false;
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint8_t> tint;  // width*height ink amounts, 0 = nothing painted
    int32_t display_mode = 0;   // 3 RGB, 4 CMYK: what full_color holds
    uint8_t full_color[4] = {0, 0, 0, 0};  // display colour at full tint

    bool HasBuffer() const { return !tint.empty(); }
};

using PlateList = std::vector<std::unique_ptr<PlateRecord>>;

// The colorant names of a Separation or DeviceN space (index -> name), which
// name the spot plates. By default the colour space's own names.
using ColorantNameFn = std::string (*)(const ColorSpace& cs, int index);

class RenderState {
public:
    RenderState();
    // With the view being drawn (borrowed).
    explicit RenderState(agg::rendering_buffer* target);
    ~RenderState();
    // A copy for another thread drawing into the same target (one per image
    // pipeline token): same target, settings, mask, layers and flattening
    // records; the plate list in use is shared, not copied (a state whose
    // list is its own shares the original's, which must outlive the copy).
    RenderState(const RenderState& other);
    RenderState& operator=(const RenderState&) = delete;

    // Back to the per-render defaults: no mask, layers, knockout buffer,
    // flattening fields or plates; constant alpha 255, contained alpha on,
    // shape off, class 2, no spot colour, element -1.
    void ResetForRender();

    // ---- target and blending ----------------------------------------------
    // The view being drawn and its bytes per pixel (alpha index = bpp - 1).
    // It must be the buffer of the PixFmt that calls CompositeSpan: pixel
    // positions (mask, layers, plates) are computed from it. Buffers are laid
    // out top-down (positive stride).
    void SetTarget(agg::rendering_buffer* target, int components);
    agg::rendering_buffer* GetTarget() const { return mp_target; }
    int GetOutputComponents() const { return m_components; }
    int GetAlphaIndex() const { return m_alpha_index; }

    // Stores the code and the function chosen for it and the alpha index;
    // while the id map is present the function writes nothing.
    void SetBlendCode(uint8_t code);
    // Maps a PDF blend-mode number (0..16) to its code; a larger number keeps
    // the code and function in force.
    void SetBlendMode(uint32_t blend_mode);
    uint8_t GetBlendCode() const { return m_blend_code; }
    BlendFunction GetBlendFunction() const { return m_blend; }

    void SetConstantAlpha(uint8_t a) { m_const_alpha = a; }
    uint8_t GetConstantAlpha() const { return m_const_alpha; }
    void SetContainedAlpha(bool on) { m_contained_alpha = on; }
    bool GetContainedAlpha() const { return m_contained_alpha; }
    void SetShapeFlag(bool on) { m_shape_flag = on; }

    // ---- colours --------------------------------------------------------------
    // Converts a colour into the device colour record `out` for the current
    // output (see the class comment) and returns the number of colorants it
    // paints on spot plates (0 for a process colour). `scratch` receives
    // intermediate values. spot_values/spot_count, when given, replace the
    // colour's own values for a spot colour. Throws when the colour space
    // would need more than 32 colorants.
    int GetBaseColor(const ColorSpace& cs, const ColorValue& value, ColorValue& scratch, DeviceColor& out,
                     double alpha, bool classify, int paint_kind, const double* spot_values = nullptr,
                     int spot_count = 0);
    // GetBaseColor of `count` colours of one space (alpha 1, not
    // classified, their own values): the same records, converted in one go
    // where the space can (ColorSpace::Convert2RGBBytes).
    void GetBaseColors(const ColorSpace& cs, const ColorValue* values, int count, DeviceColor* out, int paint_kind);
    int32_t ClassifyColorSpace(const ColorSpace& cs, int paint_kind) const;
    // How GetBaseColor converts colours while a luminosity soft mask's group
    // is drawn (see MaskGroupColors); e_managed elsewhere. Kept across renders.
    void SetMaskGroupColors(MaskGroupColors rule) { m_mask_group_colors = rule; }
    MaskGroupColors GetMaskGroupColors() const { return m_mask_group_colors; }
    int GetSpotComponentCount(const ColorSpace& cs) const;

    // ---- overprint ---------------------------------------------------------
    void SetOverprintSimulation(bool on) { m_overprint_sim = on; }
    bool GetOverprintSimulation() const { return m_overprint_sim; }
    void SetOverprint(bool on) { m_overprint = on; }
    bool GetOverprint() const { return m_overprint; }
    void SetOverprintMode(int32_t opm) { m_opm = opm; }
    int32_t GetOverprintMode() const { return m_opm; }
    void SetColorClass(int32_t c) { m_class = c; }
    int32_t GetColorClass() const { return m_class; }
    void SetSpotCount(int32_t n) { m_spot_count = n; }
    int32_t GetSpotCount() const { return m_spot_count; }
    void SetSoftMaskRendering(bool on) { m_softmask_rendering = on; }
    bool IsSoftMaskRendering() const { return m_softmask_rendering; }

    // ---- plates ------------------------------------------------------------
    // The plate list in use (the page renderer's, or a group's own); null
    // goes back to the state's own list.
    void SetPlateList(PlateList* plates) { mp_plates = plates != nullptr ? plates : &m_own_plates; }
    PlateList* GetPlateList() const { return mp_plates; }
    // Points the state at a plate list whose tables are not prepared yet (a
    // transparency group's own list): until PreparePlateTables runs, no
    // plate contributes to ComposePlatesPixel, whatever tables its plates
    // kept from an earlier preparation.
    void BeginPlateList(PlateList* plates)
    {
        SetPlateList(plates);
        m_plate_mode = -1;
    }
    // The mode the plate tables were last prepared for (3 or 4), -1 when not.
    int32_t GetPlateTableMode() const { return m_plate_mode; }
    // Replaces where colorant names come from; null goes back to the colour
    // spaces' own names.
    void SetColorantNameSource(ColorantNameFn fn);
    // Selects the plates of a Separation/DeviceN colour (base of an Indexed
    // one); copies the tint values (when given) in plate order into out.
    // Returns the number of plate values written.
    int MapColorToPlates(const ColorSpace& cs, const ColorValue* values, std::vector<double>& out);
    // The plate of a process type (0..3) or a spot colorant name, created
    // when missing, marked used and recorded for colorant `colorant` of the
    // current colour. Returns its index in the plate list.
    size_t FindProcessPlate(int type, const ColorSpace& cs, int colorant);
    size_t FindSpotPlate(const std::string& name, const ColorSpace& cs, int colorant);
    bool PreparePlateTables(int mode);
    // The plates' colour at one output pixel into `out` (mode 3: 3 bytes RGB,
    // mode 4: 4 bytes CMYK); false when no plate contributed.
    bool ComposePlatesPixel(uint8_t* out, size_t index, uint8_t alpha);
    // Applies the plates to every pixel of the output: multiplies (BGRA) or
    // adds ink (CMYKA).
    void ComposePlates(agg::rendering_buffer& out);
    bool GetSkipFlag() const { return m_skip; }
    // Follows a change of the output size: every plate buffer takes the new
    // size, keeping the content where old and new overlap.
    void ResizePlates(int32_t width, int32_t height);

    // ---- soft mask and group layers -------------------------------------
    void SetMask(const uint8_t* data, int32_t x_off, int32_t y_off, int32_t width, int64_t stride, int32_t height,
                 uint8_t outside);
    void SetOutsideValue(uint8_t v) { m_mask_outside = v; }
    uint8_t MaskValueAt(const uint8_t* pixel);
    // The mask values of `count` pixels of the target's row y from column x,
    // as MaskValueAt gives them.
    void MaskValuesAt(int32_t x, int32_t y, uint32_t count, uint8_t* out) const;
    void SetKnockoutBuffer(uint8_t* kb) { mp_knockout = kb; }
    uint8_t* GetKnockoutBuffer() const { return mp_knockout; }
    void SetGroupAlphaLayer(uint8_t* g) { mp_group_alpha = g; }
    uint8_t* GetGroupAlphaLayer() const { return mp_group_alpha; }
    void SetShapeLayer(uint8_t* s) { mp_shape = s; }
    bool GetShapeFlag() const { return m_shape_flag; }
    uint8_t* GetShapeLayer() const { return mp_shape; }
    uint8_t GetOutsideValue() const { return m_mask_outside; }
    void SetChildShapeLayer(const uint8_t* s, int32_t x_off, int32_t y_off, int32_t w, int32_t h);

    // ---- flattening bookkeeping ----------------------------------------
    struct Flattening {
        int32_t* id_map = nullptr;          // one id per target pixel
        uint8_t* pixel_bytes = nullptr;     // 1 or 255 per painted pixel
        uint8_t* marks = nullptr;           // one mark per element id
        uint32_t* painted = nullptr;        // per element id
        uint32_t* covered = nullptr;        // per element id
        uint64_t id_capacity = 0;
        std::map<int32_t, std::set<int32_t>>* relations = nullptr;
        double covered_ratio_limit = 0;
        double covered_count_limit = 0;
    };
    void SetFlattening(const Flattening& f);
    // The id map alone: cleared while a transparency group's content is
    // drawn (its pixels are the group's, composed as one element). The
    // blend function follows (nothing is written while a map is present).
    void SetIdMap(int32_t* id_map);
    int32_t* GetIdMap() const { return m_flat.id_map; }
    void SetCurrentElement(int32_t id) { m_element = id; }
    int32_t GetCurrentElement() const { return m_element; }
    void MarkElement(int32_t id, uint8_t value);

    // ---- state stack ---------------------------------------------------------
    // Saves the layout, opacity and shape settings, the installed mask (its
    // data, placement and outside value), the group layers, the id map and
    // the plate list; Pop restores them. The child shape layer is not saved.
    void Push();
    void Pop();
    size_t StackDepth() const { return m_saved.size(); }

    // ---- compositing --------------------------------------------------------
    // Composites one source record into the destination pixel with a cover.
    void CompositeSpan(uint8_t* dst, const uint8_t* src, uint8_t cover);
    // Ends a fill: overprint off, class 2, no spot colour, plate selection
    // emptied (except the All flags), skip flag set.
    void FinishFill();
    // Turns the pixel format's opaque copy path on when `requested` and
    // nothing in the state needs per-pixel compositing; also decides, once
    // per fill, whether the pixel format may composite whole spans with the
    // Normal kernel (NormalSpanBlender.h). FinishFill turns both off.
    void UpdateFastPath(bool requested);
    bool IsFastPath() const { return m_fast_path; }
    // The fast path with source-over into 4-byte blue-green-red-alpha pixels.
    bool IsFastNormal() const { return m_fast_normal; }
    // What IsFastNormal allows, with a soft mask: CompositeSpan then comes to
    // NormalSpanBlender's source-over with each pixel's cover c taken as
    // mul(c, m) for its mask value m below 255.
    bool IsFastNormalMasked() const { return m_fast_normal_masked; }

    // Column and row of a pixel of the target (cached for span order).
    void PixelPosition(const uint8_t* pixel, int32_t& col, int32_t& row);

    // Premultiplies the n colorants by the record's alpha at index n:
    // intensities when additive, ink amounts (complement form) otherwise.
    static void Premultiply(uint8_t* rec, int n, bool additive);

private:
    void Init();
    // The factor a source is laid down with: coverage, mask and (unless the
    // alpha is contained in the colour) the constant alpha.
    uint32_t AlphaFactor(uint32_t cover, uint32_t m) const;
    void CompositeNormal(uint8_t* dst, const uint8_t* src, uint32_t cover, uint32_t m, size_t p);
    void CompositeKnockout(uint8_t* dst, const uint8_t* src, uint32_t cover, uint32_t m, size_t p);
    void CompositeFirstWrite(uint8_t* dst, const uint8_t* src, size_t p);
    void CompositeOverprint(uint8_t* dst, const uint8_t* src, size_t p);
    void BlendProcessChannels(uint8_t* dst, const uint8_t* src);
    void ReduceSpotPlates(size_t p, uint32_t alpha);
    void FlatteningBookkeeping(uint8_t* dst, uint32_t src_alpha, uint32_t f, uint32_t m, size_t p);
    bool UsesSourceOverForSpots() const;
    uint32_t PairBlend(uint32_t dv, uint32_t da, uint32_t sv, uint32_t sa) const;
    size_t PixelIndex(const uint8_t* pixel);
    void EnsureFillVectors();
    // Adds `plate` to the list, with a tint buffer the size of the target
    // when `with_tint`, and records it as painted by `colorant`.
    size_t AddPlate(std::unique_ptr<PlateRecord> plate, int colorant, bool with_tint);
    void RecordPlate(size_t index, int colorant);

    // plates
    PlateList m_own_plates;
    PlateList* mp_plates = &m_own_plates;
    std::vector<uint8_t*> m_fill_tint;
    std::vector<int32_t> m_fill_type;
    std::vector<uint8_t> m_fill_used;
    std::vector<int32_t> m_fill_colorant_plate;  // per colorant of the current colour
    std::vector<uint8_t> m_fill_none;
    std::vector<uint8_t> m_fill_all;
    bool m_skip = true;
    int32_t m_plate_mode = -1;
    ColorantNameFn m_colorant_name = nullptr;

    agg::rendering_buffer* mp_target = nullptr;
    BlendFunction m_blend = nullptr;
    int32_t m_components = 4;
    int32_t m_alpha_index = 3;
    uint8_t m_blend_code = 3;
    uint8_t m_const_alpha = 255;

    // What Push saves and Pop restores, one record per level. The mask keeps
    // its placement: a restored mask pointer needs its own offsets, size and
    // stride, not those of the mask installed since.
    struct SavedState {
        uint8_t alpha_index, components, const_alpha, mask_outside;
        bool contained_alpha, shape_flag, softmask_rendering;
        uint8_t* knockout;
        uint8_t* group_alpha;
        uint8_t* shape;
        const uint8_t* mask;
        int32_t* id_map;
        uint8_t* pixel_bytes;
        PlateList* plates;
        int32_t mask_x, mask_y, mask_width, mask_height;
        int64_t mask_stride;
    };
    std::vector<SavedState> m_saved;

    bool m_fast_path = false;
    bool m_fast_normal = false;
    bool m_fast_normal_masked = false;
    bool m_overprint_sim = false;
    bool m_overprint = false;
    int32_t m_opm = 0;
    int32_t m_class = e_class_rgb;
    int32_t m_spot_count = -1;
    bool m_softmask_rendering = false;
    MaskGroupColors m_mask_group_colors = MaskGroupColors::e_managed;

    const uint8_t* mp_mask = nullptr;
    int32_t m_mask_x = 0, m_mask_y = 0, m_mask_w = 0;
    int64_t m_mask_stride = 0;
    int32_t m_mask_h = 0;
    uint8_t m_mask_outside = 0;

    bool m_shape_flag = false;
    uint8_t* mp_knockout = nullptr;
    uint8_t* mp_group_alpha = nullptr;
    bool m_contained_alpha = true;
    uint8_t* mp_shape = nullptr;
    const uint8_t* mp_child_shape = nullptr;
    int32_t m_child_x = 0, m_child_y = 0, m_child_w = 0, m_child_h = 0;

    Flattening m_flat;
    int32_t m_element = -1;
    bool m_first_write = false;
    bool m_overprint_kind = false;

    const uint8_t* mp_last_pixel = nullptr;
    int32_t m_last_col = 0, m_last_row = 0;

    uint8_t m_scratch_color[kDeviceColorSize + 1];
    uint8_t m_scratch_pixel[kDeviceColorSize + 1];
    uint8_t m_scratch_src[kDeviceColorSize + 1];
};

// Pops the state on scope exit while armed.
class RenderStateGuard {
public:
    explicit RenderStateGuard(RenderState& rs) : m_rs(rs) {}
    ~RenderStateGuard()
    {
        if (m_armed)
            m_rs.Pop();
    }
    void Arm() { m_armed = true; }
    void Disarm() { m_armed = false; }

private:
    RenderState& m_rs;
    bool m_armed = false;
};

} // namespace PDF
} // namespace vqz
