// Sound annotations: a 20 x 20 speaker or microphone icon in /C (white
// without /C).
#pragma once

#include "PDF/Annots/Markup.h"

namespace vqz {
namespace PDF {
namespace Annots {

class Sound : public Markup {
public:
    enum Icon { e_Speaker = 0, e_Mic = 1, e_Unknown = 2 };

    explicit Sound(SDF::Obj* dict) : Markup(dict) {}

    // /Name compared exactly with "Speaker" and "Mic"; e_Unknown for any
    // other name and when /Name is missing (both draw the speaker).
    int32_t GetIcon() const;
    void RefreshAppearanceImpl() override;
};

} // namespace Annots
} // namespace PDF
} // namespace vqz
