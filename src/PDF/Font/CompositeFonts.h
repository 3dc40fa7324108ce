// The font factory's share for composite fonts: Type0 fonts and their CID
// descendants.
#pragma once

#include "PDF/Font/FontImpl.h"

namespace vqz {
namespace PDF {
namespace Fnt {

// A new Type0Font, CIDType0Font or CIDType2Font for a dictionary of Subtype
// Type0, CIDFontType0 or CIDFontType2 (owned by the caller); null for every
// other dictionary. The constructors' errors pass.
FontImpl* CreateCompositeFont(SDF::Obj* font_dict);

} // namespace Fnt
} // namespace PDF
} // namespace vqz
