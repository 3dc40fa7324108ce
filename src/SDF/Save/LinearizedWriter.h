// Writes a document as a linearized file, laid out for showing the first
// page while the rest is still arriving:
//
//   header and binary comment
//   linearization dictionary (first object number f), padded with spaces
//   cross-reference section of objects f to the last, and the first trailer
//     (with /Prev, "startxref 0"), padded with carriage returns
//   catalog and document-level objects
//   hint stream (HintTableWriter)
//   first page and the objects it uses (its end is /E)
//   the other pages' parts, the shared objects, the rest (objects 1 to f-1)
//   cross-reference section of objects 0 to f-1, trailer, "startxref" giving
//     the first section's offset
//
// The objects are renumbered into that order (LinearizationPlanner decides
// it) and objects nothing reaches are dropped; every object gets generation
// 0. Values known only at the end (/L, /H, /E, /T, the first section's
// offsets, /Prev) are written as placeholders and rewritten in place, so the
// output must be seekable. The hint tables need the offsets of objects not
// written yet: each object is measured first, and writing checks that it
// lands where it was measured to; a mismatch, an object that cannot be
// loaded or measured, fails the save. The cross-reference sections are
// classic tables (offsets must fit their ten digits) or uncompressed
// cross-reference streams (four-byte offsets). With cross-reference streams
// the objects of each portion of the file that are not streams, pages, signatures,
// thumbnails or outline items go into object streams of that portion, placed
// at its end; the two cross-reference streams follow the hint stream,
// and the packed objects take the last numbers of each section (the first
// page's after the cross-reference streams). Signatures to make are written
// with their placeholders (measured as such) and filled by the caller, as in
// a plain save.
#pragma once

#include <cstdint>
#include <vector>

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

class LinearizedWriter {
public:
    explicit LinearizedWriter(DocImpl& doc) : m_doc(doc) {}

    // `header` (may be null) as for DocWriter. What changes in the document
    // is recorded in `journal`.
    // With `use_streams` both sections are cross-reference streams.
    void Write(Filters::Filter& output, ProgressMonitor* progress, const char* header,
               bool use_streams, SaveJournal& journal);

    // Bytes an entry's object takes when written as an indirect object.
    static uint64_t WrittenSize(const Indirect& entry);

private:
    // Gives order[i] the number i (order[0] is the trailer's entry) and drops
    // every other entry of the table.
    void Renumber(const std::vector<Indirect*>& order, SaveJournal& journal);

    DocImpl& m_doc;
};

} // namespace SDF
} // namespace vqz
