// Writes the bytes of one save into an output filter: the header, every
// object that belongs in the output in object-number order, the
// cross-reference section and trailer, and "%%EOF\n". The same routine writes
// a full file and an incremental update; the flags (SaveFlags) choose.
//
// A full file: the header line and a comment of four bytes above 127; the
// objects; a classic table or, unless e_save_compatibility is set, a
// cross-reference stream, with most small objects packed into object
// streams. The input's own object streams and cross-reference streams are
// not carried over (their numbers hold null).
// A linearized file (e_save_linearized) is written by LinearizedWriter.
// An incremental update: a line feed, the changed objects, a section of the
// changed entries and a trailer with /Prev. Nothing changed: one line feed.
// A signature dictionary still to be signed (PendingSignatures) is written
// with its placeholders, also unchanged in an update, and the form's
// /SigFlags becomes 3; the caller fills the placeholders once the output is
// complete.
//
// An object that cannot be loaded is recorded in the document's issue log
// (code kIssueObjectNotSaved) and fails the save when writing would lose it:
// in a full file when it can be reached from the trailer, and with
// e_save_remove_unused whenever the objects it refers to would be dropped.
// An unreachable one is written as null. An object whose writing fails (a
// stream whose data cannot be read) is recorded the same way and fails the
// save. A failed save puts the document back as it was (see SaveJournal)
// and rethrows.
#pragma once

#include <cstddef>
#include <cstdint>
#include <set>

namespace vqz {
namespace Filters {
class Filter;
class FilterWriter;
} // namespace Filters
namespace SDF {

class DocImpl;
class Indirect;
class ProgressMonitor;
class SaveJournal;

// Issue-log code of an object that could not be loaded while saving.
constexpr int32_t kIssueObjectNotSaved = 1201;

class DocWriter {
public:
    explicit DocWriter(DocImpl& doc) : m_doc(doc) {}

    // `header` (may be null) is the header line of a full file; null keeps
    // the document's own header (at least version 1.5 when streams are
    // written), or "%PDF-1.7" when it has none.
    void WriteDocument(Filters::Filter& output, uint32_t flags, ProgressMonitor* progress,
                       const char* header);
    // The same, leaving the outcome to the caller: what changes in the
    // document is recorded in `journal`, which the caller commits once the
    // output is in place, or rolls back.
    void WriteDocument(Filters::Filter& output, uint32_t flags, ProgressMonitor* progress,
                       const char* header, SaveJournal& journal);

    // The numbers of the objects written inside object streams by the last
    // save, and of those streams.
    const std::set<uint32_t>& GetCompressed() const { return m_compressed; }

    // Writes the header line (see WriteDocument) and the binary comment, and
    // makes the line the document's header.
    void WriteHeader(Filters::FilterWriter& writer, const char* header, bool use_streams);

private:
    struct Run;

    void WriteBody(Filters::Filter& output, uint32_t flags, ProgressMonitor* progress,
                   const char* header, SaveJournal& journal);
    // Writes, skips, frees or rejects the entry of slot `num`.
    void WriteEntry(Run& run, Filters::FilterWriter& writer, size_t num);
    // Whether the entry can be reached from the trailer (a marking pass is
    // run once, when first asked).
    bool IsReachable(Run& run, Indirect& entry);

    DocImpl& m_doc;
    std::set<uint32_t> m_compressed;
};

} // namespace SDF
} // namespace vqz
