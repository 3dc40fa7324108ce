// The font-substitution configuration file ("config.xml" beside the
// converter, or the file named with --config) and the substitution registries
// it fills (FontSupport/FontFamilyRegistry.h, FontSupport/FontFileRegistry.h).
// Part of the SDK's set-up API: entries are registered under the resources
// lock.
#pragma once

#include <cstdint>
#include <string>

#include "Common/UString.h"

namespace vqz {
namespace XML {
class XMLParser;
}
namespace Folian {

// Reads a font-substitution configuration file (UTF-8 path). Throws "Failed
// to find specified Folian configuration file." when it does not exist and
// the XML reader's "XML Parsing error" for malformed XML (entries read
// before stay registered).
void LoadConfigFile(const std::string& path);
// Reads the substitution entries of the level the reader is on, starting
// with the element it has just delivered, then moves the reader up one
// level. Returns the reader's last result.
bool ParseFontSubstConfig(XML::XMLParser& parser);
// Registers a substitute font file for a font name; false when the file
// cannot be opened (also inside the fallback folder) or holds no usable font.
bool AddFontSubst(const std::string& font_name, const UString& path);
// Sets the substitute font file of a CID ordering (0 identity, 1 Japan1,
// 2 Japan2, 3 GB1, 4 CNS1, 5 Korea1); false when the file cannot be opened.
bool AddFontSubstForOrdering(int32_t ordering, const UString& path);
// Empties the font-family registry.
void ClearFontFamilies();

} // namespace Folian
} // namespace vqz
