// The interface through which the SDK asks for a FreeType face of a family,
// weight, style and language that covers given characters, at a size.
#pragma once

#include <memory>
#include <string_view>

namespace vqz {
namespace FT {
class FreeTypeFace;
}
namespace FontSupport {

struct FontRequest;

class iFontProvider {
public:
    // The face for `request` with the character size (size, size) in 26.6
    // units at `resolution` dots per inch; null when none can be made.
    virtual std::shared_ptr<FT::FreeTypeFace> GetFont(const FontRequest& request, int size,
                                                      int resolution) = 0;
    virtual ~iFontProvider() = default;
    // The provider's name.
    virtual std::string_view GetName() const = 0;
};

} // namespace FontSupport
} // namespace vqz
