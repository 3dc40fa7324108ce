// The widget annotation of an interactive form field.
//
// A widget knows the field behind it, its own default-appearance string, its
// /MK colours and caption. Its appearance refresh draws push buttons (a
// rounded frame, background and centred caption) and check boxes and radio
// buttons (an "Off" appearance and an on appearance with a vector symbol,
// under the on-state name the widget already uses, "Yes" when it has none,
// in a state dictionary that replaces a single /N stream); text and
// choice fields are rebuilt by the field itself (Field::RefreshAppearance),
// which afterwards brings a button's appearance state in line with its value.
#pragma once

#include <string>

#include "PDF/Annots/Annot.h"
#include "PDF/Annots/Field.h"

namespace vqz {
namespace PDF {

class ElementBuilder;
class ElementWriter;

namespace Annots {

class Widget : public Annot {
public:
    explicit Widget(SDF::Obj* dict) : Annot(dict) {}

    // The form field of the widget: over the widget dictionary itself when
    // /FT is found on it or up its /Parent chain; otherwise over the /P
    // value (null when absent), a handle that is not a valid field.
    Field GetField() const;
    // The widget's own /DA (not inherited) as text; empty when absent.
    UString GetDefaultAppearance() const;
    // /MK /BC and /MK /BG (creating an empty /MK when missing).
    ColorValue GetBorderColor() const;
    ColorValue GetBackgroundColor() const;
    // /MK /CA when it is a string, else empty.
    UString GetCaption() const;

    // Removes the font operators ("/Name size Tf") from a default-appearance
    // string, keeping its other operators, and pads a non-empty result with
    // a blank on each side.
    static void StripFontFromDA(std::string& da);

    // The next refresh rebuilds only the button state currently shown.
    void ForceRefresh() override { m_force_refresh = true; }
    bool IsForceRefresh() const { return m_force_refresh; }
    void RefreshAppearanceImpl() override;

    void RefreshPushButtonAppearance();
    void RefreshCheckAppearance();

private:
    // The frame of a button: the rounded border path (closed for push
    // buttons) or, for the radio dot, a circle; filled and stroked after
    // the /MK colours.
    void WriteButtonFrame(ElementWriter& writer, ElementBuilder& builder, bool dot,
                          bool close) const;

    bool m_force_refresh = false;
};

} // namespace Annots
} // namespace PDF
} // namespace vqz
