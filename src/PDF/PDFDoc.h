// The document as the page-level code sees it: a handle over the low-level
// document that opens a file, repairs a missing catalog reference, counts
// the pages, hands out page iterators, reaches the optional-content
// configuration and the interactive form, and refreshes form-field
// appearances when the document asks for it.
//
// Objects, pages and iterators handed out are views into the document and are
// valid only while it lives.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "Common/UString.h"
#include "PDF/FieldIterator.h"
#include "PDF/PageIterator.h"

namespace vqz {
namespace Filters {
class Filter;
}
namespace SDF {
class Obj;
class ProgressMonitor;
class SDFDoc;
} // namespace SDF

namespace PDF {

class PDFDoc {
public:
    // A new document: a catalog (/Version /1.4) over an empty page tree.
    PDFDoc();
    // Opens the file through a memory-mapped stream, then repairs the
    // trailer's /Root (RepairRoot). Throws "File does not exist." for a
    // missing path.
    explicit PDFDoc(const UString& path);
    // Takes over an already built low-level document (no repair is run).
    explicit PDFDoc(std::unique_ptr<SDF::SDFDoc> doc);
    PDFDoc(const PDFDoc&) = delete;
    PDFDoc& operator=(const PDFDoc&) = delete;
    ~PDFDoc();

    // Saves the document (flags as in SDF/Save/SaveFlags.h): to a file, into
    // memory the document keeps, or into a caller's filter. Afterwards the
    // document reads from what was written.
    void Save(const UString& path, uint32_t flags, SDF::ProgressMonitor* progress = nullptr);
    void Save(const uint8_t*& out_buf, size_t& out_size, uint32_t flags,
              SDF::ProgressMonitor* progress = nullptr);
    void Save(Filters::Filter& output, uint32_t flags, SDF::ProgressMonitor* progress = nullptr);

    // When the trailer's /Root is missing or gives no dictionary with /Pages,
    // makes the first in-use dictionary with /Type /Catalog and a dictionary
    // /Pages the root. When there is none and /Root gives no dictionary at
    // all, a new catalog becomes the root, over the first page tree node
    // without /Parent or else over an empty tree. The objects of an encrypted
    // document are looked at only once its password was accepted: until
    // then the repair waits, and GetRoot runs it.
    void RepairRoot();
    // True when RepairRoot had to make a new catalog: whatever the file's
    // catalog held besides the pages (forms, optional content) is lost.
    bool IsCatalogMade() const { return m_catalog_made; }

    SDF::SDFDoc& GetSDFDoc() { return *mp_doc; }
    SDF::Obj* GetTrailer();
    // The catalog, once the root was repaired (documents opened from a
    // file); throws "Doc root not found" without one.
    SDF::Obj* GetRoot();
    SDF::Obj* GetPages();
    int32_t GetPageCount();
    // What the count of pages (GetPageCount) passed over of a damaged page
    // tree: a loop back up the tree, a tree deeper than is followed.
    const PageIterator::PassedOver& GetPageTreeDamage() const { return m_page_tree_damage; }
    // When the page tree of a document read from a file gives no page, but
    // the file holds dictionaries of /Type /Page: puts a new tree root of
    // those pages, in object order, into the catalog as /Pages. Done on the
    // first question about the pages (the ones below); true when the pages
    // were recovered so.
    bool RecoverPageList();
    bool IsPageListRecovered() const { return m_page_list_recovered; }
    PageIterator PageBegin();
    PageIterator PageEnd();
    PageIterator GetPageIterator(int32_t page_number);
    SDF::Obj* GetOCGs();
    SDF::Obj* GetOCGConfig();
    bool HasOC();
    SDF::Obj* GetAcroForm();
    FieldIterator GetFieldIterator();
    FieldIterator FieldEnd() { return FieldIterator(); }
    // Defined with the annotation code (PDF/Annots), which builds the
    // appearances.
    void RefreshFieldAppearances();
    // The path the document was opened from; empty for a new document.
    const UString& GetFileName() const;

private:
    std::unique_ptr<SDF::SDFDoc> mp_doc;
    // Only a document opened from a file has its root repaired.
    bool m_root_checked = true;
    bool m_catalog_made = false;
    bool m_page_tree_checked = false;
    bool m_page_list_recovered = false;
    PageIterator::PassedOver m_page_tree_damage;
};

// The catalog's /Pages (a required key), after RecoverPageList; throws "Doc
// root not found" without a catalog.
SDF::Obj* IMPL_VQZ_PDFDocGetPages(PDFDoc& doc);
// The number of pages the tree really holds, at most the root's /Count
// truncated toward zero (a /Count of -2 reads as -2); without /Count, 1 when
// the tree holds a page; 0 when the root is a free entry or no dictionary.
// With `passed`, also what the count passed over of a damaged tree.
int32_t IMPL_VQZ_PDFDocGetPageCount(PDFDoc& doc, PageIterator::PassedOver* passed = nullptr);
PageIterator IMPL_VQZ_PDFDocPageBegin(PDFDoc& doc);
PageIterator IMPL_VQZ_PDFDocPageEnd(PDFDoc& doc);
PageIterator IMPL_VQZ_PDFDocGetPageIterator(PDFDoc& doc, int32_t page_number);
// The catalog's /OCProperties /OCGs array, or null.
SDF::Obj* IMPL_VQZ_PDFDocGetOCGs(PDFDoc& doc);
// The catalog's /OCProperties /D dictionary, or null.
SDF::Obj* IMPL_VQZ_PDFDocGetOCGConfig(PDFDoc& doc);
bool IMPL_VQZ_PDFDocHasOC(PDFDoc& doc);
// Regenerates the appearances of every terminal form field when the form's
// /NeedAppearances is the boolean true. After a failure, the widgets'
// appearances are erased and the refresh tried once more; when that fails
// too, the failure is raised (and /NeedAppearances stays true).
void IMPL_VQZ_PDFDocRefreshFieldAppearances(PDFDoc& doc);

} // namespace PDF
} // namespace vqz
