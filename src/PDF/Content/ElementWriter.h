// The public element writer: a handle that owns an ElementWriterImpl and
// forwards to it (see PDF/Content/ElementWriterImpl.h for the behaviour).
// Appearance generators write their streams through it:
//
//   ElementWriter writer;
//   writer.BeginNewStream(doc);              // or Begin(page, e_overlay)
//   writer.WriteElement(element);
//   SDF::Obj* appearance = writer.End();
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "PDF/Content/Element.h"

namespace vqz {
namespace Filters {
class FilterWriter;
}
namespace SDF {
class Obj;
class SDFDoc;
} // namespace SDF
namespace PDF {

class ElementWriterImpl;
class GState;
class Page;

class ElementWriter {
public:
    enum Placement : int32_t { e_underlay = 0, e_overlay = 1, e_replacement = 2 };

    ElementWriter();
    ~ElementWriter();
    ElementWriter(const ElementWriter&) = delete;
    ElementWriter& operator=(const ElementWriter&) = delete;

    void Begin(const Page& page, Placement placement = e_overlay);
    void Begin(SDF::Obj* page, Placement placement = e_overlay);
    void BeginNewStream(SDF::SDFDoc& doc, bool compress = true);
    void BeginStream(SDF::Obj* stream, bool compress = true);
    void WriteElement(Element& element);
    void WritePlacedElement(Element& element);
    void WriteGState(Element& element, Element::Type type, GState& g, bool consume_transform);
    void WriteText();
    void WriteBuffer(const uint8_t* bytes, size_t size);
    void WriteBuffer(std::string_view text);
    Filters::FilterWriter& GetWriter();
    SDF::Obj* End();
    std::string GetResourceName(const char* category, const char* prefix, SDF::Obj* obj);

    ElementWriterImpl& GetImpl() { return *mp_impl; }

private:
    std::unique_ptr<ElementWriterImpl> mp_impl;
};

} // namespace PDF
} // namespace vqz
