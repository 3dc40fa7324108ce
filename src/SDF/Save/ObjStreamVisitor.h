// Chooses the objects a full save packs into object streams, in the order
// they are packed: the objects reached from the catalog's /Outlines,
// /StructTreeRoot, /Names, /Pages, /PageLabels and /Info (in that order),
// then from each page's dictionary, depth first, most recently found first.
// Page objects, signature fields, signature dictionaries still to be signed,
// streams and the objects reached only from the trailer stay ordinary
// objects.
#pragma once

#include <cstdint>
#include <set>
#include <vector>

#include "SDF/ContainerVisitor.h"
#include "SDF/Save/ObjStmGroupBuilder.h"

namespace vqz {
namespace SDF {

class DocImpl;
class SaveJournal;

class ObjStreamVisitor : public ContainerVisitor {
public:
    ObjStreamVisitor(ObjStmGroupBuilder& groups, SaveJournal* journal)
        : m_groups(groups), mp_journal(journal) {}

    using ContainerVisitor::Visit;
    // A reference met inside an object: a free entry becomes a null object;
    // an entry seen for the first time is marked, grouped unless it is a
    // stream, and queued so that its contents are visited.
    void Visit(Indirect& entry) override;
    // Lets `obj` accept the visitor, then visits the queued entries until
    // none is left. An entry that cannot be loaded is passed over.
    void Traverse(Obj& obj);

private:
    ObjStmGroupBuilder& m_groups;
    SaveJournal* mp_journal;
    std::vector<Indirect*> m_queue;
};

// The pass of a full save that packs objects into object streams. Every
// number it packs, and every stream it makes, goes into `compressed`.
// `never_packed` (may be null) is kept an ordinary object (the encryption
// dictionary). Nothing is packed without a catalog with /Pages.
void BuildObjectStreams(DocImpl& doc, std::set<uint32_t>& compressed, Indirect* never_packed,
                        SaveJournal* journal);

} // namespace SDF
} // namespace vqz
