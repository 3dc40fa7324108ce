/*
 * Adds a stream under a new number by briefly making the free list look empty, then putting its
 * head back.
 */
#include "SDF/Save/AppendedStream.h"

#include "Filters/Filter.h"
#include "SDF/Dict.h"
#include "SDF/FileStream.h"
#include "SDF/Indirect.h"
#include "SDF/SDFDocImpl.h"

namespace vqz {
namespace SDF {

Indirect* AppendStream(DocImpl& doc, Filters::FilterReader* reader,
                       std::unique_ptr<Filters::Filter> chain) {
    // With the free list's head hidden, the new entry is appended.
    Indirect* trailer = doc.GetObj(0);
    const uint64_t head = trailer->GetOffset();
    trailer->SetOffset(0);
    // The destructor puts the head back on return and also when making the stream throws.
    struct Restore {
        Indirect* trailer;
        uint64_t head;
        ~Restore() { trailer->SetOffset(head); }
    } restore{trailer, head};
    return FileStream::CreateIndirectHelper(doc, reader, nullptr, 0, std::move(chain), new Dict(),
                                            nullptr);
}

} // namespace SDF
} // namespace vqz
