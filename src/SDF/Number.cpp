#include "SDF/Number.h"

#include <cstring>

#include "Filters/FilterWriter.h"
#include "Filters/RealNumber.h"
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
    // Every digit that tells the value apart: a document read and saved
    // keeps its numbers (page boxes, matrices) exactly.
    char text[Filters::kRealExactTextSize];
    const char* s = Filters::FormatRealExact(m_value, text, sizeof text);
    if (!s)
        s = "0";
    writer.WriteBuffer(s, std::strlen(s));
}

uint32_t Number::Hash() const {
    ObjHasher h(e_number);
    h.Feed(&m_value, sizeof m_value);
    return h.Digest();
}

} // namespace SDF
} // namespace vqz
