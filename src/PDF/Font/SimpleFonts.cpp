/*
 * Resolves the font object only to read its Subtype, then passes the caller's original object, not
 * the resolved one, to the matching class's constructor.
 */
#include "PDF/Font/SimpleFonts.h"

#include "PDF/Font/TrueTypeFont.h"
#include "PDF/Font/Type1Font.h"
#include "PDF/Font/Type3Font.h"
#include "PDF/ObjReaders.h"
#include "SDF/Obj.h"

namespace vqz {
namespace PDF {
namespace Fnt {

FontImpl* CreateSimpleFont(SDF::Obj* font_dict) {
    SDF::Obj* dict = font_dict != nullptr ? font_dict->GetDirectObj() : nullptr;
    // Stays null for a null argument or a non-dictionary, so DirectEntry only ever sees a
    // dictionary.
    SDF::Obj* subtype = dict != nullptr && dict->IsDict() ? DirectEntry(dict, "Subtype") : nullptr;
    if (IsNameObj(subtype, "Type1"))
        return new Type1Font(font_dict);
    if (IsNameObj(subtype, "MMType1"))
        return new MMType1Font(font_dict);
    if (IsNameObj(subtype, "TrueType") || IsNameObj(subtype, "OpenType"))
        return new TrueTypeFont(font_dict);
    if (IsNameObj(subtype, "Type3"))
        return new Type3Font(font_dict);
    // Type0, the subtype of composite fonts, also ends here.
    return nullptr;
}

} // namespace Fnt
} // namespace PDF
} // namespace vqz
