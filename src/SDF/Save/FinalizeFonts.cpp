#include "SDF/Save/FinalizeFonts.h"

#include "Common/Exception.h"
#include "SDF/Indirect.h"
#include "SDF/NameIds.h"
#include "SDF/PrivateEntries.h"
#include "SDF/SDFDocImpl.h"
#include "SDF/Save/CompressJBIG2Images.h"
#include "SDF/Save/SavePreparation.h"

namespace vqz {
namespace SDF {

namespace {

void ErasePrivateFontKeys(Obj& font) {
    for (const char* key : kPrivateFontKeys)
        if (font.FindObj(key))
            font.Erase(key);
}

} // namespace

void FinalizeFonts(DocImpl& doc) {
    CompressJBIG2Images(doc);
    Obj* trailer = doc.GetTrailer();
    Obj* catalog = trailer ? FindCatalog(*trailer) : nullptr;
    Obj* priv = catalog ? catalog->FindObj(kPrivateDictKey) : nullptr;
    if (!priv)
        return;
    const bool catalog_dirty = catalog->IsDirty();
    Obj* fonts = priv->IsDict() ? priv->FindObj(Names::e_Font) : nullptr;
    if (fonts && fonts->IsDict()) {
        for (auto it = fonts->DictBegin(); it != fonts->DictEnd(); ++it) {
            Obj* font = it->second ? it->second->GetDirectObj() : nullptr;
            if (!font || !font->IsDict())
                continue;
            ErasePrivateFontKeys(*font);
            if (Obj* descendants = font->FindObj(Names::e_DescendantFonts);
                descendants && descendants->IsArray())
                for (size_t i = 0, n = descendants->Size(); i < n; ++i)
                    if (Obj* cid_font = descendants->GetAt(i)->GetDirectObj();
                        cid_font && cid_font->IsDict())
                        ErasePrivateFontKeys(*cid_font);
            VQZ_CHECK(!font->FindObj(Names::e__Subst),
                      "Embedding the fonts generated while editing is not supported yet");
        }
    }
    catalog->Erase(kPrivateDictKey);
    if (!catalog_dirty)
        catalog->SetDirty(false);
}

} // namespace SDF
} // namespace vqz
