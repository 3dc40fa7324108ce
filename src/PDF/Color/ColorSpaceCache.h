// Per-document sharing of colour spaces: the colour space made from an object
// of a document, found again by the next handle on the same object.
//
// This stands in for the document's shared-resource cache until the object
// layer has it: entries are weak, so a space lives while a handle holds it and
// is made again from its object once every handle has gone.
#pragma once

#include <memory>

namespace vqz {
namespace SDF {
class Obj;
}
namespace PDF {
namespace Color {

class ColorSpaceImpl;

class ColorSpaceCache {
public:
    // The space made from `obj` that a handle still holds, or null.
    static std::shared_ptr<ColorSpaceImpl> Find(const SDF::Obj* obj);
    // Enters `impl` as the space of its object. False, with nothing entered,
    // when the object belongs to no document.
    static bool Attach(const std::shared_ptr<ColorSpaceImpl>& impl);
};

} // namespace Color
} // namespace PDF
} // namespace vqz
