// The element-reader calls of the rasterizer frame, in one place: starting a
// page's or an appearance stream's content, ending it, handing over the
// caller's cancel flag, and taking what the reader left out.
#pragma once

#include <cstdint>
#include <vector>

#include "PDF/Content/ContentOmission.h"

namespace vqz {
namespace SDF {
class Obj;
} // namespace SDF
namespace PDF {

class IPDFElementReader;
class Page;
namespace OCG {
class Context;
} // namespace OCG

void SetReaderCancel(IPDFElementReader& reader, const volatile uint8_t* cancel);
void BeginPageContent(IPDFElementReader& reader, const Page& page, OCG::Context* ocg);
// An annotation appearance: its own resources, its /Matrix left to the caller.
void BeginAppearanceContent(IPDFElementReader& reader, SDF::Obj* stream, OCG::Context* ocg);
void EndContent(IPDFElementReader& reader);
std::vector<ContentOmission> TakeOmissions(IPDFElementReader& reader);

} // namespace PDF
} // namespace vqz
