// The appearance of text and choice fields: the old appearance is used as a
// template, and only the value inside its /Tx marked-content block is
// written anew.
#include <cstring>
#include <vector>

#include "Common/Exception.h"
#include "Common/Rect.h"
#include "PDF/Annots/Annot.h"
#include "PDF/Annots/AnnotDetail.h"
#include "PDF/Annots/Field.h"
#include "PDF/Annots/FieldAppearance.h"
#include "PDF/Annots/TextFieldValue.h"
#include "PDF/Content/ContentResources.h"
#include "PDF/Content/ElementBuilder.h"
#include "PDF/Content/ElementReader.h"
#include "PDF/Content/ElementReaderImpl.h"
#include "PDF/Content/ElementWriter.h"
#include "PDF/Content/GState.h"
#include "SDF/Obj.h"
#include "SDF/SDFDoc.h"

namespace vqz {
namespace PDF {

namespace {

SDF::SDFDoc& DocOf(SDF::Obj* obj) {
    SDF::SDFDoc* doc = obj->GetDoc();
    VQZ_CHECK(doc, "The form field is not part of a document");
    return *doc;
}

bool HasRectArray(SDF::Obj* widget) {
    SDF::Obj* rect = widget->FindObj("Rect");
    return rect && rect->IsArray();
}

bool IsTextElement(Element::Type type) {
    return type == Element::e_text_begin || type == Element::e_text ||
           type == Element::e_text_new_line || type == Element::e_text_end;
}

bool IsTxTag(const Element& e) {
    SDF::Obj* tag = e.GetMCTag();
    return tag && tag->IsName() && std::strcmp(tag->GetName(), "Tx") == 0;
}

// Sets /MK /R for the page's rotation while the value is laid out, unless
// the widget has its own; the destructor takes it away again.
class PageRotationScope {
public:
    explicit PageRotationScope(SDF::Obj* widget) : mp_widget(widget) {
        if (!annotdetail::HasPageDict(widget))
            return;
        m_code = annotdetail::GetPageRotation(widget);
        if (m_code == 0)
            return;
        SDF::Obj* mk = widget->FindObj("MK");
        if (mk && mk->IsDict() && mk->FindObj("R")) {
            m_code = 0;
            return;
        }
        m_created_mk = !(mk && mk->IsDict());
        annotdetail::GetMKDict(widget)->PutNumber("R", 90.0 * m_code);
    }
    ~PageRotationScope() {
        if (m_code == 0)
            return;
        if (m_created_mk) {
            mp_widget->Erase("MK");
        } else if (SDF::Obj* mk = mp_widget->FindObj("MK"); mk && mk->IsDict()) {
            mk->Erase("R");
        }
    }
    PageRotationScope(const PageRotationScope&) = delete;
    PageRotationScope& operator=(const PageRotationScope&) = delete;

    // The quarter turns set (1 to 3), 0 when none were.
    int32_t Code() const { return m_code; }

private:
    SDF::Obj* mp_widget;
    int32_t m_code = 0;
    bool m_created_mk = false;
};

// Copies elements of the old appearance, keeping marked-content ends only
// for the beginnings that were copied.
class TemplateCopier {
public:
    TemplateCopier(ElementReader& reader, ElementWriter& writer)
        : m_reader(reader), m_writer(writer) {}

    // Copies up to and including the /Tx block's start, without text; true
    // when it was found.
    bool CopyHead() {
        for (Element* e = m_reader.Next(); e; e = m_reader.Next()) {
            const Element::Type type = e->GetType();
            if (IsTextElement(type))
                continue;
            if (type == Element::e_marked_content_begin) {
                const bool tx = IsTxTag(*e);
                m_open.push_back(tx);
                if (tx) {
                    m_writer.WriteElement(*e);
                    return true;
                }
                continue;
            }
            CopyOther(*e);
        }
        return false;
    }

    // Copies what follows the value, without paths, text or forms.
    void CopyTail() {
        for (Element* e = m_reader.Next(); e; e = m_reader.Next()) {
            const Element::Type type = e->GetType();
            if (type == Element::e_path || type == Element::e_form || IsTextElement(type))
                continue;
            if (type == Element::e_marked_content_begin)
                m_open.push_back(true);
            CopyOther(*e);
        }
    }

private:
    void CopyOther(Element& e) {
        if (e.GetType() == Element::e_marked_content_end) {
            const bool copied = m_open.empty() || m_open.back();
            if (!m_open.empty())
                m_open.pop_back();
            if (!copied)
                return;
        }
        m_writer.WriteElement(e);
    }

