// A transform between two ICC profiles, made by a colour-management engine.
// Transforms are used by many threads at once and keep no per-call state.
#pragma once

#include <cstdint>

namespace vqz {
namespace CMS {

class ColorTransform {
public:
    ColorTransform() = default;
    ColorTransform(const ColorTransform&) = delete;
    ColorTransform& operator=(const ColorTransform&) = delete;
    virtual ~ColorTransform() = default;

    // Converts one colour: as many inputs as the source profile has channels
    // (each in [0, 1]), as many outputs as the destination has. Every
    // transform gives what TransformRow gives for the bytes ComponentToByte
    // (CMS/ComponentByte.h) makes of the inputs, each output byte / 255.
    virtual void TransformColor(const double* in, double* out) = 0;
    // Converts a row of interleaved 8-bit pixels; `bytes` counts input bytes.
    // `out` has room for the same number of pixels in the destination model.
    virtual void TransformRow(const uint8_t* in, int bytes, uint8_t* out) = 0;

    virtual int GetInputChannels() const = 0;
    virtual int GetOutputChannels() const = 0;
};

} // namespace CMS
} // namespace vqz
