// Reads the cross-reference data of a document's input into its object table.
//
// From the header and "startxref" at the end of the file the parser reads the
// newest section (a classic "xref" table or a cross-reference stream), then
// the older ones through /Prev, and the /XRefStm streams of hybrid files.
// Entries already in the table win, so the newest definition of an object is
// the one kept. Every file offset is taken relative to the header's "%".
// Objects themselves are not read; any error makes the document rebuild the
// table from a scan of the whole input.
#pragma once

#include <cstdint>
#include <memory>
#include <set>

#include "SDF/Parser.h"

namespace vqz {
namespace Filters {
class Filter;
}
namespace SDF {

class Obj;
class XRefReader;

class XRefParser : public Parser {
public:
    // The largest object number the file format allows; numbers need not be
    // dense, so a small file may use one this large.
    static constexpr uint64_t kMaxObjNum = 8388607;

    // "startxref" is looked for within this many bytes before the end.
    static constexpr uint64_t kStartXRefSearch = 1028;
    // The header is looked for within this many bytes from the start.
    static constexpr uint64_t kHeaderSearch = 1024;
    // A longer "%...-N.N" match is not taken for a header.
    static constexpr uint64_t kMaxHeaderLength = 30;
    // Most sections followed through /Prev; a longer chain is taken for a
    // loop the offsets did not show.
    static constexpr size_t kMaxSections = 100000;

    // Reads through an independent reader over the document's input.
    explicit XRefParser(DocImpl& doc);
    ~XRefParser() override;

    // Reads header, "startxref" and every section into the document. `k` is
    // the renumbering value: 0 on the first call.
    void Parse(uint64_t k = 0);

    // Looks for the header in the next kHeaderSearch bytes; stores it and the
    // first object number into the document. Returns the offset of its "%"
    // from the current position, 0 without header.
    uint64_t ReadHeaderVersion();
    // The number after the last "startxref" near the end of the input.
    uint64_t FindXRefOffset();
    // Reads one section at the absolute `offset`. `first` marks the newest
    // section, whose trailer becomes entry 0. With `renumber`, a classic
    // table whose first subsection starts at k > 0 has its later subsections
    // moved down by k; without it, that start is recorded in `k`.
    Obj* ParseXRef(uint64_t offset, uint64_t header_offset, bool first, bool renumber, uint64_t& k);
    // Reads `count` entries from `start` on out of a cross-reference stream's
    // decoded data, with field widths w1, w2, w3.
    void ReadXRefStream(Filters::FilterReader& reader, int32_t w1, int32_t w2, int32_t w3,
                        uint64_t start, uint64_t count, uint64_t header_offset);

protected:
    // Inside a container any keyword is a reference to the object numbered by
    // the two numbers before it.
    bool ContainerOperator(const char* token) override;

private:
    // Clears the stack and reads objects up to the next keyword.
    void ReadUpToKeyword();
    // Grows the table to `n` slots; a size beyond the largest object number
    // the format allows fails with "Bad xref".
    void GrowTable(uint64_t n);
    // Enters one classic-table entry.
    void EnterEntry(uint64_t num, uint64_t offset, uint64_t gen, char letter, uint64_t h);
    Obj* ReadClassicTable(uint64_t h, bool first, bool renumber, uint64_t& k, uint64_t offset);
    Obj* ReadStreamSection(uint64_t h, bool first);

    DocImpl& m_doc;
    std::unique_ptr<Filters::Filter> m_input;
    uint64_t m_input_size = 0;
    // Where the header search starts (the start of the input).
    uint64_t m_header_search_start = 0;
    // The classic table whose first subsection set the renumbering value.
    uint64_t m_renumber_section = UINT64_MAX;
};

// The reader of cross-reference data that documents use: XRefParser, and the
// rebuild when it fails.
XRefReader& FileXRefReader();

} // namespace SDF
} // namespace vqz
