// Rebuilds a document's object table by scanning its whole input.
//
// Used when the cross-reference data cannot be read: every "N G obj" header
// found records the offset of object N (a later definition replaces an
// earlier one), object streams place their objects, and "trailer"
// dictionaries or cross-reference streams offer the trailer. Gaps of the
// table become free entries. Objects are not kept, except streams without
// /Filter (whose /Length is measured here), trailers and the objects of
// object streams.
#pragma once

#include <cstdint>
#include <memory>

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
    // the input cannot be read or has no header; damage met during the scan
    // ends the scan, and whatever was found stays.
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
    // An object header "N G obj" found at `pos`; the stack holds N and G.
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
    // Reads up to the end of a stream's data; returns the position just
    // after its "endstream".
    uint64_t FindStreamEnd();
    void Complete();
    void ReadUpToKeyword();

    DocImpl& m_doc;
    std::unique_ptr<Filters::Filter> m_stream_owner;
};

// When the trailer has no /Root, puts the first in-use Catalog dictionary
// with /Pages found among the objects under /Root. True when it did.
bool RepairRoot(DocImpl& doc);

} // namespace SDF
} // namespace vqz
