#include "SDF/Save/SaveJournal.h"

#include <cstring>

#include "SDF/Dict.h"
#include "SDF/Indirect.h"
#include "SDF/Name.h"
#include "SDF/NameIds.h"
#include "SDF/Null.h"
#include "SDF/SDFDocImpl.h"

namespace vqz {
namespace SDF {

SaveJournal::SaveJournal(DocImpl& doc)
    : m_doc(doc), m_header(doc.GetHeader()), m_xref_offset(doc.GetXRefOffset()),
      m_xref_rebuilt(doc.IsXRefRebuilt()) {}

SaveJournal::~SaveJournal() { Forget(); }

void SaveJournal::RecordEntry(Indirect& entry) {
    m_entries.try_emplace(&entry, EntryState{entry.GetOffset(), entry.GetField3(),
                                             entry.GetField1(), entry.IsDirty(),
                                             entry.IsLoaded()});
}

void SaveJournal::RecordStream(FileStream& stream) {
    if (m_streams.count(&stream))
        return;
    // The entry as it stands: a reference is kept without loading it.
    Obj* length = nullptr;
    Dict* dict = stream.GetStreamDict();
    for (auto it = dict->DictBegin(); it != dict->DictEnd(); ++it)
        if (std::strcmp(it->first->GetName(), "Length") == 0 && it->second)
            length = it->second->Clone();
    m_streams.emplace(&stream, StreamState{stream.GetDataSource(), length});
}

void SaveJournal::RecordNewEntry(Indirect& entry) { m_new_entries.push_back(&entry); }

void SaveJournal::ReplaceByNullOnCommit(Indirect& entry) { m_null_on_commit.push_back(&entry); }

void SaveJournal::Commit() {
    for (Indirect* entry : m_null_on_commit) {
        entry->SetObj(new Null(), true);
        entry->SetEntryType(Indirect::e_in_use);
    }
    m_null_on_commit.clear();
    if (m_reset_read_handler) {
        m_doc.ResetReadSecurityHandler();
        // The document now reads a file this save wrote.
        m_doc.SetXRefRebuilt(false);
    }
    m_reset_read_handler = false;
    Forget();
}

void SaveJournal::Rollback() noexcept {
    try {
        for (auto& [stream, state] : m_streams) {
            stream->SetDataSource(state.source);
            Obj* length = state.length;
            state.length = nullptr;
            if (length)
                const_cast<FileStream*>(stream)->Put(Names::e_Length, length);
            else
                const_cast<FileStream*>(stream)->Erase(Names::e_Length);
        }
        auto restore = [](Indirect* entry, const EntryState& state) {
            entry->SetOffset(state.offset);
            entry->SetGenNum(state.gen);
            entry->SetEntryType(state.type);
            entry->SetDirty(state.dirty);
        };
        for (auto& [entry, state] : m_entries) {
            // A free entry that a reference turned into a null object is free
            // again.
            if (state.type == Indirect::e_free && !state.loaded && entry->IsLoaded())
                entry->SetObj(nullptr, true);
            restore(entry, state);
        }
        for (Indirect* entry : m_new_entries)
            m_doc.FreeObj(entry);
        // Freeing moved the head of the free list (entry 0): it is put back,
        // the freed entries stay off the list.
        if (Indirect* entry0 = m_doc.GetXRef().Size() ? m_doc.GetXRef().At(0) : nullptr)
            if (auto it = m_entries.find(entry0); it != m_entries.end())
                restore(entry0, it->second);
        m_doc.SetHeader(m_header);
        m_doc.SetXRefOffset(m_xref_offset);
        m_doc.SetXRefRebuilt(m_xref_rebuilt);
    } catch (...) {
        // Nothing more can be put back; the save's own error is reported.
    }
    m_null_on_commit.clear();
    m_reset_read_handler = false;
    Forget();
}

void SaveJournal::Forget() {
    for (auto& [stream, state] : m_streams)
        DestroyOwned(state.length);
    m_streams.clear();
    m_entries.clear();
    m_new_entries.clear();
}

} // namespace SDF
} // namespace vqz
