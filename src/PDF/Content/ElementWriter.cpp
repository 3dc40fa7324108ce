/*
 * Passes each call on to an ElementWriterImpl, which does the writing and holds all the state. A
 * caller begins with a page or a stream, writes elements or raw bytes, and finishes with End,
 * which returns an object. The two Begin overloads meet in the same call, since a Page is first
 * reduced to its underlying object.
 */
#include "PDF/Content/ElementWriter.h"

#include "PDF/Content/ElementWriterImpl.h"
#include "PDF/Page.h"

namespace vqz {
namespace PDF {

ElementWriter::ElementWriter() : mp_impl(std::make_unique<ElementWriterImpl>()) {}
// Defaulted here rather than in the header, because destroying mp_impl needs the complete type of
// ElementWriterImpl.
ElementWriter::~ElementWriter() = default;

void ElementWriter::Begin(const Page& page, Placement placement) {
    mp_impl->Begin(page.GetSDFObj(), placement);
}
void ElementWriter::Begin(SDF::Obj* page, Placement placement) {
    mp_impl->Begin(page, placement);
}
void ElementWriter::BeginNewStream(SDF::SDFDoc& doc, bool compress) {
    mp_impl->BeginNewStream(doc, compress);
}
void ElementWriter::BeginStream(SDF::Obj* stream, bool compress) {
    mp_impl->BeginStream(stream, compress);
}
void ElementWriter::WriteElement(Element& element) { mp_impl->WriteElement(element); }
void ElementWriter::WritePlacedElement(Element& element) { mp_impl->WritePlacedElement(element); }
void ElementWriter::WriteGState(Element& element, Element::Type type, GState& g,
                                bool consume_transform) {
    mp_impl->WriteGState(element, type, g, consume_transform);
}
void ElementWriter::WriteText() { mp_impl->WriteText(); }
void ElementWriter::WriteBuffer(const uint8_t* bytes, size_t size) {
    mp_impl->WriteBuffer(bytes, size);
}
void ElementWriter::WriteBuffer(std::string_view text) { mp_impl->WriteBuffer(text); }
Filters::FilterWriter& ElementWriter::GetWriter() { return mp_impl->GetWriter(); }
SDF::Obj* ElementWriter::End() { return mp_impl->End(); }
std::string ElementWriter::GetResourceName(const char* category, const char* prefix,
                                           SDF::Obj* obj) {
    return mp_impl->GetResourceName(category, prefix, obj);
}

} // namespace PDF
} // namespace vqz
