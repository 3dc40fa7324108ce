// The widget annotation of an interactive form field.
//
// Building widget appearances belongs to the form code, which is not part
// of the SDK yet: until it is, a refresh reports "not supported yet".
#pragma once

#include "PDF/Annots/Annot.h"

namespace vqz {
namespace PDF {
namespace Annots {

class Widget : public Annot {
public:
    explicit Widget(SDF::Obj* dict) : Annot(dict) {}

    // The form field of the widget: the widget dictionary itself when /FT is
    // found on it or up its /Parent chain; null otherwise.
    SDF::Obj* GetField() const;

    // The next refresh rebuilds appearances that exist.
    void ForceRefresh() override { m_force_refresh = true; }
    bool IsForceRefresh() const { return m_force_refresh; }
    void RefreshAppearanceImpl() override;

private:
    bool m_force_refresh = false;
};

} // namespace Annots
} // namespace PDF
} // namespace vqz
