#include "SDF/Save/ObjStreamVisitor.h"

#include <cstring>

#include "Common/Exception.h"
#include "SDF/Indirect.h"
#include "SDF/NameIds.h"
#include "SDF/SDFDocImpl.h"
#include "SDF/Save/MarkReferencedVst.h"
#include "SDF/Save/PageTreeWalk.h"
#include "SDF/Save/SaveJournal.h"
#include "SDF/Save/UnencryptedScope.h"

namespace vqz {
namespace SDF {

namespace {

// Whether `obj` has a name under `key` that starts with `prefix`.
bool NameStartsWith(Obj& obj, Names::NameId key, const char* prefix) {
    Obj* value = obj.FindObj(key);
    return value && value->IsName() &&
           std::strncmp(value->GetName(), prefix, std::strlen(prefix)) == 0;
}

// Marks every page object and every signature field among the pages'
// annotations: they are never packed.
void MarkPagesAndSignatures(const std::vector<Obj*>& pages) {
    for (Obj* page : pages) {
        try {
            page->SetMark(true);
            Obj* annots = page->FindObj(Names::e_Annots);
            if (!annots || !annots->IsArray())
                continue;
            for (size_t i = 0, n = annots->Size(); i < n; ++i) {
                Obj* annot = annots->GetAt(i);
                if (annot && annot->IsDict() && NameStartsWith(*annot, Names::e_Subtype, "Widget") &&
                    NameStartsWith(*annot, Names::e_FT, "Sig"))
                    annot->SetMark(true);
            }
        } catch (const Common::Exception&) {
            // An unreadable page or annotation is not packed either: it is
            // never reached through the catalog walk below.
        }
    }
}

} // namespace

void ObjStreamVisitor::Visit(Indirect& entry) {
    if (entry.IsFree()) {
        if (entry.GetObjNum() != 0)
            NullForFreeEntry(entry, mp_journal);
        return;
    }
    if (entry.IsMarked())
        return;
    entry.SetMark(true);
    try {
        if (!entry.GetObj()->IsStream())
            m_groups.Add(&entry);
    } catch (const Common::Exception&) {
        // Not packed; the body writer meets the object again and reports it.
        return;
    }
    m_queue.push_back(&entry);
}

void ObjStreamVisitor::Traverse(Obj& obj) {
    obj.Accept(*this);
    while (!m_queue.empty()) {
        Indirect* entry = m_queue.back();
        m_queue.pop_back();
        try {
            entry->GetObj()->Accept(*this);
        } catch (const Common::Exception&) {
            // Its contents are not visited; what they lead to is written as
            // ordinary objects.
        }
    }
}

void BuildObjectStreams(DocImpl& doc, std::set<uint32_t>& compressed, Indirect* never_packed,
                        SaveJournal* journal) {
    Obj* catalog = nullptr;
    try {
        catalog = doc.GetRoot();
        if (!catalog->IsDict() || !catalog->FindObj(Names::e_Pages))
            return;
    } catch (const Common::Exception&) {
        return;
    }

    ObjStmGroupBuilder groups(doc, compressed, journal);
    ObjStreamVisitor visitor(groups, journal);
    // Objects in an object stream keep their strings in clear: the stream
    // is encrypted as a whole when it is written.
    EncryptStringsSwitch clear_strings(doc, false);
    try {
        doc.ClearMarks();
        if (never_packed)
            never_packed->SetMark(true);
        // Signatures to make are written with their placeholders in the body.
        for (Indirect* signature : doc.GetPendingSignatures().GetRegistered())
            signature->SetMark(true);
        const std::vector<Obj*> pages = CollectPages(catalog->FindObj(Names::e_Pages));
        MarkPagesAndSignatures(pages);
        for (Names::NameId key : {Names::e_Outlines, Names::e_StructTreeRoot, Names::e_Names,
                                  Names::e_Pages, Names::e_PageLabels, Names::e_Info})
            if (Obj* value = catalog->FindObj(key))
                visitor.Traverse(*value);
        for (Obj* page : pages) {
            try {
                visitor.Traverse(*page->GetDirectObj());
            } catch (const Common::Exception&) {
            }
        }
        doc.ClearMarks();
    } catch (const Common::Exception&) {
        // What was grouped so far is still packed.
        doc.ClearMarks();
    }
    groups.Flush();
}

} // namespace SDF
} // namespace vqz
