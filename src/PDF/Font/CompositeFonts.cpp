/*
 * Picks the class for a composite or CID font by comparing the dictionary's Subtype name, null
 * where none fits.
 */
#include "PDF/Font/CompositeFonts.h"

#include "PDF/Font/CIDType0Font.h"
#include "PDF/Font/CIDType2Font.h"
#include "PDF/Font/Type0Font.h"
#include "PDF/ObjReaders.h"
#include "SDF/Obj.h"

namespace vqz {
namespace PDF {
namespace Fnt {

FontImpl* CreateCompositeFont(SDF::Obj* font_dict) {
    SDF::Obj* dict = font_dict != nullptr ? font_dict->GetDirectObj() : nullptr;
    SDF::Obj* subtype = dict != nullptr && dict->IsDict() ? DirectEntry(dict, "Subtype") : nullptr;
    // The constructors receive font_dict as passed in, not the resolved dict, which serves only to
    // read the Subtype.
    if (IsNameObj(subtype, "Type0"))
        return new Type0Font(font_dict);
    if (IsNameObj(subtype, "CIDFontType0"))
        return new CIDType0Font(font_dict);
    if (IsNameObj(subtype, "CIDFontType2"))
        return new CIDType2Font(font_dict);
    return nullptr;
}

} // namespace Fnt
} // namespace PDF
} // namespace vqz
