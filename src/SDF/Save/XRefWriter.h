// The cross-reference section that ends a save: a classic table with its
// "trailer" dictionary, or a cross-reference stream, and then the startxref
// line. Afterwards every entry is clean and the section's offset is the
// document's previous cross-reference offset (/Prev of the next update).
//
// Classic entry lines are 20 bytes: ten digits of offset (the next free
// object number for a free entry), a space, five digits of generation, a
// space, "n" or "f", CR LF. Cross-reference stream rows are a type byte and
// two big-endian fields whose widths fit the largest values written.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vqz {
namespace Filters {
class FilterWriter;
}
namespace SDF {

class DocImpl;
class Indirect;
class SaveJournal;

class XRefWriter {
public:
    // `journal` (may be null) learns of the cross-reference stream made here.
    XRefWriter(DocImpl& doc, SaveJournal* journal) : m_doc(doc), mp_journal(journal) {}

    // Writes the section at the writer's position. An incremental update
    // lists the dirty entries only; `omit` leaves out the table and the
    // startxref line (the trailer is still written). With `use_streams` a new
    // stream object of the document holds the section. `largest_third` is a
    // lower bound for the width of the third stream field.
    void WriteXRefTable(Filters::FilterWriter& writer, bool omit, bool incremental,
                        bool use_streams, uint32_t largest_third);

    // Writes `stream` as the cross-reference stream of the entries `first` to
    // `last` (of an incremental update, the dirty ones among them), at
    // `own_offset`. `largest_offset` and `largest_third` are lower bounds for
    // the field widths; `prev_offset`, when not 0, becomes /Prev of a full
    // section.
    void WriteXRefStream(Filters::FilterWriter& writer, bool incremental, size_t first,
                         size_t last, uint64_t largest_offset, uint32_t largest_third,
                         uint64_t own_offset, uint64_t prev_offset, Indirect& stream);

    // Bytes a field needs for values up to `largest`: the smallest n from 1
    // to 8 with largest < 2^(8n) - 1, else 8.
    static int32_t FieldWidth(uint64_t largest);

private:
    DocImpl& m_doc;
    SaveJournal* mp_journal;
};

// Whether the trailer entry `key` (without its slash) describes the
// cross-reference data a section is read from (/Size, /Prev, /XRefStm, and
// what a cross-reference stream's dictionary holds about its rows and its
// data: /Type, /W, /Index, /Length, /Filter, /DecodeParms, /DL, /F, /FFilter,
// /FDecodeParms). Every section writes its own; all other entries of the
// document's trailer go into each trailer written, classic or stream.
bool IsXRefDataKey(const char* key);

// Clears the dirty flag of every entry; `journal` (may be null) records the
// dirty ones first.
void ClearDirty(DocImpl& doc, SaveJournal* journal);

} // namespace SDF
} // namespace vqz
