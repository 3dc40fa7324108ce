#include "PDF/FontServices.h"

#include "PDF/Font/Font.h"

namespace vqz {
namespace PDF {
namespace Fnt {

FontServices& GetFontServices() {
    static FontServices services;
    return services;
}

std::recursive_mutex& GetFreeTypeLock() {
    static std::recursive_mutex lock;
    return lock;
}

// One name parser for the whole SDK: the font facade's.
void ParseFontName(std::string& name, std::string& style, bool& bold, bool& italic) {
    Font::ParseFontName(name, style, bold, italic);
}

} // namespace Fnt
} // namespace PDF
} // namespace vqz
