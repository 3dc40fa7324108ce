/*
 * Brings a document's trailer and catalog into the state a save writes, and copies the input of a
 * document that has not changed. PrepareForSave alters the document itself, so a missing trailer
 * is refused before anything is touched, and the encryption dictionary it returns is left to the
 * caller to write. CopyOriginalFile stands apart and moves only bytes.
 */
#include "SDF/Save/SavePreparation.h"

#include "Common/Exception.h"
#include "Filters/Filter.h"
#include "Filters/FilterReader.h"
#include "Filters/FilterWriter.h"
#include "SDF/Indirect.h"
#include "SDF/NameIds.h"
#include "SDF/SDFDoc.h"
#include "SDF/SDFDocImpl.h"
#include "SDF/Save/FinalizeFonts.h"
#include "SDF/Save/ProgressMonitor.h"
#include "SDF/SecurityHandler.h"
#include "SDF/Str.h"

namespace vqz {
namespace SDF {

Obj* FindCatalog(Obj& trailer) {
    Obj* root = trailer.FindObj(Names::e_Root);
    return root && root->IsDict() ? root : nullptr;
}

Obj* PrepareForSave(DocImpl& doc, ProgressMonitor* progress) {
    Obj* trailer = doc.GetTrailer();
    VQZ_CHECK(trailer && (trailer->IsDict() || trailer->IsStream()), "The document has no trailer");
    FinalizeFonts(doc);
    Obj* catalog = FindCatalog(*trailer);

    // An encrypted document keeps its trailer as it is: the file key of the
    // older revisions is derived from /ID, also from an absent one, and a
    // handler with changed settings writes a new /ID itself.
    if (!trailer->FindObj(Names::e_ID) && !doc.GetSecurityHandler()) {
        SDFDoc* handle = doc.GetSDFDoc();
        VQZ_CHECK(handle, "The document has no handle to make its identifier with");
        uint8_t id[16];
        handle->GenerateID(id);
        Obj* ids = trailer->PutArray(Names::e_ID);
        ids->PushBack(new Str(id, 16));
        ids->PushBack(new Str(id, 16));
    }

    // Without a catalog there is nothing to strip, and the preparation goes on.
    if (catalog) {
        Obj* prefs = catalog->FindObj(Names::e_ViewerPreferences);
        if (prefs && prefs->IsDict() && prefs->FindObj(Names::e_Rights))
            prefs->Erase(Names::e_Rights);
        Obj* perms = catalog->FindObj(Names::e_Perms);
        if (perms && perms->IsDict() && perms->FindObj(Names::e_UR3))
            perms->Erase(Names::e_UR3);
    }

    Obj* encrypt = nullptr;
    // Without a handler strings and streams go out in clear, so a leftover /Encrypt would make
    // readers decrypt plain data.
    if (SecurityHandler* handler = doc.GetSecurityHandler())
        encrypt = handler->FillEncryptDict(doc.GetSDFDoc());
    else if (trailer->FindObj(Names::e_Encrypt))
        trailer->Erase(Names::e_Encrypt);

    if (progress) {
        // The count is taken last, so entries added by the steps above are in the range.
        progress->SetRange(0, static_cast<int64_t>(doc.GetXRefSize()));
        progress->SetStep(1);
    }
    return encrypt;
}

void CopyOriginalFile(DocImpl& doc, Filters::Filter& output) {
    Filters::Filter* input = doc.GetInput();
    VQZ_CHECK(input, "The document has no input to copy");
    // Earlier reads may have left the input at any position; the copy has to start at the first
    // byte. The old position is not put back.
    input->Seek(0, Filters::Filter::e_begin);
    Filters::FilterReader reader(*input);
    Filters::FilterWriter writer(output);
    writer.WriteFilter(reader);
    writer.FlushAll();
}

} // namespace SDF
} // namespace vqz
