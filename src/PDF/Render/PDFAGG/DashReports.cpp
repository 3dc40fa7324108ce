/*
 * One flag links the two methods: SetPage clears it when the page or document changes, and
 * TakeDrawnSolid sets it as it hands out the text.
 */
#include "PDF/Render/PDFAGG/DashReports.h"

#include <cstdint>

#include "PDF/Render/PDFAGG/DashGenerator.h"
#include "SDF/Obj.h"

namespace vqz {
namespace PDF {

void DashReports::SetPage(SDF::Obj* page)
{
    // Asked on its own line, so the check runs on every call; a page of another document could
    // reuse the old address.
    const bool other_document = m_doc.Seen(page != nullptr ? page->GetDoc() : nullptr);
    if (other_document || page != mp_page)
        m_told = false;
    mp_page = page;
}

std::string DashReports::TakeDrawnSolid()
{
    if (m_told)
        return {};
    m_told = true;
    // The cast prints the limit without decimals.
    return "A dashed stroke has more dashes on the page than are drawn one by one (over " +
           std::to_string(DashGenerator::kMaxOutlineVertices) + " outline points or " +
           std::to_string(static_cast<uint64_t>(DashGenerator::kMaxCells)) +
           " cells), or is too long for its dashes to be placed along it: it is drawn as a solid "
           "stroke with the ink of its dashes";
}

} // namespace PDF
} // namespace vqz
