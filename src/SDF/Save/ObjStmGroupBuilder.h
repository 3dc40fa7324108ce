// Packs indirect objects into object streams (/Type /ObjStm): the groups of
// at most 100 objects a save collects, and the stream built from one group.
//
// Decoded layout of an object stream: for each object its number, a space,
// its offset from the first byte of the object part, and a space; then the
// objects one after another, with a single space between two of them only
// where both are a number, null, boolean or name. /N is the object count,
// /First the length of the offset part; the data is Flate-compressed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <set>
#include <vector>

namespace vqz {
namespace SDF {

class DocImpl;
class Indirect;
class SaveJournal;

// Packs `entries` in order into a new indirect object stream of `doc` and
// turns them into compressed entries of it (generation 0, index in the
// stream). Returns the stream's entry, or null when `count` is 0. A non-zero
// `target_num` gives the stream that object number by exchanging table
// positions with the entry that has it. `journal` (may be null) records the
// entries before they change and the stream made.
Indirect* BuildObjStream(DocImpl& doc, Indirect* const* entries, size_t count,
                         uint32_t target_num, SaveJournal* journal);

// Packs `entries` into `stream`, an existing stream entry without data that
// keeps its number, and turns them into compressed entries of it.
void FillObjStream(DocImpl& doc, Indirect& stream, Indirect* const* entries, size_t count,
                   SaveJournal* journal);

class ObjStmGroupBuilder {
public:
    static constexpr size_t kMaxObjectsPerStream = 100;

    // `compressed` collects the numbers of packed objects and of the streams
    // made for them.
    ObjStmGroupBuilder(DocImpl& doc, std::set<uint32_t>& compressed, SaveJournal* journal);

    // Adds a loaded entry to the current group (a new one when it is full);
    // a stream is never packed. The entry's generation becomes 0.
    void Add(Indirect* entry);
    void NewGroup();
    // Builds an object stream of every group that holds an entry, then
    // empties the list.
    void Flush();

private:
    DocImpl& m_doc;
    std::vector<std::vector<Indirect*>> m_groups;
    std::set<uint32_t>& m_compressed;
    SaveJournal* mp_journal;
};

} // namespace SDF
} // namespace vqz
