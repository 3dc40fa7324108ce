/*
 * Words the messages about image trouble and gives each out once: a key goes into a set, a first
 * insertion yields the text, and a repeat yields an empty string. SetPage has to come first,
 * because it supplies the page named in the text and empties both sets when the document changes.
 */
#include "PDF/Render/PDFAGG/ImageDecodeReports.h"

#include "SDF/Obj.h"
#include "SDF/SDFDoc.h"
#include "SDF/SDFDocImpl.h"

namespace vqz {
namespace PDF {

void ImageDecodeReports::SetPage(SDF::Obj* page) {
    mp_page = page;
    if (m_doc.Seen(page != nullptr ? page->GetDoc() : nullptr)) {
        m_told.clear();
        m_unsupported.clear();
    }
}

std::string ImageDecodeReports::Describe(SDF::Obj* image) const {
    const uint32_t number = image != nullptr ? image->GetObjNum() : 0;
    std::string text = number != 0 ? "Image " + std::to_string(number) + " " +
                                         std::to_string(image->GetGenNum()) + " R"
                                   : std::string("An inline image");
    SDF::SDFDoc* doc = mp_page != nullptr ? mp_page->GetDoc() : nullptr;
    const int32_t page = doc != nullptr ? doc->GetImpl().GetPageNumber(mp_page) : 0;
    if (page > 0) text += " on page " + std::to_string(page);
    return text;
}

std::string ImageDecodeReports::Take(SDF::Obj* image, const std::string& reason, bool in_part) {
    const uint32_t number = image != nullptr ? image->GetObjNum() : 0;
    // For a numbered image the reason is left out of the key, so a second, different reason for
    // object 12 stays silent. Inline images share number 0 and are told apart by reason.
    if (!m_told.insert({number, number != 0 ? std::string() : reason}).second) return {};
    return Describe(image) + (in_part ? " is drawn in part: " : " could not be decoded: ") + reason;
}

std::string ImageDecodeReports::TakeUnsupported(SDF::Obj* image, const std::string& entry,
                                                const std::string& what) {
    if (!m_unsupported.insert(entry).second) return {};
    return Describe(image) + ": " + what;
}

} // namespace PDF
} // namespace vqz
