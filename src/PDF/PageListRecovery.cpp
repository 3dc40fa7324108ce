/*
 * Tests whether a page tree yields a first page and, for when it does not, finds page dictionaries
 * by scanning the cross-reference table. PageTreeGivesAPage makes the test, FindPageObjects
 * gathers the pages by /Type, and AdoptRecoveredPage readies one for a new root. Objects that
 * throw this library's exception while being read count as absent, so one damaged object does not
 * stop the scan.
 */
#include "PDF/PageListRecovery.h"

#include "Common/Exception.h"
#include "PDF/ObjReaders.h"
#include "PDF/Page.h"
#include "PDF/PageIterator.h"
#include "SDF/Indirect.h"
#include "SDF/Obj.h"
#include "SDF/SDFDocImpl.h"
#include "SDF/XRefTable.h"

namespace vqz {
namespace PDF {

bool IsLoadableDict(SDF::Obj* node) {
    try {
        return node && !(node->IsIndirect() && node->IsFree()) && node->IsDict();
    } catch (const Common::Exception&) {
        return false;
    }
}

bool PageTreeGivesAPage(SDF::Obj* root) {
    if (!IsLoadableDict(root))
        return false;
    try {
        if (ReadPageTreeCount(root) <= 0)
            return false;
        // A placeholder given for a bad first kid counts as page 1 here, so one missing kid does
        // not fail the tree.
        return PageIterator(root, 1).GetPageNumber() == 1;
    } catch (const Common::Exception&) {
        return false;
    }
}

void ForEachObjectOfType(SDF::DocImpl& doc, const char* type,
                         const std::function<bool(SDF::Indirect*)>& visit) {
    SDF::XRefTable& xref = doc.GetXRef();
    xref.Fold();
    // Object number 0 heads the free list in a PDF cross-reference table, so the scan starts at 1.
    for (size_t i = 1; i < xref.Size(); ++i) {
        // Empty slots (gaps of a rebuilt table) hold no object.
        SDF::Indirect* entry = xref.At(i);
        if (!entry || entry->IsFree())
            continue;
        bool found = false;
        try {
            SDF::Obj* obj = entry->GetDirectObj();
            found = obj && obj->IsDict() && IsNameObj(obj->FindObj("Type"), type);
        } catch (const Common::Exception&) {
            // An object that cannot be read is of no type.
        }
        // Called outside the try, so an exception from `visit` reaches the caller.
        if (found && !visit(entry))
            return;
    }
}

std::vector<SDF::Indirect*> FindPageObjects(SDF::DocImpl& doc) {
    std::vector<SDF::Indirect*> pages;
    ForEachObjectOfType(doc, "Page", [&](SDF::Indirect* page) {
        pages.push_back(page);
        return true;
    });
    return pages;
}

void AdoptRecoveredPage(SDF::Obj* page, SDF::Obj* root) {
    for (const char* key : {"Resources", "MediaBox", "CropBox", "Rotate"}) {
        try {
            if (page->FindObj(key))
                continue;
            if (SDF::Obj* inherited = IMPL_VQZ_PageFindInheritedAttribute(page, key))
                page->Put(key, inherited->Clone());
        } catch (const Common::Exception&) {
            // An old tree node that cannot be read gives nothing.
        }
    }
    // This must come last: the lookups above climb the old /Parent chain, which this overwrites.
    page->Put("Parent", root);
}

} // namespace PDF
} // namespace vqz
