// Rebuilds a document's object table by scanning its whole input.
//
// Used when the cross-reference data cannot be read: every "N G obj" header
// found records the offset of object N (a later definition replaces an
// earlier one), object streams place their objects, and "trailer"
// dictionaries or cross-reference streams offer the trailer. Gaps of the
// table become free entries. Objects are not kept, except streams without
// /Filter (whose /Length is measured here), trailers and the objects of
// object streams.
//
// Damage never ends the scan, and the scan takes time in proportion to the
// input. Bytes that a failed parse read are rejected: they are not parsed
// again from their start, only searched byte by byte for object headers and
// "trailer" keywords, which are parsed from there. Parses started inside
// rejected bytes that fail again may read them again only within a budget
// of twice the input's size; beyond it the scan goes on after the furthest
// byte each such parse read.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "SDF/Parser.h"

namespace vqz {
namespace Filters {
class Filter;
}
namespace SDF {

class Obj;

class XRefRebuilderImpl : public Parser {
public:
    explicit XRefRebuilderImpl(DocImpl& doc);
    ~XRefRebuilderImpl() override;

    // Clears the table and fills it from a scan of the input. Fails only when
    // the input cannot be read, or has neither a header nor any object;
    // damage met during the scan is skipped, and whatever was found stays.
    void Rebuild();

    // Skips a classic table up to its "trailer" and offers the trailer. A
    // table that ends in anything but table lines and "trailer" is left
    // there, and the scan goes on from that point.
    bool SkipXRefTable();
    // Offers a trailer candidate (the top of the stack when `candidate` is
    // null; a candidate given is taken over only when accepted). The first is
    // taken; a later one only without /Prev, and a cross-reference stream is
    // never replaced by a dictionary.
    bool FoundTrailer(Obj* candidate = nullptr);
    // Grows the table so that `obj_num` fits ("Bad obj num" from 1048576 on).
    void XRefResize(int64_t obj_num);

protected:
    // Inside a container any keyword makes a reference; an object not found
    // yet gets a placeholder entry.
    bool ContainerOperator(const char* token) override;

private:
    void Scan();
    // Reads objects up to a keyword and handles what the keyword starts.
    void Step();
    // After a parse from `start` failed having read up to `reached`: the
    // input up to `rejected_to` is rejected and searched for headers from
    // `search_from` on (or, with the budget spent, the scan goes on at
    // `reached`).
    void Reject(uint64_t start, uint64_t search_from, uint64_t reached, uint64_t rejected_to);
    // Inside rejected input: positions the input at the next object header
    // or "trailer" keyword before `limit` and answers true; else at `limit`.
    bool SeekToMarker(uint64_t limit);
    // An object header "N G obj" found at `pos`; the stack holds N and G on
    // its top.
    void ObjectHeader(uint64_t pos);
    void StreamBody(int32_t num, uint16_t gen, uint64_t pos);
    // Reads the objects of object stream `obj_stm` (number `num`) into the
    // table; a damaged stream places what it could.
    void LoadObjStm(Obj& obj_stm, int32_t num);
    // Records object `num` at `pos`; `loaded` (may be null) is taken over.
    void Record(int32_t num, uint16_t gen, uint64_t pos, Obj* loaded);
    // After an object whose value failed to parse: skips to just after the
    // next "endobj" that follows a white-space or delimiter byte.
    void SkipToEndObj();
    // Finds the end of the stream data starting at `data`: the position just
    // after the first "endstream" followed by "endobj", or else after the
    // first "endstream"; UINT64_MAX when there is none. The input is left
    // after "endobj" or "endstream".
    uint64_t FindStreamEnd(uint64_t data);
    // The length of stream data from `data` to the "endstream" keyword at
    // `keyword`: the stream dictionary's direct /Length when the data it
    // counts ends there, followed by white space only; else every byte
    // before the end of line that precedes the keyword. The input stays
    // where it was.
    uint64_t StreamDataLength(Obj& stream, uint64_t data, uint64_t keyword);
    void Complete();
    // Whether the scan recorded an object of its own (not only references).
    bool FoundAnyObject();
    // Reads objects up to a keyword; m_starts gets the position of each
    // object on the stack and of the keyword.
    void ReadUpToKeyword();
    bool IsHeaderOnTop() const;

    DocImpl& m_doc;
    std::unique_ptr<Filters::Filter> m_stream_owner;
    std::vector<uint64_t> m_starts;
    // Input before this position was read by a failed parse.
    uint64_t m_rejected_end = 0;
    // Whether the current step started inside rejected input.
    bool m_in_rejected = false;
    // Bytes that failed parses started inside rejected input may still read.
    uint64_t m_reread_budget = 0;
    // No "endstream" lies at or after the first position, and none followed
    // by "endobj" at or after the second: later searches stop there.
    uint64_t m_no_endstream_from = UINT64_MAX;
    uint64_t m_no_endobj_from = UINT64_MAX;
};

// When the trailer has no /Root, puts the first in-use Catalog dictionary
// with /Pages found among the objects under /Root. True when it did.
bool RepairRoot(DocImpl& doc);

} // namespace SDF
} // namespace vqz
