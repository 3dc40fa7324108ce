#include "PDF/PDFDoc.h"

#include <cstdint>
#include <string>
#include <vector>

#include "Common/Exception.h"
#include "Filters/MappedFile.h"
#include "PDF/ObjReaders.h"
#include "PDF/PageListRecovery.h"
#include "SDF/Array.h"
#include "SDF/Dict.h"
#include "SDF/Indirect.h"
#include "SDF/Name.h"
#include "SDF/Obj.h"
#include "SDF/SDFDoc.h"
#include "SDF/SDFDocImpl.h"
#include "SDF/Save/DocumentSave.h"
#include "SDF/Save/SDFLinarDoc.h"

namespace vqz {
namespace PDF {

namespace {
SDF::Obj* FindDict(SDF::Obj* dict, const char* key) {
    SDF::Obj* value = dict ? dict->FindObj(key) : nullptr;
    return value && value->IsDict() ? value : nullptr;
}

SDF::Obj* GetOCProperties(PDFDoc& doc) { return FindDict(doc.GetRoot(), "OCProperties"); }
} // namespace

PDFDoc::PDFDoc() : mp_doc(std::make_unique<SDF::SDFLinarDoc>()) {
    InstallPageWalk();
    SDF::DocImpl& impl = mp_doc->GetImpl();
    SDF::Indirect* catalog = SDF::CreateIndirectDict(impl);
    SDF::Indirect* pages = SDF::CreateIndirectDict(impl);
    catalog->PutName("Type", "Catalog");
    catalog->PutName("Version", "1.4");
    catalog->Put("Pages", pages);
    pages->PutName("Type", "Pages");
    pages->PutNumber("Count", 0);
    pages->PutArray("Kids");
    impl.GetTrailer()->Put("Root", catalog);
}

PDFDoc::PDFDoc(const UString& path)
    : mp_doc(std::make_unique<SDF::SDFLinarDoc>(std::make_unique<Filters::MappedFile>(path),
                                                true)),
      m_root_checked(false) {
    InstallPageWalk();
    RepairRoot();
}

PDFDoc::PDFDoc(std::unique_ptr<SDF::SDFDoc> doc) : mp_doc(std::move(doc)) {
    VQZ_CHECK(mp_doc, "The document is missing");
    InstallPageWalk();
    SDF::InstallDocSaver();
}

PDFDoc::~PDFDoc() = default;

void PDFDoc::Save(const UString& path, uint32_t flags, SDF::ProgressMonitor* progress) {
    mp_doc->Save(path, flags, progress);
}

void PDFDoc::Save(const uint8_t*& out_buf, size_t& out_size, uint32_t flags,
                  SDF::ProgressMonitor* progress) {
    mp_doc->Save(out_buf, out_size, flags, progress);
}

void PDFDoc::Save(Filters::Filter& output, uint32_t flags, SDF::ProgressMonitor* progress) {
    mp_doc->Save(output, flags, progress);
}

namespace {
// Whether the objects of `impl` read as they are meant to: an encrypted
// document's only once its password was accepted.
bool ObjectsReadable(SDF::DocImpl& impl) {
    SDF::Obj* encrypt = nullptr;
    std::string filter;
    int32_t v = 0, length = 0;
    return impl.HasReadSecurityHandler() || !impl.GetDocSecHdlrInfo(encrypt, filter, v, length);
}

// The first catalog of `impl` with a dictionary /Pages, or null.
SDF::Indirect* FindCatalog(SDF::DocImpl& impl) {
    SDF::Indirect* catalog = nullptr;
    ForEachObjectOfType(impl, "Catalog", [&](SDF::Indirect* candidate) {
        SDF::Obj* pages = nullptr;
        try {
            pages = candidate->FindObj("Pages");
        } catch (const Common::Exception&) {
        }
        if (!IsLoadableDict(pages))
            return true;
        catalog = candidate;
        return false;
    });
    return catalog;
}

// A new catalog for a document none of whose catalogs can be read: over the
// first page tree node that has no parent, or else over an empty tree (the
// page objects of the file are then recovered into it).
SDF::Indirect* MakeCatalog(SDF::DocImpl& impl) {
    SDF::Indirect* tree = nullptr;
    ForEachObjectOfType(impl, "Pages", [&](SDF::Indirect* node) {
        try {
            if (node->FindObj("Parent"))
                return true;
        } catch (const Common::Exception&) {
            return true;
        }
        tree = node;
        return false;
    });
    if (!tree) {
        tree = SDF::CreateIndirectDict(impl);
        tree->PutName("Type", "Pages");
        tree->PutArray("Kids");
        tree->PutNumber("Count", 0);
    }
    SDF::Indirect* catalog = SDF::CreateIndirectDict(impl);
    catalog->PutName("Type", "Catalog");
    catalog->Put("Pages", tree);
    return catalog;
}
} // namespace

void PDFDoc::RepairRoot() {
    SDF::DocImpl& impl = mp_doc->GetImpl();
    SDF::Obj* trailer = impl.GetTrailer();
    if (!trailer || !(trailer->IsDict() || trailer->IsStream()))
        return;
    // Until an encrypted document's password is known its objects do not
    // read: the check waits for the first use of the catalog.
    if (!ObjectsReadable(impl))
        return;
    m_root_checked = true;
    SDF::Obj* root = nullptr;
    try {
        root = trailer->FindObj("Root");
    } catch (const Common::Exception&) {
    }
    // A root that reads as a dictionary with /Pages is the catalog.
    const bool readable = IsLoadableDict(root);
    if (readable && root->FindObj("Pages"))
        return;
    if (SDF::Indirect* catalog = FindCatalog(impl)) {
        trailer->Put("Root", catalog);
        return;
    }
    // A catalog without /Pages gets its pages from the page list recovery.
    if (!readable) {
        trailer->Put("Root", MakeCatalog(impl));
        m_catalog_made = true;
    }
}

SDF::Obj* PDFDoc::GetTrailer() { return mp_doc->GetImpl().GetTrailer(); }
SDF::Obj* PDFDoc::GetRoot() {
    if (!m_root_checked)
        RepairRoot();
    return mp_doc->GetImpl().GetRoot();
}
SDF::Obj* PDFDoc::GetPages() { return IMPL_VQZ_PDFDocGetPages(*this); }
int32_t PDFDoc::GetPageCount() { return IMPL_VQZ_PDFDocGetPageCount(*this, &m_page_tree_damage); }
PageIterator PDFDoc::PageBegin() { return IMPL_VQZ_PDFDocPageBegin(*this); }
PageIterator PDFDoc::PageEnd() { return IMPL_VQZ_PDFDocPageEnd(*this); }
PageIterator PDFDoc::GetPageIterator(int32_t n) { return IMPL_VQZ_PDFDocGetPageIterator(*this, n); }
SDF::Obj* PDFDoc::GetOCGs() { return IMPL_VQZ_PDFDocGetOCGs(*this); }
SDF::Obj* PDFDoc::GetOCGConfig() { return IMPL_VQZ_PDFDocGetOCGConfig(*this); }
bool PDFDoc::HasOC() { return IMPL_VQZ_PDFDocHasOC(*this); }
const UString& PDFDoc::GetFileName() const { return mp_doc->GetImpl().GetFileName(); }

SDF::Obj* PDFDoc::GetAcroForm() { return FindDict(GetRoot(), "AcroForm"); }

FieldIterator PDFDoc::GetFieldIterator() {
    SDF::Obj* form = GetAcroForm();
    return FieldIterator(form ? form->FindObj("Fields") : nullptr);
}

bool PDFDoc::RecoverPageList() {
    if (m_page_tree_checked)
        return m_page_list_recovered;
    m_page_tree_checked = true;
    SDF::DocImpl& impl = mp_doc->GetImpl();
    // A document made in memory may hold pages not yet put into its tree.
    if (!impl.GetInput())
        return false;
    SDF::Obj* catalog = GetRoot();
    if (PageTreeGivesAPage(catalog->FindObj("Pages")))
        return false;
    const std::vector<SDF::Indirect*> pages = FindPageObjects(impl);
    if (pages.empty())
        return false;
    // An indirect root, which the pages name as their /Parent: every way of
    // saving writes a sound tree from it.
    SDF::Indirect* root = SDF::CreateIndirectDict(impl);
    catalog->Put("Pages", root);
    root->PutName("Type", "Pages");
    SDF::Obj* kids = root->PutArray("Kids");
    for (SDF::Indirect* page : pages) {
        AdoptRecoveredPage(page, root);
        kids->PushBack(page);
    }
    root->PutNumber("Count", static_cast<double>(pages.size()));
    m_page_list_recovered = true;
    return true;
}

SDF::Obj* IMPL_VQZ_PDFDocGetPages(PDFDoc& doc) {
    doc.RecoverPageList();
    return doc.GetRoot()->Get("Pages")->second;
}

int32_t IMPL_VQZ_PDFDocGetPageCount(PDFDoc& doc, PageIterator::PassedOver* passed) {
    SDF::Obj* root = IMPL_VQZ_PDFDocGetPages(doc);
    if (passed)
        *passed = PageIterator::PassedOver();
    // A root that is a free entry or no dictionary holds no page.
    return IsLoadableDict(root) ? PageIterator::CountPages(root, passed) : 0;
}

PageIterator IMPL_VQZ_PDFDocPageBegin(PDFDoc& doc) {
    SDF::Obj* root = IMPL_VQZ_PDFDocGetPages(doc);
    if (ReadPageTreeCount(root) == 0)
        return PageIterator(root, 0);
    return PageIterator(root, 1);
}

PageIterator IMPL_VQZ_PDFDocPageEnd(PDFDoc& doc) { return PageIterator(IMPL_VQZ_PDFDocGetPages(doc), 0); }

PageIterator IMPL_VQZ_PDFDocGetPageIterator(PDFDoc& doc, int32_t page_number) {
    return PageIterator(IMPL_VQZ_PDFDocGetPages(doc), page_number);
}

SDF::Obj* IMPL_VQZ_PDFDocGetOCGs(PDFDoc& doc) {
    SDF::Obj* ocgs = GetOCProperties(doc) ? GetOCProperties(doc)->FindObj("OCGs") : nullptr;
    return ocgs && ocgs->IsArray() ? ocgs : nullptr;
}

SDF::Obj* IMPL_VQZ_PDFDocGetOCGConfig(PDFDoc& doc) { return FindDict(GetOCProperties(doc), "D"); }

bool IMPL_VQZ_PDFDocHasOC(PDFDoc& doc) {
    SDF::Obj* ocgs = IMPL_VQZ_PDFDocGetOCGs(doc);
    return ocgs && ocgs->Size() > 0 && IMPL_VQZ_PDFDocGetOCGConfig(doc) != nullptr;
}

} // namespace PDF
} // namespace vqz
