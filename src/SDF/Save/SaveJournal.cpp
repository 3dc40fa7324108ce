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
        for (auto& [entry, state] : m_entries) {
            // A free entry that a reference turned into a null object is free
            // again.
            if (state.type == Indirect::e_free && !state.loaded && entry->IsLoaded())
                entry->SetObj(nullptr, true);
            entry->SetOffset(state.offset);
            entry->SetGenNum(state.gen);
            entry->SetEntryType(state.type);
            entry->SetDirty(state.dirty);
        }
        for (Indirect* entry : m_new_entries)
            m_doc.FreeObj(entry);
    } catch (...) {
        // Nothing more can be put back; the save's own error is reported.
    }
    m_null_on_commit.clear();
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
