/*
 * Marks what the trailer can reach by walking an explicit stack, so long chains of references do
 * not deepen the call stack. Visit marks an entry as it queues it, which ends cycles and keeps an
 * entry from being queued twice. MarkReferenced clears the old marks before the walk, because a
 * stale one would hide an entry and its contents.
 */
#include "SDF/Save/MarkReferencedVst.h"

#include "Common/Exception.h"
#include "SDF/Indirect.h"
#include "SDF/Null.h"
#include "SDF/SDFDocImpl.h"
#include "SDF/Save/SaveJournal.h"

namespace vqz {
namespace SDF {

void MarkReferencedVst::Visit(Indirect& entry) {
    // Entry 0 must pass even when free, since the walk starts there.
    if (entry.IsFree() && entry.GetObjNum() != 0) {
        if (m_null_for_free)
            NullForFreeEntry(entry, mp_journal);
        return;
    }
    if (entry.IsMarked())
        return;
    entry.SetMark(true);
    m_queue.push_back(&entry);
}

bool MarkReferencedVst::VisitNext() {
    if (m_queue.empty())
        return false;
    Indirect* entry = m_queue.back();
    m_queue.pop_back();
    try {
        entry->GetObj()->Accept(*this);
    } catch (const Common::Exception&) {
        // The mark stays set, so an unloadable entry still counts as reachable.
        m_unloadable.push_back(entry);
    }
    return true;
}

void NullForFreeEntry(Indirect& entry, SaveJournal* journal) {
    if (!entry.IsFree() || entry.IsLoaded())
        return;
    if (journal)
        journal->RecordEntry(entry);
    entry.SetObj(new Null(), true);
    entry.SetEntryType(Indirect::e_in_use);
    entry.SetDirty(true);
    entry.SetMark(true);
}

std::vector<Indirect*> MarkReferenced(DocImpl& doc, bool null_for_free, SaveJournal* journal) {
    doc.ClearMarks();
    MarkReferencedVst visitor(null_for_free, journal);
    if (Indirect* trailer = doc.GetXRefSize() > 0 ? doc.GetObj(0) : nullptr)
        trailer->Accept(visitor);
    while (visitor.VisitNext()) {
    }
    return visitor.GetUnloadable();
}

} // namespace SDF
} // namespace vqz
