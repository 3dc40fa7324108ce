#include "PDF/Render/RasterizerReader.h"

#include "Common/Exception.h"

namespace vqz {
namespace PDF {

// The element reader is not part of the SDK yet: content cannot be read, so
// every render reports it through the error path.
void SetReaderCancel(IPDFElementReader&, const volatile uint8_t*) {}

void BeginPageContent(IPDFElementReader&, const Page&, OCG::Context*) {
    VQZ_THROW("Reading page content is not supported yet");
}

void BeginAppearanceContent(IPDFElementReader&, SDF::Obj*, OCG::Context*) {
    VQZ_THROW("Reading appearance content is not supported yet");
}

void EndContent(IPDFElementReader&) {}

} // namespace PDF
} // namespace vqz
