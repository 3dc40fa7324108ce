/*
 * Keeps the problem strings already taken; Take succeeds once per string until SetPage meets
 * another document.
 */
#include "PDF/Render/PDFAGG/FontReports.h"

#include "SDF/Obj.h"

namespace vqz {
namespace PDF {

void FontReports::SetPage(SDF::Obj* page) {
    if (m_doc.Seen(page != nullptr ? page->GetDoc() : nullptr))
        m_told.clear();
}

bool FontReports::Take(const std::string& about) { return m_told.insert(about).second; }

} // namespace PDF
} // namespace vqz