    ElementReader& m_reader;
    ElementWriter& m_writer;
    std::vector<bool> m_open;
};

// [cos t, sin t, -sin t, cos t, tx, ty] for the page's quarter turns.
void TurnForPage(GState& gs, int32_t code, double w, double h) {
    switch (code) {
    case 1: gs.Concat(0, 1, -1, 0, w, 0); break;
    case 2: gs.Concat(-1, 0, 0, -1, w, h); break;
    case 3: gs.Concat(0, -1, 1, 0, 0, h); break;
    default: break;
    }
}

} // namespace

void Field::RefreshAppearance() {
    if (!IsValid())
        return;
    switch (GetType()) {
    case e_text:
    case e_choice:
        RefreshTextAppearance();
        break;
    case e_check:
    case e_radio:
        UpdateButtonState();
        break;
    default:
        break;
    }
}

void Field::WriteDefaultAppearance() {
    VQZ_CHECK(mp_obj && mp_obj->IsDict(), "Field is not valid.");
    ElementWriter writer;
    writer.BeginNewStream(DocOf(mp_obj));
    acroforms::WriteWidgetBackground(writer, *this);
    writer.WriteText();
    writer.WriteBuffer(" /Tx BMC\nEMC\n ");
    SDF::Obj* stream = writer.End();
    const Rect rect = Annot(mp_obj).GetRect();
    mp_obj->PutBool("_folian_default_AP", true);
    acroforms::SetupAppearanceXObject(stream, rect.Width(), rect.Height(), mp_obj);
    mp_obj->PutDict("AP")->Put("N", stream);
}

void Field::RefreshTextAppearance() {
    VQZ_CHECK(mp_obj && mp_obj->IsDict(), "Field is not valid.");
    if (!HasRectArray(mp_obj))
        return;
    Annot widget(mp_obj);
    const Rect rect = widget.GetRect();
    SDF::Obj* old = widget.GetAppearance();
    if (acroforms::AppearanceSizeDiffers(mp_obj, rect) || !old || !old->IsStream()) {
        WriteDefaultAppearance();
        old = widget.GetAppearance();
        VQZ_CHECK(old && old->IsStream(), "The field's appearance could not be made");
    }

    SDF::Obj* form = acroforms::GetAcroForm(mp_obj);
    SDF::Obj* form_dr = form ? form->FindObj("DR") : nullptr;
    if (form_dr && !form_dr->IsDict())
        form_dr = nullptr;
    ElementReader reader;
    reader.BeginStream(old, form_dr, nullptr, true);
    if (SDF::Obj* field_dr = GetResources()) {
        // Between the form's resources and the stream's own.
        std::vector<SDF::Obj*>& stack = reader.GetImpl()->GetResources().GetStack();
        stack.insert(stack.begin() + (form_dr ? 1 : 0), field_dr);
    }

    ElementWriter writer;
    writer.BeginNewStream(DocOf(mp_obj));
    TemplateCopier copier(reader, writer);
    const bool found = copier.CopyHead();
    {
        PageRotationScope turn(mp_obj);
        if (found) {
            ElementBuilder builder;
            Element& begin = builder.MakeTextBegin();
            TurnForPage(*begin.GetGState(), turn.Code(), rect.Width(), rect.Height());
            writer.WriteElement(begin);
            acroforms::WriteTextFieldValue(*this, rect, writer);
            ElementBuilderImpl& end = builder.GetImpl();
            end.PrepareNext();
            end.SetType(Element::e_text_end);
            end.SetReady(true);
            writer.WriteElement(end);
            copier.CopyTail();
        } else {
            writer.WriteText();
            writer.WriteBuffer(" /Tx BMC\nBT\n");
            acroforms::WriteTextFieldValue(*this, rect, writer);
            writer.WriteText();
            writer.WriteBuffer("\nET\nEMC\n");
        }
    }
    reader.End();
    SDF::Obj* stream = writer.End();
    acroforms::SetupAppearanceXObject(stream, rect.Width(), rect.Height(), mp_obj);
    // The old appearance's objects keep their dirty flags: an incremental
    // save after a form edit still writes them.
    widget.SetAppearance(stream);
}

} // namespace PDF
} // namespace vqz
