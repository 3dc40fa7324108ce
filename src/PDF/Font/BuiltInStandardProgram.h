// The programs of the 14 standard fonts that the SDK's resource document
// holds, opened as FreeType faces. They draw what the installed programs
// (fonts-urw-base35) would draw, on a machine that does not have them: a
// non-embedded standard font, and the standard font the flags suggest for a
// font that no installed font can stand in for. Each face is opened once for
// the process and FreeType library and shared by every font that holds it.
#pragma once

#include <memory>

namespace vqz {
namespace FT {
class FaceHandle;
}
namespace PDF {
namespace Fnt {

// The face of the program of standard type `type` (0 to 13, the order of
// FontImpl::StandardFontName); null when the type is out of range, or the
// resource document, the program or FreeType cannot give one.
std::shared_ptr<FT::FaceHandle> OpenBuiltInStandardProgram(int type);

} // namespace Fnt
} // namespace PDF
} // namespace vqz
