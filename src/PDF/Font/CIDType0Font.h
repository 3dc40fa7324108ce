// A CIDFont that declares CFF or Type 1 outlines (CIDFontType0). Its glyphs
// are found by the keying of the program it holds (CIDFont.h).
#pragma once

#include "PDF/Font/CIDFont.h"

namespace vqz {
namespace PDF {
namespace Fnt {

class CIDType0Font : public CIDFont {
public:
    explicit CIDType0Font(SDF::Obj* font_dict) : CIDFont(font_dict) {}

    int GetType() const override { return e_CIDType0; }
};

} // namespace Fnt
} // namespace PDF
} // namespace vqz
