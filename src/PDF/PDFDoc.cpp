#include "PDF/PDFDoc.h"

#include <cstdint>
#include <string_view>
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
                                                true)) {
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

void PDFDoc::RepairRoot() {
    SDF::DocImpl& impl = mp_doc->GetImpl();
    SDF::Obj* trailer = impl.GetTrailer();
    if (!trailer)
        return;
    for (auto it = trailer->DictBegin(); it != trailer->DictEnd(); ++it)
        if (std::string_view(it->first->GetName()) == "Root")
            return;  // whatever its value: only a missing key is repaired
    const uint64_t size = impl.GetXRefSize();
    for (uint64_t i = 1; i < size && i <= UINT32_MAX; ++i) {
        try {
            SDF::Indirect* obj = impl.GetObj(static_cast<uint32_t>(i));
            if (!obj || obj->IsFree() || obj->IsNull() || !obj->IsDict())
                continue;
            if (!IsNameObj(obj->FindObj("Type"), "Catalog"))
                continue;
            SDF::Obj* pages = obj->FindObj("Pages");
            if (!pages || !pages->IsDict())
                continue;
            trailer->Put("Root", obj);
            return;
        } catch (const Common::Exception&) {
            // An object that cannot be read is no catalog.
        }
    }
}

SDF::Obj* PDFDoc::GetTrailer() { return mp_doc->GetImpl().GetTrailer(); }
SDF::Obj* PDFDoc::GetRoot() { return mp_doc->GetImpl().GetRoot(); }
SDF::Obj* PDFDoc::GetPages() { return IMPL_VQZ_PDFDocGetPages(*this); }
int32_t PDFDoc::GetPageCount() { return IMPL_VQZ_PDFDocGetPageCount(*this); }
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

int32_t IMPL_VQZ_PDFDocGetPageCount(PDFDoc& doc) {
    SDF::Obj* root = IMPL_VQZ_PDFDocGetPages(doc);
    // A root that is a free entry or no dictionary holds no page.
    return IsLoadableDict(root) ? PageIterator::CountPages(root) : 0;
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
