// The factory of the simple fonts (one-byte codes): picks the class by the
// font dictionary's Subtype.
#pragma once

namespace vqz {
namespace SDF {
class Obj;
}
namespace PDF {
class FontImpl;
namespace Fnt {

// A new Type1Font, MMType1Font, TrueTypeFont (TrueType and OpenType) or
// Type3Font for `font_dict`; null for any other subtype. Throws what the
// font's constructor throws.
FontImpl* CreateSimpleFont(SDF::Obj* font_dict);

} // namespace Fnt
} // namespace PDF
} // namespace vqz
