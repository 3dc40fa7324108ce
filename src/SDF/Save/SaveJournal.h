// What a save changes in its document while it writes, kept so that a save
// that fails leaves the document reading its old input as before:
// - the cross-reference fields of the entries it touches (type, offset,
//   generation, dirty flag);
// - where the data of the streams it writes is read from (writing a stream
//   points it at the output) and their /Length;
// - the entries it creates (object streams, the cross-reference stream),
//   which are freed again;
// - the objects it replaces by null (old object streams and cross-reference
//   streams), which are replaced only once the output is complete;
// - the document's header, its previous cross-reference offset and its
//   rebuilt flag;
// - the reading security handler, which becomes a copy of the writing one
//   only when the save is committed.
//
// Not undone: entries freed as unreferenced (their objects are gone), keys
// put into the trailer, and loaded objects, which stay loaded.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "SDF/FileStream.h"

namespace vqz {
namespace SDF {

class DocImpl;
class Indirect;
class Obj;

class SaveJournal {
public:
    explicit SaveJournal(DocImpl& doc);
    SaveJournal(const SaveJournal&) = delete;
    SaveJournal& operator=(const SaveJournal&) = delete;
    ~SaveJournal();

    // Before the entry's fields change; the first record of an entry counts.
    void RecordEntry(Indirect& entry);
    // Before the stream is written.
    void RecordStream(FileStream& stream);
    // An entry the save created.
    void RecordNewEntry(Indirect& entry);
    // The entry's object becomes null when the save succeeds.
    void ReplaceByNullOnCommit(Indirect& entry);
    // The output was written: on commit the reading security handler becomes
    // a copy of the writing one (DocImpl::ResetReadSecurityHandler).
    void ResetReadHandlerOnCommit() { m_reset_read_handler = true; }

    // The save succeeded: replaces the deferred objects and forgets the rest.
    void Commit();
    // The save failed: puts back what was recorded. Never throws.
    void Rollback() noexcept;

private:
    struct EntryState {
        uint64_t offset;
        uint16_t gen;
        uint8_t type;
        bool dirty;
        bool loaded;
    };
    struct StreamState {
        FileStream::DataSource source;
        // A copy of the /Length value (a reference is kept as it is), or null
        // when the stream had none.
        Obj* length;
    };

    void Forget();

    DocImpl& m_doc;
    std::unordered_map<Indirect*, EntryState> m_entries;
    std::unordered_map<const FileStream*, StreamState> m_streams;
    std::vector<Indirect*> m_new_entries;
    std::vector<Indirect*> m_null_on_commit;
    std::string m_header;
    uint64_t m_xref_offset;
    bool m_xref_rebuilt;
    bool m_reset_read_handler = false;
};

} // namespace SDF
} // namespace vqz
