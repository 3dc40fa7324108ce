#include "PDF/Annots/TempAnnot.h"

#include <cerrno>
#include <mutex>
#include <set>
#include <vector>

#include "Common/Exception.h"
#include "PDF/Annots/Field.h"
#include "PDF/Annots/PageVisitor.h"
#include "PDF/PDFDoc.h"
#include "SDF/Dict.h"
#include "SDF/Indirect.h"
#include "SDF/Obj.h"
#include "SDF/SDFDoc.h"
#include "SDF/SDFDocImpl.h"

namespace vqz {
namespace PDF {
namespace Annots {

namespace {

// The entries of a field's ancestors that the widget appearance builders
// read through /Parent (type, flags, value, default appearance, quadding,
// options, comb length, the names that mark where /Opt is looked up, and
// field resources).
constexpr const char* kInheritedKeys[] = {"FT", "Ff", "V",      "DV", "DA",
                                          "Q",  "Opt", "MaxLen", "T",  "DR"};
// The entries of the form dictionary that the builders read.
constexpr const char* kFormKeys[] = {"DR", "DA", "Q"};
// Longest /Parent chain carried over, as far as the field lookups walk it.
constexpr int kMaxAncestors = 1024;

// Copies the entries `keys` of `from` that exist into `to`, importing
// containers with what they refer to.
template <size_t N>
void CopyEntries(SDF::DocImpl& target, SDF::Obj* from, SDF::Obj* to, const char* const (&keys)[N]) {
    for (const char* key : keys) {
        SDF::Obj* value = from->FindObj(key);
        if (!value)
            continue;
        SDF::Obj* direct = value->GetDirectObj(true);
        if (!direct || direct->IsNull())
            continue;
        to->Put(key, direct->IsContainer() ? target.ImportObj(value) : direct->Clone());
    }
}

// Gives the widget copy what its form holds outside the widget: the form's
// resources, default appearance and quadding (on the scratch document's own
// form, made once), and the field ancestors' inheritable entries, on a chain
// of new dictionaries in place of the /Parent chain the copy left behind.
void CarryFormContext(PDFDoc& tmpdoc, SDF::Obj* widget, SDF::Obj* copy) {
    SDF::DocImpl& target = tmpdoc.GetSDFDoc().GetImpl();
    SDF::Obj* root = tmpdoc.GetRoot();
    SDF::Obj* form = acroforms::GetAcroForm(widget);
    if (form && root && !root->FindObj("AcroForm"))
        CopyEntries(target, form, root->PutDict("AcroForm"), kFormKeys);

    std::set<const SDF::Obj*> seen{widget->GetDirectObj()};
    SDF::Obj* child = copy;
    SDF::Obj* parent = widget->FindObj("Parent");
    for (int depth = 0; depth < kMaxAncestors && parent && parent->IsDict(); ++depth) {
        if (!seen.insert(parent->GetDirectObj()).second)
            break;
        SDF::Obj* ancestor = SDF::CreateIndirectDict(target);
        CopyEntries(target, parent, ancestor, kInheritedKeys);
        child->Put("Parent", ancestor);
        child = ancestor;
        parent = parent->FindObj("Parent");
    }
}

} // namespace

std::unique_ptr<PDFDoc> CreateScratchDoc() {
    auto doc = std::make_unique<PDFDoc>();
    SDF::DocImpl& impl = doc->GetSDFDoc().GetImpl();
    impl.SetCompressGeneratedContent(false);
    // Each appearance is a record of a few hundred bytes, read back at once:
    // they go to the temporary file a batch at a time, not one write each.
    impl.GetTempFile().SetWriteBehind(kScratchWriteBehind);
    return doc;
}

std::string TakeScratchMemoryWarning(PDFDoc& scratch) {
    const SDF::TempFile& file = scratch.GetSDFDoc().GetImpl().GetTempFile();
    const int error = file.MemoryReason();
    if (error == 0)
        return std::string();
    std::string text = file.DescribeMemoryReason() + ": generated appearances are kept in memory";
    // Only there does closing documents help.
    if (error == EMFILE || error == ENFILE)
        text += ". Make sure to close unused documents.";
    static std::mutex lock;
    static std::set<std::string> told;
    std::lock_guard<std::mutex> guard(lock);
    return told.insert(text).second ? text : std::string();
}

Annot CreateTempAnnot(PDFDoc* tmpdoc, const Annot& annot) {
    VQZ_CHECK(tmpdoc, "Unable to create temprorary annotation, missing temproary doc target.");
    VQZ_CHECK(annot.IsValid(), "Operation on invalid object");
    SDF::Obj* root = annot.GetSDFObj();
    std::set<SDF::Obj*> skip;
    PageVisitor visitor(skip, root);
    root->Accept(visitor);
    const std::vector<SDF::Obj*> copies = tmpdoc->GetSDFDoc().GetImpl().ImportObjs({root}, &skip);
    if (annot.GetType() == Annot::e_Widget)
        CarryFormContext(*tmpdoc, root, copies.front());
    return Annot(copies.front());
}

} // namespace Annots
} // namespace PDF
} // namespace vqz
