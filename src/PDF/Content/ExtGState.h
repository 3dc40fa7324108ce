// Application of ExtGState dictionaries (the gs operator) to a graphics state,
// and the blend-mode names.
#pragma once

namespace vqz {
namespace SDF {
class Obj;
}
namespace PDF {

class ElementBuilderImpl;

// Blend-mode numbers.
enum BlendMode : int {
    e_bl_compatible = 0,
    e_bl_normal = 1,
    e_bl_multiply = 2,
    e_bl_screen = 3,
    e_bl_difference = 4,
    e_bl_darken = 5,
    e_bl_lighten = 6,
    e_bl_color_dodge = 7,
    e_bl_color_burn = 8,
    e_bl_exclusion = 9,
    e_bl_hard_light = 10,
    e_bl_overlay = 11,
    e_bl_soft_light = 12,
    e_bl_luminosity = 13,
    e_bl_hue = 14,
    e_bl_saturation = 15,
    e_bl_color = 16,
};

// The number of a blend-mode name (exact, case-sensitive); -1 for any other
// text, a null text and a text of fewer than two characters.
int BlendModeFromName(const char* name);
// The name of a blend-mode number; null outside 0 to 16.
const char* BlendModeName(int mode);

// Applies every known entry of the ExtGState dictionary `dict` to the
// element's current graphics state, in key order. At the document's repair
// level 3 or more, unknown blend-mode names are rewritten to Normal in the
// dictionary (issue 21021); at a level above 0, a TR value /Default is
// rewritten to /Bad. Values of the wrong kind raise the object layer's error;
// the entries before them stay applied.
void ApplyExtGState(ElementBuilderImpl& element, SDF::Obj* dict);

} // namespace PDF
} // namespace vqz
