// Repair of a document's object table while it is read: when an object is not
// where the table says, the places found by a scan of the whole input are
// taken for the objects not loaded yet.
#include <algorithm>

#include "Common/Exception.h"
#include "Filters/Filter.h"
#include "SDF/Indirect.h"
#include "SDF/ObjParser.h"
#include "SDF/SDFDocImpl.h"
#include "SDF/XRefRebuilder.h"

namespace vqz {
namespace SDF {

void DocImpl::MergeRebuiltXRef(bool grow) {
    std::unique_ptr<Filters::Filter> input = CloneInputFilter();
    if (!input)
        return;
    // The scan runs over a scratch document on the same input, which reads
    // object streams with a copy of this document's reading handler.
    DocImpl scratch(nullptr);
    // The scratch table is a rebuilt one: no repair of its own.
    scratch.m_xref_rebuilt = scratch.m_lookup_rebuilt = true;
    scratch.ReOpen(std::move(input));
    if (m_read_sec_hdlr)
        scratch.m_read_sec_hdlr.reset(m_read_sec_hdlr->Clone());
    XRefRebuilderImpl(scratch).Rebuild();

    // Entries are changed in place, never replaced: objects and callers keep
    // their pointers. Loaded objects stay as they are.
    if (grow) {
        m_xref.Fold();
        if (scratch.m_xref.Size() > m_xref.Size())
            m_xref.Resize(scratch.m_xref.Size());
    }
    const size_t size = std::min<size_t>(m_xref.Size(), scratch.m_xref.Size());
    for (size_t j = 1; j < size; ++j) {
        const Indirect* found = scratch.m_xref.At(j);
        if (!found || found->IsFree())
            continue;
        Indirect*& slot = m_xref.At(j);
        if (slot && slot->IsLoaded())
            continue;
        // A compressed entry names its object stream; the object loads from
        // there through this document's table.
        const uint8_t type = found->GetField1();
        const uint16_t gen = type == Indirect::e_compressed ? 0 : found->GetGenNum();
        if (!slot) {
            slot = new Indirect(this, nullptr, found->GetOffset(), static_cast<int32_t>(j), gen,
                                type, false);
            continue;
        }
        slot->SetOffset(found->GetOffset());
        slot->SetGenNum(gen);
        slot->SetEntryType(type);
    }
}

} // namespace SDF
} // namespace vqz
