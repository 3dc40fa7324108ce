/*
 * Changes, writes and hashes a boolean; SetBool marks the object dirty even when the new value
 * equals the old one.
 */
#include "SDF/Bool.h"

#include "Filters/FilterWriter.h"
#include "SDF/ObjHasher.h"
#include "SDF/ObjVisitor.h"

namespace vqz {
namespace SDF {

void Bool::Accept(ObjVisitor& visitor) { visitor.Visit(*this); }

void Bool::SetBool(bool value) {
    m_value = value;
    SetDirty(true);
}

void Bool::Write(Filters::FilterWriter& writer) const {
    if (m_value)
        writer.WriteBuffer("true", 4);
    else
        writer.WriteBuffer("false", 5);
}

uint32_t Bool::Hash() const {
    // The type code starts the hash, so other types feeding 1 begin differently.
    ObjHasher h(e_bool);
    h.Feed32(m_value ? 1 : 0);
    return h.Digest();
}

} // namespace SDF
} // namespace vqz
