// Classing of a page's connected components by shape, over Leptonica's
// correlation classifier. This is the only file pair that knows Leptonica;
// the library is opened when the first classer is made.
//
// Pages come in packed rows (the first pixel in the high bit of the first
// byte, 1 for black). Their 8-connected components up to a size limit are
// classed: a component joins a class when it correlates with the class's
// shape (its first member) well enough, and is then to be drawn with that
// shape. Larger components are left to the caller.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace vqz {
namespace JBIG2Enc {

// A class's shape: one byte (0 or 1) per pixel, row by row.
struct Shape {
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<uint8_t> pixels;
};

// Where a class's shape goes on a page: its top-left corner (which may lie
// a little outside the page for a near match at an edge).
struct Placement {
    int64_t x;
    int64_t y;
    uint32_t shape;
};

class CorrelationClasser {
public:
    // The lowest and highest threshold the classifier takes.
    static constexpr float kMinThreshold = 0.4f;
    static constexpr float kMaxThreshold = 0.97f;

    // `threshold` (clamped to the range above): the correlation, the squared
    // overlap over the product of the black counts, that two shapes need to
    // share a class; `weight` (0 ... 1) raises it towards 1 for shapes dense
    // with black pixels. Components wider or taller than `max_side` are not
    // classed. Throws when the library cannot be loaded.
    CorrelationClasser(float threshold, float weight, uint32_t max_side);
    ~CorrelationClasser();
    CorrelationClasser(const CorrelationClasser&) = delete;
    CorrelationClasser& operator=(const CorrelationClasser&) = delete;

    // Classes the components of a page of `width` x `height` (rows `stride`
    // bytes apart; bits beyond the width are ignored). The placements of its
    // classed components are appended to `glyphs`; a component identical to
    // its class's shape is placed exactly where it was, any other one where
    // the shape differs from it in the fewest pixels. `rest` receives the
    // page's other black pixels, rows of (width + 7) / 8 bytes, or is left
    // empty when there are none.
    void AddPage(uint32_t width, uint32_t height, const uint8_t* bits, size_t stride,
                 std::vector<Placement>& glyphs, std::vector<uint8_t>& rest);

    size_t ClassCount() const;
    const Shape& ShapeOf(size_t index) const;

private:
    struct Impl;
    std::unique_ptr<Impl> mp_impl;
};

} // namespace JBIG2Enc
} // namespace vqz
