// Font substitution: what a font without a usable embedded program draws and
// measures with. Substitute fonts (configured font files, system fonts, the
// standard-14 programs) are not available yet; until they are, outlines of
// such fonts are reported as not supported and their em is 1000 units.
#include "Common/Exception.h"
#include "PDF/Font/FontImpl.h"

namespace vqz {
namespace PDF {

bool FontImpl::GetSubstituteGlyphPath(uint32_t, std::vector<uint8_t>&, std::vector<double>&, bool,
                                      const Common::Matrix2D*) const {
    VQZ_THROW("Glyphs of a font without a usable embedded program need a substitute font: "
              "not supported yet.");
}

uint16_t FontImpl::GetSubstituteUnitsPerEm() const { return 1000; }

SDF::Obj* FontImpl::InitSubstFontDescriptor() {
    VQZ_THROW("InitSubstFontDescriptor() needs a substitute font: not supported yet.");
}

double FontImpl::GetSubstGlyphWidth(uint32_t) const {
    VQZ_THROW("GetSubstGlyphWidth() needs a substitute font: not supported yet.");
}

} // namespace PDF
} // namespace vqz
