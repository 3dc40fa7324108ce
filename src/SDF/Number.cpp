#include "SDF/Number.h"

#include <cstring>

#include "Filters/FilterWriter.h"
#include "SDF/ObjHasher.h"
#include "SDF/ObjVisitor.h"

namespace vqz {
namespace SDF {

void Number::Accept(ObjVisitor& visitor) { visitor.Visit(*this); }

void Number::SetNumber(double value) {
    m_value = value;
    SetDirty(true);
}

void Number::Write(Filters::FilterWriter& writer) const {
    writer.WriteReal(m_value);
}

uint32_t Number::Hash() const {
    ObjHasher h(e_number);
    h.Feed(&m_value, sizeof m_value);
    return h.Digest();
}

} // namespace SDF
} // namespace vqz
