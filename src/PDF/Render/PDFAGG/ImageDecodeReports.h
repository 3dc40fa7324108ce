// Images whose data could not be decoded, or are drawn in part, told once
// per document: which image, on which page, and the decoder's reason; and image entries that are
// not supported, told once per document. The page renderer and its
// nested renderers share one record; the rasterizer names the page drawn.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <utility>

#include "SDF/DocumentChange.h"

namespace vqz {
namespace SDF {
class Obj;
}
namespace PDF {

class ImageDecodeReports {
public:
    // The page being drawn (its dictionary, borrowed); a page of another
    // document starts the record anew.
    void SetPage(SDF::Obj* page);
    // The message for `image` (the image or mask stream; null for an inline
    // image) whose decoder stopped with `reason`, or, `in_part`, that is
    // drawn as far as its data go and lacks `reason`; empty when that image
    // (an inline image: that reason) was told of before in this document.
    std::string Take(SDF::Obj* image, const std::string& reason, bool in_part = false);
    // The message that `image` has an entry that is not supported (`entry`;
    // `what` says what of it), told once per document whatever the image:
    // empty when an image with that entry was told of before.
    std::string TakeUnsupported(SDF::Obj* image, const std::string& entry, const std::string& what);

private:
    // "Image N G R" (or "An inline image") and, when known, " on page P".
    std::string Describe(SDF::Obj* image) const;

    SDF::Obj* mp_page = nullptr;
    SDF::DocumentChange m_doc;
    std::set<std::pair<uint32_t, std::string>> m_told;  // (object number or 0, reason for inline images)
    std::set<std::string> m_unsupported;
};

} // namespace PDF
} // namespace vqz
