// Dashed strokes drawn otherwise than their content asks, told once per
// page: a path whose dashes are too many to draw one by one where they can
// show, or too long to be placed along it, is drawn as a solid stroke with
// the ink of its dashes. The page renderer and its nested renderers share one
// record, so that the strips of a page and the groups, soft masks and
// patterns on it tell it once.
#pragma once

#include <string>

#include "SDF/DocumentChange.h"

namespace vqz {
namespace SDF {
class Obj;
}
namespace PDF {

class DashReports {
public:
    // The page being drawn (its dictionary, borrowed): another page, or a
    // page of another document, may tell again.
    void SetPage(SDF::Obj* page);
    // The message, the first time on the page being drawn; empty after.
    std::string TakeDrawnSolid();

private:
    SDF::DocumentChange m_doc;
    const SDF::Obj* mp_page = nullptr;
    bool m_told = false;
};

} // namespace PDF
} // namespace vqz
