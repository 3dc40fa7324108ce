// The installed programs that draw the 14 standard fonts when a document
// does not embed them: the metric-compatible faces of Debian's
// fonts-urw-base35 package, in the package's own folders. They are a fixed
// resource, so the fontconfig configuration does not choose them.
#pragma once

#include <string>

namespace vqz {
namespace FontSupport {

class StandardFontFile {
public:
    // The file of the program of standard type `type` (0 to 13, in the order
    // Times, Helvetica, Courier (each upright, bold, italic, bold italic),
    // Symbol, ZapfDingbats): the OpenType file when installed, else the
    // Type 1 file; false when the type is out of range or neither exists.
    static bool Find(int type, std::string& file);
    // With `hidden`, Find finds nothing, as on a machine without the package
    // (tests do this); false shows the installed files again.
    static void SetHidden(bool hidden);
};

} // namespace FontSupport
} // namespace vqz
