// The two small parsers of the converter's option values: the page list and
// the clip rectangle.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "Common/Rect.h"

namespace imprillo {

// Fills pages (emptied first) from a page list such as "1,3,5-7,10-" or
// "2-9even". Tokens are separated by ","; empty tokens are dropped. A token
// is "-" (every page), a range "a-b" (a empty: 1; b empty: page_count; b is
// clamped to page_count; "e"/"even" or "o"/"odd" after the "-" keeps only
// even or odd pages), "e"/"E"/"even" or "o"/"O"/"odd", or a page number,
// which is added even beyond page_count (reported later as not found).
// Numbers are read as strtol does. Throws vqz::Common::Exception
// "Incorrect Syntax for Pagelist <token>" for a zero page number or a range
// bound that is not positive; pages added before that token stay.
void ParsePages(const std::string& page_list, std::set<int32_t>& pages, int32_t page_count);

// The tokens of a page list that ParsePages reads only in part (a number
// followed by something else than a range's even or odd suffix, such as
// "2.5" or "3x"), each as "<token> (read as <what is used>)".
std::vector<std::string> LoosePageTokens(const std::string& page_list);

// Reads "x1,y1,x2,y2" (exactly four finite numbers, blanks around them
// allowed) into rect, normalised. False, rect unchanged, for anything else.
bool ParseRect(const std::string& text, vqz::PDF::Rect& rect);

} // namespace imprillo
