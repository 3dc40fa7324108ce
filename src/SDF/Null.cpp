/*
 * Gives the PDF null object its visitor dispatch, its fixed text "null" and a hash drawn from the
 * type alone.
 */
#include "SDF/Null.h"

#include "Filters/FilterWriter.h"
#include "SDF/ObjHasher.h"
#include "SDF/ObjVisitor.h"

namespace vqz {
namespace SDF {

void Null::Accept(ObjVisitor& visitor) { visitor.Visit(*this); }

void Null::Write(Filters::FilterWriter& writer) const {
    writer.WriteBuffer("null", 4);
}

uint32_t Null::Hash() const {
    return ObjHasher(e_null).Digest();
}

} // namespace SDF
} // namespace vqz
