// A CIDFont that declares TrueType outlines (CIDFontType2). Its glyphs are
// found by the keying of the program it holds (CIDFont.h): through the
// CIDToGIDMap for a TrueType program, through the charset for a CID-keyed
// CFF program that a producer put under this Subtype.
#pragma once

#include "PDF/Font/CIDFont.h"

namespace vqz {
namespace PDF {
namespace Fnt {

class CIDType2Font : public CIDFont {
public:
    explicit CIDType2Font(SDF::Obj* font_dict) : CIDFont(font_dict) {}

    int GetType() const override { return e_CIDType2; }
};

} // namespace Fnt
} // namespace PDF
} // namespace vqz
