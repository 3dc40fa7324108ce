// Reads a shading from bytes and asks it for everything it gives: geometry,
// colours, Gouraud meshes and patches. SDK exceptions are expected and
// swallowed; a mesh whose indices leave its arrays aborts. Shared by the fuzz
// target and the tests that replay its inputs and the corpus's shadings.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace vqz {
namespace SDF {
class Obj;
}
namespace fuzz {

// The input: a PDF dictionary, then optionally the keyword "stream", one end
// of line and the stream's data (raw: the dictionary's /Filter decodes it).
// Returns true when the shading was built.
bool ReadShadingFromBytes(const uint8_t* data, size_t size);

// What became of one shading.
struct ShadingOutcome {
    bool built = false;
    int type = -1;  // the shading's GetType code once built
    // The message of the first refusal of its main read (the mesh or the
    // patches, or a colour), or of its building; empty when none.
    std::string error;
};

// Builds a shading of `obj` (a dictionary or stream with a ShadingType) for
// itself alone and asks it for everything.
ShadingOutcome ExerciseShading(SDF::Obj* obj);

} // namespace fuzz
} // namespace vqz
