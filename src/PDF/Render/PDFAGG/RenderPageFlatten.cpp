// Flattening mode of the page renderer: element ids, the id map and marks.
#include "Common/Exception.h"
#include "PDF/Content/Element.h"
#include "PDF/Content/IElementReader.h"
#include "PDF/Content/IFormXObj.h"
#include "PDF/Render/PDFAGG/FillThroughClip.h"
#include "PDF/Render/PDFAGG/RenderPage.h"
#include "PDF/Render/PDFAGG/RenderState.h"
#include "PDF/Render/PDFAGG/ScanlineBoolean.h"
#include "PDF/Render/PDFAGG/StorageSizeCounter.h"

namespace vqz {
namespace PDF {

namespace {

// The share of the shape that the stored clip hides: an element mostly
// outside its clip is marked as partly hidden.
// The library's span merging leaves iterators unset on paths it never takes
// with a row, which the compiler cannot see once it is inlined here.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
void MeasureOutside(void* user, Rasterizer& ras, ScanlineStorage& clip) {
    RenderPage& page = *static_cast<RenderPage*>(user);
    FlattenState& flat = page.GetFlattenState();
    ScanlineAA sl1, sl2;
    ScanlineU sl;
    StorageSizeCounter outside;
    CombineShapes(e_shape_a_minus_b, ras, clip, sl1, sl2, sl, outside, nullptr);
    if (OutsideShareExceeds(ras, outside.bytes, flat.GetRatioThreshold()))
        page.MarkZId(flat.GetZId(), FlattenState::kClippedMark);
}
#pragma GCC diagnostic pop

} // namespace

void RenderPage::SetUpFlattening() {
    m_flatten.SetUp(m_render_width, m_render_height);
    RenderState::Flattening f;
    f.id_map = m_flatten.IdMap().empty() ? nullptr : m_flatten.IdMap().data();
    f.pixel_bytes = m_flatten.PixelBytes();
    f.marks = m_flatten.Marks();
    f.painted = m_flatten.Painted();
    f.covered = m_flatten.Covered();
    f.id_capacity = FlattenState::kMaxZElements;
    f.relations = &m_flatten.Relations();
    f.covered_ratio_limit = m_flatten.GetSecondThreshold();
    f.covered_count_limit = m_flatten.GetThirdThreshold();
    m_render_state->SetFlattening(f);
    m_fill->SetFlattening(true, m_flatten.Marks(), &MeasureOutside, this);
}

void RenderPage::IncrementZId() {
    if (!m_flatten.Increment())
        throw Common::Exception::Format("m_z_id < MaxZElements()", __LINE__, __FILE__,
                                        VQZ_FUNCTION_NAME,
                                        "Document has too many elements for flattener");
    m_render_state->SetCurrentElement(m_flatten.GetZId());
    m_fill->SetElementId(m_flatten.GetZId());
}

void RenderPage::SkipForm(Element& form, FormSet& forms) {
    const IFormXObj* xobj = form.GetFormXObj();
    bool isolated = false, knockout = false;
    if (!xobj || xobj->IsTransparencyGroup(isolated, knockout) || !m_source)
        return;
    const SDF::Obj* key = form.GetXObject();
    if (!key || forms.count(key) || static_cast<int>(forms.size()) >= kMaxNestingDepth)
        return;
    forms.insert(key);
    m_source->FormBegin();
    // The form's reading level and its place in `forms` are given back also
    // when counting throws.
    struct Leave {
        IElementReader& source;
        FormSet& forms;
        const SDF::Obj* key;
        ~Leave() {
            source.End();
            forms.erase(key);
        }
    } leave{*m_source, forms, key};
    while (Element* e = m_source->Next()) {
        if (e->GetType() == Element::e_form)
            SkipForm(*e, forms);
        IncrementZId();
    }
}

void RenderPage::MarkZId(int32_t id, uint8_t value) { m_flatten.Mark(id, value); }

int32_t RenderPage::GetElementIdAt(int32_t column, int32_t row) const {
    return m_flatten.IdAt(column, row);
}

} // namespace PDF
} // namespace vqz
