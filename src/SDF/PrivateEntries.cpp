#include "SDF/PrivateEntries.h"

#include "SDF/Obj.h"
#include "SDF/SDFDocImpl.h"

namespace vqz {
namespace SDF {

namespace {
// The /Font dictionary of the private dictionary, both made when missing.
Obj* PrivateFontDict(DocImpl& doc) {
    Obj* root = doc.GetRoot();
    Obj* priv = root->FindObj(kPrivateDictKey);
    if (!priv)
        priv = root->PutDict(kPrivateDictKey);
    Obj* fonts = priv->FindObj(Names::e_Font);
    if (!fonts)
        fonts = priv->PutDict(Names::e_Font);
    return fonts;
}
} // namespace

Obj* GetPrivateEntry(DocImpl& doc, const char* key) { return PrivateFontDict(doc)->FindObj(key); }

void PutPrivateEntry(DocImpl& doc, const char* key, Obj* value) {
    PrivateFontDict(doc)->Put(key, value);
}

} // namespace SDF
} // namespace vqz
