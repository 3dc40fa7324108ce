/*
 * Puts overprint and colour settings on the shared render state before pixels are drawn. A fill
 * goes through Begin, which runs PrepareSpanColor and then sets the fast path and element id.
 * SetOverprintState does the overprint part alone, from a colour space without a colour value.
 * Both write the same render state, so the later call decides.
 */
#include "PDF/Render/PDFAGG/FillThroughClip.h"

#include "PDF/Content/GState.h"

namespace vqz {
namespace PDF {

void SetOverprintState(RenderState& rs, const ColorSpace& cs, const GState* gs, bool overprint, int paint_kind)
{
    if (!rs.GetOverprintSimulation() || rs.IsSoftMaskRendering() || rs.GetKnockoutBuffer() != nullptr || !cs) {
        rs.SetOverprint(false);
        return;
    }
    rs.SetOverprint(overprint);
    rs.SetOverprintMode(gs != nullptr ? gs->GetOverprintMode() : 0);
    const int n = rs.GetSpotComponentCount(cs);
    // Spot components take precedence: the class becomes spot even when `overprint` is false.
    if (n > 0) {
        std::vector<double> unused;
        // There is no colour value here, so null is passed and the output is dropped; the count
        // comes from `n` above.
        rs.MapColorToPlates(cs, nullptr, unused);
        rs.SetColorClass(e_class_spot);
        rs.SetSpotCount(n);
    } else if (overprint) {
        rs.SetColorClass(rs.ClassifyColorSpace(cs, paint_kind));
    }
}

FillThroughClip::FillThroughClip(RenderState& rs, ClipStack& clips) : mp_state(&rs), mp_clips(&clips) {}

void FillThroughClip::SetFlattening(bool on, const uint8_t* marks, OutsideMeasure measure, void* user)
{
    m_flattening = on;
    mp_marks = marks;
    m_measure = measure;
    mp_measure_user = user;
}

void FillThroughClip::PrepareSpanColor(const ColorRequest& req)
{
    RenderState& rs = *mp_state;
    bool op = req.overprint;
    const double* spot_values = nullptr;
    int spot_count = 0;
    if (req.gstate == nullptr || !rs.GetOverprintSimulation() || rs.IsSoftMaskRendering() ||
        rs.GetKnockoutBuffer() != nullptr) {
        op = false;
        rs.SetOverprint(false);
    } else {
        rs.SetOverprint(op);
        rs.SetOverprintMode(req.gstate->GetOverprintMode());
        if (rs.GetSpotComponentCount(req.Space()) != 0) {
            // The values live in a member because `spot_values` points into it until GetBaseColor
            // has run. With no plates mapped, null and 0 are passed on.
            const int n = rs.MapColorToPlates(req.Space(), &req.Color(), m_spot_values);
            if (n > 0) {
                spot_values = m_spot_values.data();
                spot_count = n;
            }
        }
    }
    rs.GetBaseColor(req.Space(), req.Color(), m_scratch, m_color, req.alpha, op, e_paint_current_color, spot_values,
                    spot_count);
}

void FillThroughClip::Begin(const ColorRequest& req)
{
    PrepareSpanColor(req);
    mp_state->UpdateFastPath(!m_flattening);
    mp_state->SetCurrentElement(m_z_id);
}

} // namespace PDF
} // namespace vqz
