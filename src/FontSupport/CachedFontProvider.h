// The font provider of a FreeType library: requests are answered by the
// library's face store (FreeTypeLibrary::GetFace), from faces it still
// holds and programs in its cache, and else from the installed system font
// that answers the request.
#pragma once

#include "FontSupport/iFontProvider.h"

namespace vqz {
namespace FT {
class FreeTypeLibrary;
}
namespace FontSupport {

class CachedFontProvider : public iFontProvider {
public:
    // `library` owns the provider.
    explicit CachedFontProvider(FT::FreeTypeLibrary* library) : mp_library(library) {}

    std::shared_ptr<FT::FreeTypeFace> GetFont(const FontRequest& request, int size,
                                              int resolution) override;
    std::string_view GetName() const override { return "CachedFontProvider"; }

private:
    FT::FreeTypeLibrary* mp_library;
};

} // namespace FontSupport
} // namespace vqz
