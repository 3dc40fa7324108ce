#include "PDF/Render/RasterizerReader.h"

#include "PDF/Content/IPDFElementReader.h"
#include "PDF/Page.h"

namespace vqz {
namespace PDF {

// The element reader does not look at a cancel flag: the renderer tests the
// caller's flag between elements itself.
void SetReaderCancel(IPDFElementReader&, const volatile uint8_t*) {}

void BeginPageContent(IPDFElementReader& reader, const Page& page, OCG::Context* ocg) {
    reader.Begin(page.GetSDFObj(), ocg);
}

void BeginAppearanceContent(IPDFElementReader& reader, SDF::Obj* stream, OCG::Context* ocg) {
    reader.BeginStream(stream, nullptr, ocg, true);
}

void EndContent(IPDFElementReader& reader) { reader.End(); }

std::vector<ContentOmission> TakeOmissions(IPDFElementReader& reader) { return reader.TakeOmissions(); }

} // namespace PDF
} // namespace vqz
