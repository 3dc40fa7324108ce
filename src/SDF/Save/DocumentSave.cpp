#include "SDF/Save/DocumentSave.h"

#include <algorithm>
#include <exception>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "Common/Exception.h"
#include "Filters/ExtBufInputFilter.h"
#include "Filters/FilterReader.h"
#include "Filters/MemoryFilter.h"
#include "Filters/StdFile.h"
#include "SDF/DocLockGuard.h"
#include "SDF/DocSaver.h"
#include "SDF/PendingSignatures.h"
#include "SDF/SDFDocImpl.h"
#include "SDF/Save/DocWriter.h"
#include "SDF/Save/SaveFlags.h"
#include "SDF/Save/SaveJournal.h"
#include "SDF/Save/SaveLock.h"
#include "SDF/Save/SavePreparation.h"
#include "SDF/SecurityHandler.h"

namespace vqz {
namespace SDF {

namespace {

// The smallest buffer a memory save starts with.
constexpr uint64_t kMinSaveBuffer = 65536;

// Keeps other threads away from the document for the whole save: its
// document lock, exclusively, then the lock under which objects load.
class SaveScope {
public:
    explicit SaveScope(DocImpl& doc) : m_doc_lock(doc, true), m_objects(doc.GetObjMutex()) {}

private:
    DocLockGuard m_doc_lock;
    std::lock_guard<std::recursive_mutex> m_objects;
};

// Runs `save`, turning whatever it throws into the one save error.
template <typename Save>
void RunSave(Save&& save) {
    try {
        save();
    } catch (const Common::Exception& e) {
        VQZ_THROW("%s%s", kSaveErrorPrefix, e.GetMessage().c_str());
    } catch (const std::exception& e) {
        VQZ_THROW("%s%s", kSaveErrorPrefix, e.what());
    } catch (...) {
        VQZ_THROW("%s", kUnknownSaveError);
    }
}

// Whether the input starts with the header the document was read with (a
// document read without a header counts as starting with it).
bool HeaderAtStart(DocImpl& doc) {
    const std::string& header = doc.GetHeader();
    if (header.empty())
        return true;
    std::unique_ptr<Filters::Filter> input = doc.CloneInputFilter();
    if (!input)
        return true;
    input->Seek(0, Filters::Filter::e_begin);
    std::vector<uint8_t> start(header.size());
    Filters::FilterReader reader(*input);
    return reader.Read(start.data(), start.size()) == start.size() &&
           std::equal(start.begin(), start.end(), header.begin());
}

// Signs the pending signatures written to `output`; `make_reader` gives a
// reader over the output once its byte ranges are filled.
template <typename MakeReader>
void FillSignatures(DocImpl& doc, Filters::Filter& output, MakeReader&& make_reader) {
    PendingSignatures& signatures = doc.GetPendingSignatures();
    if (signatures.IsEmpty())
        return;
    signatures.FillByteRangePlaceholders(output);
    std::unique_ptr<Filters::Filter> reader = make_reader();
    signatures.FillContentsPlaceholders(*reader, output);
}

// The save is in place: the document's changes are kept and its signatures
// are no longer pending.
void Finish(DocImpl& doc, SaveJournal& journal) {
    journal.Commit();
    doc.GetPendingSignatures().FinishSave();
}

class Saver : public DocSaver {
public:
    void Save(DocImpl& doc, const uint8_t*& out_buf, size_t& out_size, uint32_t flags,
              ProgressMonitor* progress, const char* header) override {
        SaveToMemory(doc, flags, progress, header, out_buf, out_size);
    }
    void Save(DocImpl& doc, const UString& path, uint32_t flags, ProgressMonitor* progress,
              const char* header) override {
        SaveToPath(doc, path, flags, progress, header);
    }
};

} // namespace

uint32_t EligibleSaveFlags(DocImpl& doc, uint32_t flags) {
    if (!(flags & e_save_incremental))
        return flags;
    const SecurityHandler* writing = doc.GetSecurityHandler();
    const bool security_changed =
        writing ? writing->IsModified() : doc.GetReadSecurityHandler() != nullptr;
    if (security_changed || doc.IsNew() || !doc.GetInput() || (flags & e_save_linearized) ||
        doc.IsXRefRebuilt() || !HeaderAtStart(doc))
        flags &= ~uint32_t{e_save_incremental};
    return flags;
}

void SaveToMemory(DocImpl& doc, uint32_t flags, ProgressMonitor* progress, const char* header,
                  const uint8_t*& out_buf, size_t& out_size) {
    RunSave([&] {
        SaveScope scope(doc);
        doc.SetHexStrings((flags & e_save_hex_strings) != 0);
        flags = EligibleSaveFlags(doc, flags);

        uint64_t initial = kMinSaveBuffer;
        if (Filters::Filter* input = doc.GetInput()) {
            input->Seek(0, Filters::Filter::e_end);
            initial = std::max(initial, input->Tell());
        }
        auto buffer = std::make_unique<Filters::MemoryFilter>(initial, false);
        SaveJournal journal(doc);
        try {
            uint64_t copied = 0;
            if (flags & e_save_incremental) {
                CopyOriginalFile(doc, *buffer);
                copied = buffer->Count();
            }
            DocWriter(doc).WriteDocument(*buffer, flags, progress, header, journal);
            FillSignatures(doc, *buffer, [&] {
                return std::make_unique<Filters::ExtBufInputFilter>(buffer->GetBuffer(),
                                                                    buffer->Count());
            });

            const uint64_t written = buffer->Count();
            buffer->SetAsInputFilter();
            const uint8_t* start = buffer->GetBuffer();
            uint64_t size = written;
            if ((flags & e_save_incremental) && (flags & e_save_update_only)) {
                start += copied;
                size -= copied;
            }
            doc.ReOpen(std::move(buffer));
            Finish(doc, journal);
            out_buf = start;
            out_size = static_cast<size_t>(size);
        } catch (...) {
            journal.Rollback();
            throw;
        }
    });
}

void SaveToPath(DocImpl& doc, const UString& path, uint32_t flags, ProgressMonitor* progress,
                const char* header) {
    RunSave([&] {
        VQZ_CHECK(!path.IsEmpty(), "Invalid filename");
        SaveScope scope(doc);
        doc.SetHexStrings((flags & e_save_hex_strings) != 0);
        flags = EligibleSaveFlags(doc, flags);
        const bool same_file = doc.GetInput() && !doc.GetFileName().IsEmpty() &&
                               Filters::IsSameFile(doc.GetFileName(), path);

        SaveLock target(path, same_file);
        SaveJournal journal(doc);
        try {
            Filters::StdFile& output = target.GetFile();
            // An update goes after the bytes the document was read from,
            // also when they are the target's own.
            if (flags & e_save_incremental)
                CopyOriginalFile(doc, output);
            DocWriter(doc).WriteDocument(output, flags, progress, header, journal);
            FillSignatures(doc, output, [&] { return target.MapWritten(); });
            // The document's new input is opened before the file takes the
            // target's place, so that nothing can fail after it.
            std::unique_ptr<Filters::Filter> saved = target.MapWritten();
            target.Commit();
            doc.ReOpen(std::move(saved));
            // Also after a save onto the document's own file: through a link,
            // the file now read is the one at `path`.
            doc.SetFileName(
                UString(std::filesystem::absolute(path.ToUtf8()).lexically_normal().string()));
            Finish(doc, journal);
        } catch (...) {
            journal.Rollback();
            throw;
        }
    });
}

void InstallDocSaver() {
    static Saver saver;
    SetDocSaver(&saver);
}

} // namespace SDF
} // namespace vqz
