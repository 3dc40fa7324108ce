// The words for what the element reader left out of a document's content
// (see PDF/Content/ContentOmission.h): content that draws itself is told
// once per document, each object once (an annotation appearance once per
// stream, whichever annotations share it); graphics states saved past the
// nesting bound are told once per page, and so is each content stream whose
// data breaks off (naming how far it decoded). The rasterizer names the page drawn
// and hands over what the reader recorded after the page's content and
// after each annotation's appearance.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "PDF/Content/ContentOmission.h"
#include "SDF/DocumentChange.h"

namespace vqz {
namespace SDF {
class Obj;
}
namespace PDF {

class ContentOmissionReports {
public:
    // A page (its dictionary, borrowed) is drawn; a page of another document
    // starts the record anew.
    void BeginPage(SDF::Obj* page);
    // The messages for `omissions` not told before: of the page's content,
    // or of the appearance stream `appearance` of the annotation
    // `annotation` when it is given.
    std::vector<std::string> Take(const std::vector<ContentOmission>& omissions,
                                  const SDF::Obj* annotation = nullptr, const SDF::Obj* appearance = nullptr);

private:
    SDF::DocumentChange m_doc;
    // (kind, object number) told in this document; appearance streams that
    // draw themselves are kept under kind -1 and the stream's number, so a
    // stream shared by many annotations is told once.
    std::set<std::pair<int, uint32_t>> m_told;
    bool m_saves_told = false;  // on this page
    // Damaged streams told on this page: (object, Type 3 font) numbers.
    std::set<std::pair<uint32_t, uint32_t>> m_damaged_told;
};

} // namespace PDF
} // namespace vqz
