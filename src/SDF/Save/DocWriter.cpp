#include "SDF/Save/DocWriter.h"

#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "Common/Exception.h"
#include "Filters/Filter.h"
#include "Filters/FilterWriter.h"
#include "SDF/FileStream.h"
#include "SDF/Indirect.h"
#include "SDF/NameIds.h"
#include "SDF/ObjParser.h"
#include "SDF/PendingSignatures.h"
#include "SDF/SDFDoc.h"
#include "SDF/SDFDocImpl.h"
#include "SDF/Save/IndirectObjWriter.h"
#include "SDF/Save/LinearizedWriter.h"
#include "SDF/Save/MarkReferencedVst.h"
#include "SDF/Save/ObjStreamVisitor.h"
#include "SDF/Save/ProgressMonitor.h"
#include "SDF/Save/SaveFlags.h"
#include "SDF/Save/SaveJournal.h"
#include "SDF/Save/SavePreparation.h"
#include "SDF/Save/UnencryptedScope.h"
#include "SDF/Save/XRefWriter.h"

namespace vqz {
namespace SDF {

namespace {

// After the header line: CR, a comment of four bytes above 127, CR LF.
constexpr char kBinaryComment[] = "\r%\xE2\xE3\xCF\xD3\r\n";
constexpr char kDefaultHeader[] = "%PDF-1.7";

// The document's own header, raised to version 1.5 when the file holds
// object or cross-reference streams, or the default without one.
std::string DefaultHeader(const std::string& own, bool use_streams) {
    int major = 0, minor = 0, used = 0;
    if (std::sscanf(own.c_str(), "%%PDF-%d.%d%n", &major, &minor, &used) != 2 ||
        static_cast<size_t>(used) != own.size())
        return kDefaultHeader;
    if (use_streams && major == 1 && minor < 5)
        return "%PDF-1.5";
    return own;
}

bool HasTypeName(Obj& obj, const char* name) {
    Obj* type = obj.FindObj(Names::e_Type);
    return type && type->IsName() && std::strcmp(type->GetName(), name) == 0;
}

} // namespace

struct DocWriter::Run {
    SaveJournal& journal;
    bool incremental = false;
    bool use_streams = false;
    bool remove_unused = false;
    bool skip_unchanged = false;
    // The encryption dictionary's entry, when it is an indirect object.
    Indirect* encrypt_entry = nullptr;
    bool appended = false;
    bool freed = false;
    bool reach_marked = false;
};

void DocWriter::WriteDocument(Filters::Filter& output, uint32_t flags, ProgressMonitor* progress,
                              const char* header) {
    SaveJournal journal(m_doc);
    try {
        WriteDocument(output, flags, progress, header, journal);
    } catch (...) {
        journal.Rollback();
        throw;
    }
    journal.Commit();
}

void DocWriter::WriteDocument(Filters::Filter& output, uint32_t flags, ProgressMonitor* progress,
                              const char* header, SaveJournal& journal) {
    m_doc.GetXRef().Fold();
    m_doc.GetPendingSignatures().BeginSave();
    // Signatures still to be made need a written file, never a copy.
    if (m_doc.GetInput() && !m_doc.IsModified() && m_doc.GetPendingSignatures().IsEmpty() &&
        (flags == 0 || flags == m_doc.GetFailedSaveFlags())) {
        CopyOriginalFile(m_doc, output);
        return;
    }
    if (flags & e_save_linearized) {
        LinearizedWriter(m_doc).Write(output, progress, header,
                                      (flags & e_save_compatibility) == 0, journal);
        return;
    }
    WriteBody(output, flags, progress, header, journal);
}

void DocWriter::WriteBody(Filters::Filter& output, uint32_t flags, ProgressMonitor* progress,
                          const char* header, SaveJournal& journal) {
    XRefTable& xref = m_doc.GetXRef();
    Obj* trailer = m_doc.GetTrailer();
    VQZ_CHECK(trailer && (trailer->IsDict() || trailer->IsStream()), "The document has no trailer");

    Run run{journal};
    // An update is appended to the bytes the document was read from.
    run.incremental = (flags & e_save_incremental) && m_doc.GetInput() &&
                      !m_doc.IsNew();
    run.use_streams =
        run.incremental ? m_doc.UsesXRefStream() : (flags & e_save_compatibility) == 0;
    run.remove_unused = (flags & e_save_remove_unused) != 0;
    run.skip_unchanged = run.incremental && !run.remove_unused;

    journal.RecordEntry(*xref.At(0));
    Obj* encrypt = PrepareForSave(m_doc, progress);
    if (encrypt && encrypt->IsIndirect())
        run.encrypt_entry = static_cast<Indirect*>(encrypt);
    m_compressed.clear();
    xref.Fold();
    if (run.use_streams && !run.incremental) {
        BuildObjectStreams(m_doc, m_compressed, run.encrypt_entry, &journal);
    }

    Filters::FilterWriter writer(output);
    if (run.incremental)
        writer.WriteUChar('\n');
    else
        WriteHeader(writer, header, run.use_streams);

    if (run.remove_unused) {
        const std::vector<Indirect*> unloadable = MarkReferenced(m_doc, true, &journal);
        run.reach_marked = true;
        for (Indirect* entry : unloadable)
            m_doc.GetIssueLog().Add(kIssueObjectNotSaved, entry);
        if (!unloadable.empty())
            VQZ_THROW("Object %u could not be loaded, so the objects it refers to cannot be told "
                      "from unreferenced ones",
                      unloadable.front()->GetObjNum());
    }

    // A document with signatures to make says so in its form.
    if (!m_doc.GetPendingSignatures().IsEmpty())
        if (Obj* catalog = FindCatalog(*trailer))
            if (Obj* form = catalog->FindObj(Names::e_AcroForm); form && form->IsDict())
                form->PutNumber(Names::e_SigFlags, 3);

    Indirect* entry0 = xref.At(0);
    entry0->SetEntryType(Indirect::e_free);
    // The head of the free list names an entry of the table or none.
    if (entry0->GetOffset() >= xref.Size())
        entry0->SetOffset(0);
    run.appended = entry0->IsDirty();

    for (size_t num = 0; num < xref.Size(); ++num) {
        if (progress)
            progress->StepIt();
        if (num > 0)
            WriteEntry(run, writer, num);
    }

    if (!run.incremental || run.appended || run.freed) {
        XRefWriter(m_doc, &journal)
            .WriteXRefTable(writer, (flags & e_save_omit_xref) != 0, run.incremental,
                            run.use_streams, 0);
        writer.WriteBuffer("%%EOF\n", 6);
    }
    writer.FlushAll();
    journal.ResetReadHandlerOnCommit();
}

void DocWriter::WriteHeader(Filters::FilterWriter& writer, const char* header, bool use_streams) {
    std::string text = header ? std::string(header) : DefaultHeader(m_doc.GetHeader(), use_streams);
    writer.WriteBuffer(text.data(), text.size());
    writer.WriteBuffer(kBinaryComment, sizeof kBinaryComment - 1);
    m_doc.SetHeader(std::move(text));
}

void DocWriter::WriteEntry(Run& run, Filters::FilterWriter& writer, size_t num) {
    Indirect*& slot = m_doc.GetXRef().At(num);
    if (!slot) {
        // A hole in the numbering is a free entry.
        slot = new Indirect(&m_doc, nullptr, 0, static_cast<int32_t>(num), 0, Indirect::e_free,
                            !run.incremental);
        return;
    }
    Indirect& entry = *slot;
    if (entry.IsFree())
        return;
    PendingSignatures& signatures = m_doc.GetPendingSignatures();
    // A signature to make is written, changed or not.
    const bool to_sign = signatures.IsRegistered(entry);
    if (run.skip_unchanged && !entry.IsDirty() && !to_sign)
        return;

    const bool packed = m_compressed.count(static_cast<uint32_t>(num)) != 0;
    bool object_stream = false;
    bool xref_stream = false;
    std::string load_error;
    try {
        Obj* obj = entry.GetObj();
        if (obj->IsStream()) {
            if (HasTypeName(*obj, "ObjStm")) {
                object_stream = true;
                // Its objects are loaded into their own entries first, so
                // that they stay readable once the stream is dropped.
                if (!packed)
                    if (ObjParser* parser = m_doc.GetObjParser())
                        parser->LoadCompressedObjects(*obj, static_cast<uint32_t>(num), false);
            } else if (HasTypeName(*obj, "XRef")) {
                xref_stream = true;
            }
        }
    } catch (const Common::Exception& e) {
        // An object stream whose contents fail is still an object stream:
        // the objects it could not give are met one by one.
        if (!entry.IsLoaded())
            load_error = e.GetMessage();
    }
    const bool unloadable = !entry.IsLoaded();
    if (unloadable)
        m_doc.GetIssueLog().Add(kIssueObjectNotSaved, &entry);

    if (run.remove_unused && !entry.IsMarked() && !packed &&
        !(run.incremental && (object_stream || unloadable))) {
        run.journal.RecordEntry(entry);
        m_doc.FreeObj(&entry);
        run.freed = true;
        return;
    }
    if (unloadable && !run.incremental && (run.remove_unused || IsReachable(run, entry)))
        VQZ_THROW("Object %zu could not be loaded and would be lost: %s", num, load_error.c_str());
    // A full file carries neither the input's object streams nor its
    // cross-reference streams over: their numbers hold null.
    const bool replaced = !run.incremental && ((object_stream && !packed) || xref_stream);
    const bool write_null = unloadable || replaced;

    if (to_sign && !packed && !write_null) {
        run.journal.RecordEntry(entry);
        if (entry.GetField1() == Indirect::e_compressed) {
            entry.SetEntryType(Indirect::e_in_use);
            entry.SetGenNum(0);
        }
        if (run.incremental && !run.appended) {
            writer.WriteUChar('\n');
            run.appended = true;
        }
        if (signatures.WriteObjRecordingByteRange(writer, entry)) {
            // Listed in an update's cross-reference section.
            entry.SetDirty(true);
            return;
        }
    }

    if (run.incremental) {
        if (!entry.IsDirty())
            return;
        if (!run.appended) {
            writer.WriteUChar('\n');
            run.appended = true;
        }
    }
    // Packed objects already sit inside their object stream.
    if (packed && !object_stream)
        return;

    run.journal.RecordEntry(entry);
    if (replaced)
        run.journal.ReplaceByNullOnCommit(entry);
    if (entry.GetField1() == Indirect::e_compressed) {
        entry.SetEntryType(Indirect::e_in_use);
        entry.SetGenNum(0);
    }
    writer.Flush();
    entry.SetOffset(writer.GetFilter().Tell());
    const Obj* obj = write_null ? nullptr : entry.GetDirectObj(false);
    // The encryption dictionary's strings are written in clear.
    std::optional<UnencryptedScope> clear;
    if (&entry == run.encrypt_entry)
        clear.emplace(m_doc);
    try {
        if (const auto* stream = dynamic_cast<const FileStream*>(obj))
            run.journal.RecordStream(const_cast<FileStream&>(*stream));
        WriteIndirectObj(writer, static_cast<uint32_t>(num), entry.GetGenNum(), obj);
    } catch (const Common::Exception& e) {
        // A stream whose data cannot be read or decrypted, or a value that
        // cannot be written.
        m_doc.GetIssueLog().Add(kIssueObjectNotSaved, &entry);
        VQZ_THROW("Object %zu could not be written: %s", num, e.GetMessage().c_str());
    }
}

bool DocWriter::IsReachable(Run& run, Indirect& entry) {
    if (!run.reach_marked) {
        MarkReferenced(m_doc, false, nullptr);
        run.reach_marked = true;
    }
    return entry.IsMarked();
}

} // namespace SDF
} // namespace vqz
