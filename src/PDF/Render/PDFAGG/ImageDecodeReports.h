// Images whose data could not be decoded, told once per document: which
// image, on which page, and the decoder's reason. The page renderer and its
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
    // image) whose decoder stopped with `reason`; empty when that image (an
    // inline image: that reason) was told of before in this document.
    std::string Take(SDF::Obj* image, const std::string& reason);

private:
    SDF::Obj* mp_page = nullptr;
    SDF::DocumentChange m_doc;
    std::set<std::pair<uint32_t, std::string>> m_told;  // (object number or 0, reason for inline images)
};

} // namespace PDF
} // namespace vqz
