// Finds the objects that can be reached from a document's trailer: their
// entries are marked (the marks of every other entry cleared). A full save
// asked to remove unreferenced objects frees every entry left unmarked.
#pragma once

#include <vector>

#include "SDF/ContainerVisitor.h"

namespace vqz {
namespace SDF {

class DocImpl;
class Indirect;
class SaveJournal;

class MarkReferencedVst : public ContainerVisitor {
public:
    // With `null_for_free`, a reference to a free entry makes that entry a
    // null object (in use, dirty, marked), so that no reference is left
    // dangling; without, free entries are left as they are. `journal` (may
    // be null) records entries before they change.
    MarkReferencedVst(bool null_for_free, SaveJournal* journal)
        : m_null_for_free(null_for_free), mp_journal(journal) {}

    using ContainerVisitor::Visit;
    void Visit(Indirect& entry) override;
    // Visits the contents of the most recently queued entry; false when the
    // queue is empty. An entry whose object cannot be loaded is remembered.
    bool VisitNext();

    // The entries whose objects could not be loaded: what they refer to
    // stays unmarked.
    const std::vector<Indirect*>& GetUnloadable() const { return m_unloadable; }

private:
    bool m_null_for_free;
    SaveJournal* mp_journal;
    std::vector<Indirect*> m_queue;
    std::vector<Indirect*> m_unloadable;
};

// A reference to a freed entry keeps a target: unless the entry holds an
// object (one of the document's private placeholders, left alone), it
// becomes a null object, in use, dirty and marked. `journal` (may be null)
// records the entry first.
void NullForFreeEntry(Indirect& entry, SaveJournal* journal);

// Clears every mark, then marks every entry reachable from the trailer
// (entry 0). Frees nothing itself. Returns the reachable entries whose
// objects could not be loaded.
std::vector<Indirect*> MarkReferenced(DocImpl& doc, bool null_for_free, SaveJournal* journal);

} // namespace SDF
} // namespace vqz
