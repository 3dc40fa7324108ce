// The options of a list box, one per line, the selected ones on a
// highlight, scrolled so that the first selected option shows.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "Common/Rect.h"
#include "PDF/Annots/Field.h"
#include "PDF/Annots/TextFieldValueDetail.h"
#include "PDF/Annots/AnnotDetail.h"
#include "PDF/Content/ElementBuilder.h"
#include "PDF/Content/ElementWriter.h"
#include "PDF/Content/GStateImpl.h"
#include "SDF/Obj.h"

namespace vqz {
namespace PDF {
namespace acroforms {

namespace {

constexpr double kLineHeight = 1.2;
constexpr double kDefaultSize = 12;
// A size this small still shows the options as lines.
constexpr double kMinSize = 1;
constexpr double kLeftPad = 2;
constexpr double kTopPad = 1.5;
// A last line showing less than this part of itself is not shown.
constexpr double kPartialLine = 0.85;
constexpr double kHighlight[3] = {0.6, 0.75, 0.85};
// Line counts beyond this are as good as endless (and fit an int).
constexpr double kMaxLines = 1e9;

// The text an option shows, or false for an element that is no option.
bool OptionText(SDF::Obj* option, UString& out) {
    if (!option)
        return false;
    if (option->IsString()) {
        option->GetAsPDFText(out);
        return true;
    }
    if (option->IsArray() && option->Size() >= 2) {
        SDF::Obj* display = option->GetAt(1);
        if (display && display->IsString()) {
            display->GetAsPDFText(out);
            return true;
        }
    }
    return false;
}

int32_t ToLines(double v) {
    if (!(v > 0))
        return 0;
    return static_cast<int32_t>(std::min(v, kMaxLines));
}

void WriteTextEnd(ElementBuilder& builder, ElementWriter& writer) {
    ElementBuilderImpl& e = builder.GetImpl();
    e.PrepareNext();
    e.SetType(Element::e_text_end);
    e.SetReady(true);
    writer.WriteElement(e);
}

} // namespace

void WriteListBox(const ValueLayout& layout, Field& field) {
    ElementBuilder& builder = *layout.builder;
    ElementWriter& writer = *layout.writer;
    GStateImpl& gs = *builder.GetImpl().GetGStateImpl();
    const double content_width = layout.width - 2 * layout.border;
    const double content_height = layout.height - 2 * layout.border;
    SDF::Obj* opt = field.GetOptArray();

    double size = gs.GetFontSize();
    if (size == 0) {
        size = kDefaultSize;
        gs.SetFont(layout.font, size);
        double widest = 0;
        for (size_t i = 0; opt && i < opt->Size(); ++i) {
            SDF::Obj* option = opt->GetAt(i);
            UString text;
            if (option && option->IsString() && OptionText(option, text))
                widest = std::max(widest, RunWidth(builder.MakeTextRunForFont(text, layout.font)));
        }
        if (widest > content_width)
            size = std::max(std::trunc(content_width / widest * kDefaultSize), kMinSize);
    }
    const double leading = kLineHeight * size;
    gs.SetFont(layout.font, size);
    gs.SetLeading(leading);

    // A text object start puts the text position at the origin, which the
    // bounding box of the reference run is measured from.
    builder.MakeTextBegin();
    Element& reference = builder.MakeTextRunForFont(UString("he"), layout.font);
    Rect box;
    const double bottom = reference.GetBBox(box) ? std::min(box.y1, box.y2) : 0;
    Common::Matrix2D m = reference.GetTextMatrix();
    m.m_h += layout.border + kLeftPad;
    m.m_v += layout.height - std::min(leading, layout.height) - kTopPad;

    if (!opt || !(leading > 0))
        return;
    const std::vector<int32_t> selected = Field::GetSelectedOptions(field.GetSDFObj());
    const auto n = static_cast<int32_t>(std::min<size_t>(opt->Size(), INT32_MAX / 2));

    int32_t visible = ToLines(std::floor(content_height / leading) + 0.1);
    int32_t first = 0;
    int32_t end = std::min(n, visible);
    if (!selected.empty()) {
        const int32_t k = selected.front();
        if (n - k < visible) {
            const double lines = content_height / leading;
            const double rest = lines - ToLines(lines + 0.001);
            if (rest < kPartialLine)
                --visible;
            else
                m.m_v += (rest - 1) * leading;
            first = std::max(n - visible, 0);
            end = n;
        } else {
            first = std::max(k, 0);
            end = std::min(k + visible, n);
        }
    }

    size_t next = 0;
    for (int32_t i = first; i < end; ++i) {
        if (next < selected.size() && selected[next] == i) {
            WriteTextEnd(builder, writer);
            Element& bar = builder.MakeRect(layout.border, m.m_v + bottom, content_width, leading);
            bar.SetPathFill(true);
            bar.SetPathStroke(false);
            gs.SetFillColorSpace(annotdetail::CreateDeviceColorSpace(3));
            gs.SetFillColor(ColorValue{kHighlight[0], kHighlight[1], kHighlight[2]});
            writer.WriteElement(bar);
            writer.WriteElement(builder.MakeTextBegin());
            gs.SetFillColor(ColorValue{0, 0, 0});
            ++next;
        }
        UString text;
        if (!OptionText(opt->GetAt(static_cast<size_t>(i)), text))
            continue;
        Element& run = builder.MakeTextRunForFont(text, layout.font);
        SetTextMatrix(run, m);
        m.m_v -= leading;
        writer.WriteElement(run);
    }
}

} // namespace acroforms
} // namespace PDF
} // namespace vqz
