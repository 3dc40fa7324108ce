// What kept fonts from being drawn as the document means them, told once per
// document for all the fonts of one name: a document may make a new font
// object for each page, all with one BaseFont, and each of them would tell
// the same problem again. The page renderer and its nested renderers share
// one record.
#pragma once

#include <set>
#include <string>

#include "SDF/DocumentChange.h"

namespace vqz {
namespace SDF {
class Obj;
}
namespace PDF {

class FontReports {
public:
    // The page being drawn (its dictionary, borrowed); a page of another
    // document starts the record anew.
    void SetPage(SDF::Obj* page);
    // True when a problem about `about` (its kind and the font's name,
    // Font::TakeDrawingProblem) was not told before in this document.
    bool Take(const std::string& about);

private:
    SDF::DocumentChange m_doc;
    std::set<std::string> m_told;
};

} // namespace PDF
} // namespace vqz
